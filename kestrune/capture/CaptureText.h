// Received bytes as a capture file stores them: by default every LF as CR LF, every other byte
// (zero bytes and CRs included) as it is; or every byte exactly as received. Optionally a time
// stamp before each line, taken when the line's first byte arrived: local time
// `[YYYY-MM-DD HH:MM:SS.mmm] `, UTC `[YYYY-MM-DD HH:MM:SS.mmmZ] `, or the seconds since the
// previous line's first byte `[+SSSSS.mmm] ` (at least five digits; the first line +00000.000).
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
// `[YYYY-MM-DD HH:MM:SS.mmmZ] ` in UTC.
std::string UtcLineStamp(std::int64_t msSinceEpoch);
// `[+SSSSS.mmm] ` for `sincePreviousMs` (a clock set back counts as 0).
std::string DeltaLineStamp(std::int64_t sincePreviousMs);

enum class LineStamps { None, Local, Utc, SincePrevious };
enum class LineEnds {
    TextMode,    // each LF as CR LF
    AsReceived,  // every byte unchanged
};

class CaptureText {
public:
    explicit CaptureText(bool stampLines = false)
        : CaptureText(stampLines ? LineStamps::Local : LineStamps::None) {}
    explicit CaptureText(LineStamps stamps, LineEnds ends = LineEnds::TextMode)
        : m_stamps(stamps), m_ends(ends) {}

    bool StampsLines() const { return m_stamps != LineStamps::None; }
    // Appends one received block that arrived at `arrivalMs` (ms since the epoch).
    void Append(std::string& out, std::string_view bytes, std::int64_t arrivalMs);

private:
    enum class Position { LineStart, MidLine, AfterCr };

    void AppendLineEnd(std::string& out) const;
    void UpdateStamp(std::int64_t arrivalMs);

    LineStamps m_stamps;
    LineEnds m_ends;
    Position m_position = Position::LineStart;
    // One formatting per block: every line starting in it gets its time.
    std::int64_t m_stampMs = -1;
    std::string m_stamp;
    std::int64_t m_previousLineMs = -1;  // when the previous line began; -1: no line yet
};
