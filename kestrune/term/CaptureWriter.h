// The capture file: received bytes stored as the desktop program stores them (each LF as
// CR LF, every other byte unchanged, or all bytes as received; each line time-stamped on request),
// handed to the system after each block. Every failure is returned with its reason, so that no byte
// is lost without a word; a file deleted or moved away while it is written (its folder removed,
// say) counts as a failed write.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "capture/CaptureText.h"

class CaptureWriter {
public:
    CaptureWriter() = default;
    ~CaptureWriter();
    CaptureWriter(const CaptureWriter&) = delete;
    CaptureWriter& operator=(const CaptureWriter&) = delete;

    // An existing file is replaced only when `replace` is set. On failure `error` says why.
    bool Open(const std::string& path, bool replace, std::string& error);
    bool IsOpen() const { return m_fd >= 0; }
    // Before the first Write: a local time stamp before each received line.
    void StampLines(bool on) { m_text = CaptureText(on); }
    // Before the first Write: the stamps (if any) and how line ends are stored.
    void Format(LineStamps stamps, LineEnds ends) { m_text = CaptureText(stamps, ends); }
    bool Write(std::string_view bytes, std::string& error);
    // As above, for bytes that arrived at `arrivalMs` (ms since the epoch).
    bool Write(std::string_view bytes, std::int64_t arrivalMs, std::string& error);
    bool Close(std::string& error);

private:
    int m_fd = -1;
    std::string m_path;  // where the file must still be found after each write
    CaptureText m_text;
    std::string m_converted;  // reused between blocks
};
