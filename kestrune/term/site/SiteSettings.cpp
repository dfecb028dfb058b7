#include "term/site/SiteSettings.h"

#include <algorithm>
#include <charconv>
#include <fstream>
#include <sstream>

namespace {

std::string_view Trim(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) {
        text.remove_suffix(1);
    }
    return text;
}

std::vector<std::string> Entries(std::string_view list) {
    std::vector<std::string> entries;
    while (!list.empty()) {
        const std::size_t comma = list.find(',');
        const std::string_view entry = Trim(list.substr(0, comma));
        if (!entry.empty()) entries.emplace_back(entry);
        if (comma == std::string_view::npos) break;
        list.remove_prefix(comma + 1);
    }
    return entries;
}

bool Names(const std::vector<std::string>& entries, const Person& person) {
    return std::any_of(entries.begin(), entries.end(), [&](const std::string& entry) {
        if (entry.front() == '@') {
            const std::string group = entry.substr(1);
            return std::find(person.groups.begin(), person.groups.end(), group) !=
                   person.groups.end();
        }
        return entry == person.name;
    });
}

bool ReadCount(std::string_view value, std::size_t lowest, std::size_t highest, std::size_t& out) {
    std::size_t number = 0;
    const auto [end, failure] = std::from_chars(value.data(), value.data() + value.size(), number);
    if (failure != std::errc() || end != value.data() + value.size()) return false;
    if (number < lowest || number > highest) return false;
    out = number;
    return true;
}

}  // namespace

UnitAccess SiteSettings::AccessFor(const Person& person, const std::string& unitName) const {
    const auto own = units.find(unitName);
    const AccessLists& lists = own != units.end() && own->second.given ? own->second : everyUnit;
    if (Names(lists.write, person)) return UnitAccess::Write;
    if (Names(lists.watch, person)) return UnitAccess::Watch;
    return UnitAccess::None;
}

bool ParseSiteSettings(std::string_view text, SiteSettings& settings, std::string& error) {
    AccessLists* lists = &settings.everyUnit;
    bool promptsGiven = false;
    int number = 0;
    while (!text.empty()) {
        ++number;
        const std::size_t end = text.find('\n');
        const std::string_view line = Trim(text.substr(0, end));
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        const auto fail = [&](const std::string& why) {
            error = "site.conf line " + std::to_string(number) + ": " + why;
            return false;
        };
        if (line.empty() || line.front() == '#') continue;
        if (line.front() == '[') {
            constexpr std::string_view kHeading = "[unit ";
            if (line.size() < kHeading.size() + 2 || line.substr(0, kHeading.size()) != kHeading ||
                line.back() != ']') {
                return fail("a heading is [unit NAME]");
            }
            const std::string name(line.substr(kHeading.size(), line.size() - kHeading.size() - 1));
            lists = &settings.units[name];
            continue;
        }
        const std::size_t equals = line.find('=');
        if (equals == std::string_view::npos) return fail("not KEY=VALUE");
        const std::string_view key = Trim(line.substr(0, equals));
        const std::string_view value = Trim(line.substr(equals + 1));
        if (key == "write" || key == "watch") {
            std::vector<std::string> entries = Entries(value);
            for (const std::string& entry : entries) {
                if (entry == "@") return fail("an empty group name");
            }
            auto& target = key == "write" ? lists->write : lists->watch;
            target.insert(target.end(), entries.begin(), entries.end());
            lists->given = true;
        } else if (lists != &settings.everyUnit) {
            return fail("only write= and watch= go under a [unit] heading");
        } else if (key == "password-prompt") {
            if (value.empty()) return fail("password-prompt takes a text");
            if (!promptsGiven) settings.passwordPrompts.clear();
            promptsGiven = true;
            settings.passwordPrompts.emplace_back(value);
        } else if (key == "clients-per-unit") {
            if (!ReadCount(value, 1, 1024, settings.clientsPerUnit)) {
                return fail("clients-per-unit takes 1 to 1024");
            }
        } else if (key == "slow-client-bytes") {
            if (!ReadCount(value, 65536, std::size_t{1} << 30, settings.slowClientBytes)) {
                return fail("slow-client-bytes takes 65536 to 1073741824");
            }
        } else if (key == "lines-waiting") {
            if (!ReadCount(value, 1, 4096, settings.linesWaiting)) {
                return fail("lines-waiting takes 1 to 4096");
            }
        } else if (key == "socket-group") {
            settings.socketGroup = std::string(value);
        } else if (key == "site") {
            settings.siteName = std::string(value);
        } else {
            return fail("unknown setting \"" + std::string(key) + "\"");
        }
    }
    return true;
}

bool ReadSiteSettings(const std::string& path, SiteSettings& settings, std::string& error) {
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        error = "cannot read the site configuration " + path;
        return false;
    }
    std::ostringstream text;
    text << file.rdbuf();
    if (!ParseSiteSettings(text.str(), settings, error)) {
        error = path + " " + error.substr(error.find(' ') + 1);
        return false;
    }
    return true;
}
