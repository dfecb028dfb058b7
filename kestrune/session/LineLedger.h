// The lines handed to a unit's writer, oldest first, until the writer has reported each one as
// written or not written. The transport reports every queued line exactly once, in the order the
// lines were queued (a line dropped by closing gets no report), so a report is always about the
// oldest open line: the counts are exact, and a line that found no unit is known by its text.
// One thread: the front end's (the window's, the main loop's), where the reports are handled.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>

class LineLedger {
public:
    enum class Source { Typed, Paced };
    // Open lines kept with their text; beyond that the oldest are only counted.
    static constexpr std::size_t kRemembered = 65536;

    struct Report {
        bool open = false;        // a line was open; false: a report no line was queued for
        bool remembered = false;  // its text is in `line`
        Source source = Source::Typed;
        std::string line;
    };

    // Before the line goes to the unit.
    void Queued(Source source, std::string line);
    Report Written();
    Report NotWritten();

    std::size_t Open() const { return m_open.size(); }
    // Of all reports so far.
    std::uint64_t LinesWritten() const { return m_written; }
    std::uint64_t LinesNotWritten() const { return m_notWritten; }

private:
    struct Entry {
        Source source;
        std::string line;
    };
    Report Settle();

    std::deque<Entry> m_open;     // oldest first
    std::size_t m_forgotten = 0;  // the first this many of m_open keep no text
    std::uint64_t m_written = 0;
    std::uint64_t m_notWritten = 0;
};
