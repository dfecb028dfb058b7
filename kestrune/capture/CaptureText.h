// Received bytes as a capture file stores them: every LF as CR LF, every other byte (zero bytes
// and CRs included) as it is; optionally a local time stamp `[YYYY-MM-DD HH:MM:SS.mmm] ` before
// each line, taken when the line's first byte arrived.
//
// A line starts with the first byte of the capture and with the byte after a line end. A line
// ends with LF, with CR LF, or with a CR that no LF follows. A CR that ends one block and an LF
// that starts the next are one line end; a block that ends mid-line leaves the line open. A
// stamp is written only when the line's first byte arrives, so the file never ends in a stamp.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// Appends `bytes` to `out` in text mode (each LF as CR LF).
void AppendTextMode(std::string& out, std::string_view bytes);

// `[YYYY-MM-DD HH:MM:SS.mmm] ` in local time, for `msSinceEpoch`.
std::string LineStamp(std::int64_t msSinceEpoch);

class CaptureText {
public:
    explicit CaptureText(bool stampLines = false) : m_stampLines(stampLines) {}

    bool StampsLines() const { return m_stampLines; }
    // Appends one received block that arrived at `arrivalMs` (ms since the epoch).
    void Append(std::string& out, std::string_view bytes, std::int64_t arrivalMs);

private:
    enum class Position { LineStart, MidLine, AfterCr };

    void UpdateStamp(std::int64_t arrivalMs);

    bool m_stampLines;
    Position m_position = Position::LineStart;
    // One formatting per block: every line starting in it gets its time.
    std::int64_t m_stampMs = -1;
    std::string m_stamp;
};
