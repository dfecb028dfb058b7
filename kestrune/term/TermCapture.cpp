/*
 * Thin wrappers that start, feed and stop one CaptureFile and turn its failures into complete
 * messages. The caller owns the CaptureFile, and nothing is kept here between calls. On success
 * error is left untouched; on failure it holds the text to print.
 */
#include "term/TermCapture.h"

#include <chrono>

bool StartTermCapture(CaptureFile& capture, const std::string& path, bool replace,
                      const TermCaptureFormat& format, std::string& error) {
    CaptureStart how;
    how.stampLines = format.stamps != LineStamps::None;
    how.stampKind = format.stamps;
    how.asReceived = format.raw;
    // Without --force the file must be new, so a pipe or a device already there cannot hold the
    // open up, and nothing of the user's is emptied.
    how.keepExisting = !replace;
    std::string reason;
    CaptureRefusal refusal = CaptureRefusal::None;
    if (capture.Start(path, how, reason, refusal)) return true;
    switch (refusal) {
        case CaptureRefusal::Exists:
            error = "capture file " + path + " exists (--force replaces it)";
            break;
        case CaptureRefusal::NotRegular:
            error = "capture file " + path + " is not a regular file";
            break;
        // The refusal starts as None, so a failed start that leaves it unset is reported like
        // Failed, with the reason; the two cases above need no reason text.
        case CaptureRefusal::None:
        case CaptureRefusal::Failed:
            error = "cannot open capture file " + path + ": " + reason;
            break;
    }
    return false;
}

bool AppendTermCapture(CaptureFile& capture, std::string_view bytes, std::string& error) {
    // Wall-clock time rather than a steady clock, since stamps can show a date. One time covers
    // the whole block of bytes.
    const auto now = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::system_clock::now().time_since_epoch());
    std::string reason;
    if (capture.Append(bytes, now.count(), reason)) return true;
    error = CaptureWriteError(reason);
    return false;
}

std::string CaptureWriteError(const std::string& reason) {
    return "cannot write the capture file: " + reason;
}

std::string CaptureCloseError(const std::string& reason) {
    return "cannot close the capture file: " + reason;
}

bool StopTermCapture(CaptureFile& capture, std::string& error) {
    std::string reason;
    if (capture.Stop(reason)) return true;
    error = CaptureCloseError(reason);
    return false;
}
