#include "ui/UnitListOrder.h"

#include <algorithm>
#include <cstddef>
#include <string_view>
#include <unordered_map>

namespace {

constexpr std::string_view kSiteMark = " @ ";

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

unsigned char Folded(char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte >= 'A' && byte <= 'Z' ? static_cast<unsigned char>(byte - 'A' + 'a') : byte;
}

// A run of digits at `at`, without its leading zeros.
std::string_view Number(std::string_view text, std::size_t& at) {
    std::size_t end = at;
    while (end < text.size() && IsDigit(text[end])) ++end;
    std::size_t first = at;
    while (first + 1 < end && text[first] == '0') ++first;
    const std::string_view number = text.substr(first, end - first);
    at = end;
    return number;
}

struct Keyed {
    std::size_t group;      // 0: this machine; 1 + n: the n-th site named
    std::string_view name;  // without the site's mark and label
    std::size_t index;      // in the units given
};

}  // namespace

int CompareUnitNames(std::string_view left, std::string_view right) {
    std::size_t i = 0;
    std::size_t j = 0;
    while (i < left.size() && j < right.size()) {
        if (IsDigit(left[i]) && IsDigit(right[j])) {
            const std::string_view a = Number(left, i);
            const std::string_view b = Number(right, j);
            if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
            if (const int order = a.compare(b); order != 0) return order;
            continue;
        }
        const unsigned char a = Folded(left[i]);
        const unsigned char b = Folded(right[j]);
        if (a != b) return a < b ? -1 : 1;
        ++i;
        ++j;
    }
    if (i != left.size() || j != right.size()) return i == left.size() ? -1 : 1;
    // Equal but for case or leading zeros: still one fixed order.
    return left.compare(right);
}

void SortForList(std::vector<ListedUnit>& units, const std::vector<std::string>& siteLabels) {
    std::unordered_map<std::string_view, std::size_t> groupOf;
    for (std::size_t n = 0; n < siteLabels.size(); ++n) {
        groupOf.emplace(siteLabels[n], n + 1);  // a label named twice keeps its first place
    }
    std::vector<Keyed> keyed;
    keyed.reserve(units.size());
    for (std::size_t index = 0; index < units.size(); ++index) {
        const std::string_view name(units[index].name);
        Keyed key{0, name, index};
        // The label follows the last mark: a far unit's own name may hold one too.
        if (const std::size_t mark = name.rfind(kSiteMark); mark != std::string_view::npos) {
            const auto found = groupOf.find(name.substr(mark + kSiteMark.size()));
            if (found != groupOf.end()) {
                key.group = found->second;
                key.name = name.substr(0, mark);
            }
        }
        keyed.push_back(key);
    }
    // Ties in the order given: the registry gives its ids in ascending order.
    std::sort(keyed.begin(), keyed.end(), [](const Keyed& a, const Keyed& b) {
        if (a.group != b.group) return a.group < b.group;
        const int order = CompareUnitNames(a.name, b.name);
        if (order != 0) return order < 0;
        return a.index < b.index;
    });
    std::vector<ListedUnit> sorted;
    sorted.reserve(units.size());
    for (const Keyed& key : keyed) sorted.push_back(std::move(units[key.index]));
    units = std::move(sorted);
}
