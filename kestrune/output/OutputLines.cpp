/*
 * Cuts arriving bytes into line records over one byte store, and answers questions about lines,
 * positions and search hits from those records. Append leaves a line open at the back of m_lines,
 * which the next block continues or a notice breaks off. Records hold absolute stream offsets and
 * notice numbers, turned into indexes by subtracting the first one held, so KeepLines can drop
 * from the front without touching the records that stay.
 */
#include "output/OutputLines.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <functional>
#include <utility>

namespace {

// Latin-1's lower case: what a search that ignores case compares.
constexpr std::array<unsigned char, 256> MakeFold() {
    // 0xD7, the multiplication sign, sits among the capitals but has no lower case; the others lie
    // 0x20 below theirs, as 0xC4 does below 0xE4.
    std::array<unsigned char, 256> fold{};
    for (int c = 0; c < 256; ++c) {
        const bool upper = (c >= 'A' && c <= 'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7);
        fold[static_cast<std::size_t>(c)] = static_cast<unsigned char>(upper ? c + 0x20 : c);
    }
    return fold;
}
constexpr std::array<unsigned char, 256> kFold = MakeFold();

char16_t Folded(char16_t c) { return c < 256 ? kFold[c] : c; }

// The searcher needs characters that compare equal to hash alike, so this and FoldedEqual read the
// same table.
struct FoldedHash {
    std::size_t operator()(char c) const { return kFold[static_cast<unsigned char>(c)]; }
};
struct FoldedEqual {
    bool operator()(char a, char b) const {
        return kFold[static_cast<unsigned char>(a)] == kFold[static_cast<unsigned char>(b)];
    }
};

// Each search goes on behind the whole match, so "aa" in "aaaa" gives 0 and 2. An empty range from
// the searcher means no match and ends the loop.
template <typename Searcher>
void EachHit(std::string_view text, std::size_t termSize, const Searcher& searcher,
             const std::function<void(std::size_t)>& hit) {
    auto from = text.begin();
    while (true) {
        const auto [begin, end] = searcher(from, text.end());
        if (begin == end) {
            return;
        }
        hit(static_cast<std::size_t>(begin - text.begin()));
        from = begin + static_cast<std::ptrdiff_t>(termSize);
    }
}

}  // namespace

OutputLines::OutputLines() { OpenLine(); }

void OutputLines::OpenLine() {
    Line line;
    if (!m_lines.empty()) {
        // The 1 is the line end's own position: after "ab" at 0 the next line starts at 3.
        line.start = m_lines.back().start + m_lines.back().length + 1;
    }
    m_lines.push_back(line);
}

std::uint64_t OutputLines::EndPosition() const {
    return m_lines.back().start + m_lines.back().length;
}

void OutputLines::Append(std::string_view bytes, std::int64_t arrivedMs) {
    if (bytes.empty()) {
        return;
    }
    // Taken before the bytes are stored, while the end of the store is still where this block
    // begins.
    const std::uint64_t offset = m_bytes.FirstOffset() + m_bytes.Size();
    m_bytes.Append(bytes, arrivedMs);
    const char* data = bytes.data();
    const bool anyFill = std::memchr(data, '\0', bytes.size()) != nullptr;
    m_receivedCharacters +=
        bytes.size() -
        (anyFill ? static_cast<std::size_t>(std::count(bytes.begin(), bytes.end(), '\0')) : 0);
    LineEnds ends;
    ends.fill = anyFill;
    std::size_t i = 0;
    while (i < bytes.size()) {
        Line& open = m_lines.back();
        // Fill before a line's first byte belongs to no line and leaves m_afterCr as it is. So
        // when "ab\r" is followed by "\0\nc", the LF is dropped as part of the CR's line end and
        // the new line begins at c.
        if (!open.begun) {
            while (i < bytes.size() && data[i] == '\0') {
                ++i;
            }
            if (i == bytes.size()) {
                break;
            }
            if (m_afterCr && data[i] == '\n') {
                m_afterCr = false;  // a CR's LF: one line end
                ++i;
                continue;
            }
            m_afterCr = false;
            open.begun = true;
            open.bytes = offset + i;
        }
        i = TakeLineBytes(bytes, offset, i, ends);
    }
}

std::size_t OutputLines::TakeLineBytes(std::string_view bytes, std::uint64_t offset,
                                       std::size_t from, LineEnds& ends) {
    // From line end to line end with memchr, not byte by byte: this runs for every byte a unit
    // sends. Where the next CR and LF are is kept: a block may have many lines and no CR at all.
    const char* data = bytes.data();
    const std::size_t size = bytes.size();
    const auto next = [&](char wanted) {
        const void* found = std::memchr(data + from, wanted, size - from);
        return found == nullptr ? size
                                : static_cast<std::size_t>(static_cast<const char*>(found) - data);
    };
    // An index is looked up again only once passed; `size` stands for none and is not passed. In
    // "a\nb\nc" the CR index stays 5 while the LF index goes from 1 to 3 to 5.
    if (!ends.scanned || ends.cr < from) {
        ends.cr = next('\r');
    }
    if (!ends.scanned || ends.lf < from) {
        ends.lf = next('\n');
    }
    ends.scanned = true;
    const std::size_t end = std::min(ends.cr, ends.lf);
    Line& open = m_lines.back();
    const std::size_t fill =
        ends.fill ? static_cast<std::size_t>(std::count(data + from, data + end, '\0')) : 0;
    open.fill = open.fill || fill > 0;
    // The length adds up block by block without fill, while byteLength is measured from the line's
    // first byte and so takes in fill and earlier blocks.
    open.length += static_cast<std::uint32_t>(end - from - fill);
    open.byteLength = static_cast<std::uint32_t>(offset + end - open.bytes);
    if (end == size) {
        return size;
    }
    m_afterCr = data[end] == '\r';
    OpenLine();
    return end + 1;
}

void OutputLines::AppendNotice(std::u16string notice) {
    if (m_lines.back().begun || m_lines.back().notice) {
        OpenLine();  // the rest of the unit's line shows below the notice
    }
    Line& line = m_lines.back();
    line.notice = true;
    // The notice's number, not a stream offset; it stays valid when older notices are dropped.
    line.bytes = m_firstNotice + m_notices.size();
    line.length = static_cast<std::uint32_t>(notice.size());
    m_notices.push_back(std::move(notice));
    OpenLine();
    // A CR shown last keeps its LF, should it come after the notice: one line end, not two.
}

void OutputLines::Clear() {
    // Finds the unit's latest begun line while its record and bytes are still there; with none,
    // the earlier m_arrivedBefore stays.
    for (std::uint64_t line = EndLine(); line-- > FirstLine();) {
        const std::int64_t arrived = LineArrived(line);
        if (arrived >= 0) {
            m_arrivedBefore = arrived;
            break;
        }
    }
    m_bytes.Clear();
    m_lines.clear();
    m_notices.clear();
    m_firstNotice = 0;
    m_firstLine = 0;
    m_receivedCharacters = 0;
    m_afterCr = false;
    // Must follow the emptying of m_lines: with no line before it, this one starts at position 0.
    OpenLine();
}

void OutputLines::KeepLines(std::size_t lines) {
    // An empty open line does not count against the limit: of five records, the last one empty, a
    // limit of 2 keeps three.
    const std::size_t kept = lines + (m_lines.back().length == 0 && !m_lines.back().begun ? 1 : 0);
    if (m_lines.size() <= kept) {
        return;
    }
    const std::size_t dropped = m_lines.size() - kept;
    // The time has to be read before the record and its bytes are dropped below.
    for (std::size_t i = dropped; i-- > 0;) {
        if (!m_lines[i].notice && m_lines[i].begun) {
            m_arrivedBefore = LineArrived(m_firstLine + i);
            break;
        }
    }
    m_lines.erase(m_lines.begin(), m_lines.begin() + static_cast<std::ptrdiff_t>(dropped));
    m_firstLine += dropped;
    // Notices before the first kept one are gone.
    const auto firstNotice =
        std::find_if(m_lines.begin(), m_lines.end(), [](const Line& line) { return line.notice; });
    // When no kept line is a notice, this is one past the last number, so all go and numbering
    // runs on. With notices 4 to 6 held and 6 the first kept, two are erased.
    const std::uint64_t keepFrom =
        firstNotice == m_lines.end() ? m_firstNotice + m_notices.size() : firstNotice->bytes;
    m_notices.erase(m_notices.begin(),
                    m_notices.begin() + static_cast<std::ptrdiff_t>(keepFrom - m_firstNotice));
    m_firstNotice = keepFrom;
    const auto firstUnit =
        std::find_if(m_lines.begin(), m_lines.end(), [](const Line& line) { return line.begun; });
    // With no begun line left, no record refers to a byte, so the cut lies at the end of the
    // store.
    m_bytes.DropBefore(firstUnit == m_lines.end() ? m_bytes.FirstOffset() + m_bytes.Size()
                                                  : firstUnit->bytes);
}

std::string_view OutputLines::LineBytes(std::uint64_t line) const {
    const Line& kept = At(line);
    if (kept.notice || !kept.begun) {
        return {};
    }
    return m_bytes.Bytes().substr(static_cast<std::size_t>(kept.bytes - m_bytes.FirstOffset()),
                                  kept.byteLength);
}

std::u16string_view OutputLines::NoticeText(std::uint64_t line) const {
    const Line& kept = At(line);
    if (!kept.notice) {
        return {};
    }
    // The view points into m_notices and lasts until KeepLines or Clear drops the notice.
    return m_notices[static_cast<std::size_t>(kept.bytes - m_firstNotice)];
}

std::string OutputLines::LineLatin1(std::uint64_t line) const {
    if (IsNotice(line)) {
        const std::u16string_view notice = NoticeText(line);
        std::string text(notice.size(), '?');
        for (std::size_t i = 0; i < notice.size(); ++i) {
            if (notice[i] < 256) {
                text[i] = static_cast<char>(notice[i]);
            }
        }
        return text;
    }
    std::string text(LineBytes(line));
    if (At(line).fill) {
        std::erase(text, '\0');
    }
    return text;
}

std::int64_t OutputLines::LineArrived(std::uint64_t line) const {
    const Line& kept = At(line);
    if (kept.notice || !kept.begun) {
        return -1;
    }
    return m_bytes.ArrivedAt(static_cast<std::size_t>(kept.bytes - m_bytes.FirstOffset()));
}

std::int64_t OutputLines::PreviousArrived(std::uint64_t line) const {
    // The decrement comes before the first look, so `line` itself is left out; when no earlier
    // kept line has a time, the one saved by KeepLines or Clear answers.
    while (line-- > FirstLine()) {
        const std::int64_t arrived = LineArrived(line);
        if (arrived >= 0) {
            return arrived;
        }
    }
    return m_arrivedBefore;
}

std::uint64_t OutputLines::LineAt(std::uint64_t position) const {
    // Finds the first line that starts after the position and steps back one. With starts 0, 3 and
    // 7, position 2 gives the first line, 6 the second and 9 the last.
    const auto after =
        std::upper_bound(m_lines.begin(), m_lines.end(), position,
                         [](std::uint64_t value, const Line& line) { return value < line.start; });
    if (after == m_lines.begin()) {
        return FirstLine();
    }
    return FirstLine() + static_cast<std::uint64_t>(after - m_lines.begin()) - 1;
}

void OutputLines::FindInBytes(std::string_view term, bool matchCase,
                              std::vector<std::uint64_t>& hits) const {
    // One pass over all the bytes, then each hit placed in its line: lines are many and short.
    const std::string_view all = m_bytes.Bytes();
    const std::uint64_t first = m_bytes.FirstOffset();
    std::size_t line = 0;
    // Hits must come in rising order, because `line` only moves forward.
    const auto place = [&](std::size_t at) {
        const std::uint64_t offset = first + at;
        while (line < m_lines.size() &&
               (m_lines[line].notice || !m_lines[line].begun ||
                offset >= m_lines[line].bytes + m_lines[line].byteLength)) {
            ++line;
        }
        if (line == m_lines.size()) {
            return;
        }
        // A match in the bytes can run over a line's edge: where a notice split "ab" from "cd",
        // "bc" begins at offset 1 but ends at 3, past the first line's end at 2.
        const Line& held = m_lines[line];
        // Lines with fill are searched as text: a term may match across a zero byte there.
        if (!held.fill && offset >= held.bytes &&
            offset + term.size() <= held.bytes + held.byteLength) {
            // Without fill, one byte is one character. In "ab\r\ncd" the second line has position
            // 3 and offset 4, so "d" at offset 5 gives position 4.
            hits.push_back(held.start + (offset - held.bytes));
        }
    };
    if (matchCase) {
        EachHit(all, term.size(), std::boyer_moore_horspool_searcher(term.begin(), term.end()),
                place);
    } else {
        EachHit(all, term.size(),
                std::boyer_moore_horspool_searcher(term.begin(), term.end(), FoldedHash(),
                                                   FoldedEqual()),
                place);
    }
}

std::vector<std::uint64_t> OutputLines::Find(std::u16string_view term, bool matchCase) const {
    std::vector<std::uint64_t> hits;
    // An empty term would match without moving on, and the loop in `search` would not end.
    if (term.empty()) {
        return {};
    }
    const bool latin1 =
        std::all_of(term.begin(), term.end(), [](char16_t c) { return c < 256 && c != 0; });
    std::string latin1Term;
    if (latin1) {
        latin1Term.assign(term.size(), ' ');
        std::transform(term.begin(), term.end(), latin1Term.begin(),
                       [](char16_t c) { return static_cast<char>(c); });
        FindInBytes(latin1Term, matchCase, hits);
    }
    const auto same = [matchCase](char16_t a, char16_t b) {
        return matchCase ? a == b : Folded(a) == Folded(b);
    };
    const auto search = [&](std::u16string_view text, std::uint64_t start) {
        for (auto at = text.begin();;) {
            at = std::search(at, text.end(), term.begin(), term.end(), same);
            if (at == text.end()) {
                return;
            }
            hits.push_back(start + static_cast<std::uint64_t>(at - text.begin()));
            at += static_cast<std::ptrdiff_t>(term.size());
        }
    };
    // Takes the lines FindInBytes passes over, notices and those with fill, so no hit is listed
    // twice.
    for (std::uint64_t line = FirstLine(); line < EndLine(); ++line) {
        const Line& held = At(line);
        if (held.notice) {
            search(NoticeText(line), held.start);
        } else if (held.fill && latin1) {
            const std::string text = LineLatin1(line);
            std::u16string converted(text.size(), u' ');
            std::transform(text.begin(), text.end(), converted.begin(), [](char c) {
                return static_cast<char16_t>(static_cast<unsigned char>(c));
            });
            search(converted, held.start);
        }
    }
    // Hits from the second pass can lie between those of the first.
    std::sort(hits.begin(), hits.end());
    return hits;
}
