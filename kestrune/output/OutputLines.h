// The lines a terminal's output shows, kept as the received bytes themselves plus a small record
// per line, so that a million lines cost little more than their bytes: the text view lays out and
// paints only the lines in sight, straight from here.
//
// A line ends at LF, CR LF or a lone CR (also when the CR and its LF arrive apart, or with fill
// between them); zero bytes are fill, held with the bytes but no part of the text. The program's
// own notices are lines of their own among the unit's; one that comes inside the unit's line
// breaks it, and the rest shows as a line below. The last line is the one still open (empty
// after a line end).
//
// Positions count characters of the shown text from the start of the stream since it was last
// emptied, each line end one character, and lines are numbered the same way: both stay with their
// text as the oldest lines are dropped.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "output/ReceivedBytes.h"

class OutputLines {
public:
    OutputLines();

    void Append(std::string_view bytes, std::int64_t arrivedMs);
    // A line of the program's own (UTF-16), after the unit's text so far.
    void AppendNotice(std::u16string notice);
    // Empties it; the next line's time since the previous one still counts from the last line.
    void Clear();
    // Drops the oldest whole lines (notices count) until at most `lines` are left beside an
    // empty last one, their bytes with them.
    void KeepLines(std::size_t lines);

    const ReceivedBytes& Bytes() const { return m_bytes; }
    // The bytes received since it was last emptied, fill not counted: what a character limit
    // counts (a CR and a LF are one each).
    std::uint64_t ReceivedCharacters() const { return m_receivedCharacters; }

    // Lines kept, from FirstLine() on; the last one is open.
    std::uint64_t FirstLine() const { return m_firstLine; }
    std::uint64_t EndLine() const { return m_firstLine + m_lines.size(); }
    std::size_t LineCount() const { return m_lines.size(); }
    // Where the kept text begins and ends.
    std::uint64_t FirstPosition() const { return m_lines.front().start; }
    std::uint64_t EndPosition() const;

    // Of a kept line (FirstLine() <= line < EndLine()):
    std::uint64_t LineStart(std::uint64_t line) const { return At(line).start; }
    // Characters, its end not counted.
    std::size_t LineLength(std::uint64_t line) const { return At(line).length; }
    bool IsNotice(std::uint64_t line) const { return At(line).notice; }
    // A unit's line: its bytes as received, fill included, its end not.
    std::string_view LineBytes(std::uint64_t line) const;
    // A notice's text.
    std::u16string_view NoticeText(std::uint64_t line) const;
    // Its text as Latin-1 (a notice's characters past Latin-1 as '?'): what find and the tests
    // read.
    std::string LineLatin1(std::uint64_t line) const;
    // When the unit's line began to arrive; -1 for a notice and a line not begun.
    std::int64_t LineArrived(std::uint64_t line) const;
    // When the unit's line before it began, -1 when none did since the first.
    std::int64_t PreviousArrived(std::uint64_t line) const;

    // The kept line that holds `position` (its end included); the last for one past the end.
    std::uint64_t LineAt(std::uint64_t position) const;

    // Where `term` begins in the text, in order. Case folding is Latin-1's; a term with a
    // character past Latin-1 is matched in notices only.
    std::vector<std::uint64_t> Find(std::u16string_view term, bool matchCase) const;

private:
    struct Line {
        std::uint64_t start = 0;  // position
        std::uint64_t bytes = 0;  // stream offset of its first byte; notices: notice number
        std::uint32_t byteLength = 0;
        std::uint32_t length = 0;  // characters
        bool notice = false;
        bool begun = false;  // a unit's line that has its first byte
        bool fill = false;   // zero bytes inside it
    };
    const Line& At(std::uint64_t line) const { return m_lines[line - m_firstLine]; }
    void OpenLine();
    // Where in a block the next CR and LF are, and whether it has fill.
    struct LineEnds {
        std::size_t cr = 0;
        std::size_t lf = 0;
        bool scanned = false;
        bool fill = false;
    };
    // Within the open line: bytes up to the next line end, from `from`; where they stopped.
    std::size_t TakeLineBytes(std::string_view bytes, std::uint64_t offset, std::size_t from,
                              LineEnds& ends);
    void FindInBytes(std::string_view term, bool matchCase, std::vector<std::uint64_t>& hits) const;

    ReceivedBytes m_bytes;
    std::deque<Line> m_lines;
    std::deque<std::u16string> m_notices;
    std::uint64_t m_firstNotice = 0;  // the number of m_notices.front()
    std::uint64_t m_firstLine = 0;
    std::uint64_t m_receivedCharacters = 0;
    bool m_afterCr = false;             // the last byte that was not fill ended a line with CR
    std::int64_t m_arrivedBefore = -1;  // when the unit's line before the first kept began
};
