// kestrune-term's capture file, opened through the session's one capture writer, and the words
// the program says about it.
#pragma once

#include <string>
#include <string_view>

#include "capture/CaptureText.h"
#include "session/CaptureFile.h"

struct TermCaptureFormat {
    LineStamps stamps = LineStamps::None;
    bool raw = false;  // the bytes as received, LF not made CR LF
};

// Starts `capture` at `path`; an existing file is replaced only when `replace` is set. On
// failure `error` is the message to print.
bool StartTermCapture(CaptureFile& capture, const std::string& path, bool replace,
                      const TermCaptureFormat& format, std::string& error);
// Appends bytes that arrive now;
// false with `error` set, and capture off, when it could not be written.
bool AppendTermCapture(CaptureFile& capture, std::string_view bytes, std::string& error);
// The message for a write (or close) that failed with `reason`.
std::string CaptureWriteError(const std::string& reason);
std::string CaptureCloseError(const std::string& reason);
// Stops `capture`; false with `error` set when the last bytes could not be written or closed.
bool StopTermCapture(CaptureFile& capture, std::string& error);
