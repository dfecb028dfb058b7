// The capture file of one unit's session, for both programs: received bytes stored in text mode
// (or exactly as received), each line time-stamped on request (see capture/CaptureText), one
// write and one flush per batch. A write or flush that
// fails ends the capture at once and says why, so nothing is counted as captured that did not reach
// the file; so does a file that was deleted or moved away (its folder removed, say) meanwhile.
// Opening never blocks: only a regular file (existing or new) is taken.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "capture/CaptureText.h"

// Where the bytes go; the seam through which tests make writes and flushes fail.
class CaptureStream {
public:
    virtual ~CaptureStream() = default;
    // Each returns 0 on success, otherwise an errno value.
    virtual int Write(const char* data, std::size_t size) = 0;
    virtual int Flush() = 0;
    virtual int Close() = 0;
    // False once the file can no longer be found where it was opened.
    virtual bool StillThere() const { return true; }
};

// Why a capture could not start, for a program that words it in its own way.
enum class CaptureRefusal {
    None,
    Exists,      // a regular file is there, and the start keeps existing files
    NotRegular,  // a folder, a pipe, a device
    Failed,      // `reason` says why
};

// Opens `path` as an emptied regular file; nullptr with `reason` set when it cannot.
std::unique_ptr<CaptureStream> OpenCaptureStream(const std::string& path, std::string& reason);

// What an existing file held when it was opened for appending.
struct CaptureFileEnd {
    std::uint64_t size = 0;
    bool midLine = false;  // not empty, and its last byte is no line feed
};
// Opens `path` as a regular file (made if missing) whose contents stay, writing at its end.
std::unique_ptr<CaptureStream> OpenCaptureStreamToAppend(const std::string& path,
                                                         CaptureFileEnd& end, std::string& reason);

// How CaptureFile opens its stream; tests replace it, an empty function restores the default.
using CaptureOpener =
    std::function<std::unique_ptr<CaptureStream>(const std::string& path, std::string& reason)>;
void SetCaptureOpener(CaptureOpener opener);

// The capture dialog's choices beside the file, as a terminal keeps them for its next capture.
struct CaptureFormatChoice {
    LineStamps stampKind = LineStamps::Local;  // when lines are time-stamped
    bool asReceived = false;
};

// How a capture starts.
struct CaptureStart {
    bool append = false;                       // keep what the file holds, after a separator line
    bool stampLines = false;                   // a time stamp before each received line
    LineStamps stampKind = LineStamps::Local;  // with stampLines
    bool asReceived = false;                   // every byte unchanged, LF not made CR LF
    std::string unitName;                      // for the separator
    bool keepExisting = false;                 // without append: a file there already is refused
};

class CaptureFile {
public:
    CaptureFile() = default;
    CaptureFile(const CaptureFile&) = delete;
    CaptureFile& operator=(const CaptureFile&) = delete;
    ~CaptureFile();

    // False with `reason` set when the file cannot be opened; capture then stays off.
    bool Start(const std::string& path, std::string& reason);
    bool Start(const std::string& path, const CaptureStart& how, std::string& reason);
    // As above; `refusal` says what kind of failure it was.
    bool Start(const std::string& path, const CaptureStart& how, std::string& reason,
               CaptureRefusal& refusal);
    // False with `reason` set when the file could not be written or closed; capture is off then.
    bool Stop(std::string& reason);
    bool IsOn() const { return m_stream != nullptr; }
    // Before the first Append: how the bytes are stored from now on, for a program that opens
    // the file before it knows the unit whose settings choose that.
    void SetFormat(LineStamps stamps, LineEnds ends) { m_text = CaptureText(stamps, ends); }
    // What the file holds: its old contents when appending, and everything written since.
    std::uint64_t Size() const { return m_size; }

    // Whether the file is still where it was opened is looked at after every batch (the
    // default, 0), or after a batch only when the last look is `milliseconds` old: for a
    // program that takes many small batches a second and calls CheckPlace when a look is due.
    void SetPlaceCheckInterval(int milliseconds) { m_placeCheckMs = milliseconds; }
    // A batch was written without that look.
    bool PlaceCheckDue() const { return IsOn() && m_placeCheckDue; }
    // Looks now when a look is due; false with `reason` set, and capture off, when the file
    // was deleted or moved away.
    bool CheckPlace(std::string& reason);

    // Appends the blocks' bytes, each block arrived at the time of the same index in
    // `arrivalsMs` (ms since the epoch; missing: now). On failure the file is closed and capture
    // is off.
    template <typename Blocks>
    bool Append(const Blocks& blocks, const std::vector<std::int64_t>& arrivalsMs,
                std::string& reason) {
        if (!IsOn()) {
            return true;
        }
        m_buffer.clear();
        std::size_t index = 0;
        for (const auto& block : blocks) {
            AddBlock(*block, index < arrivalsMs.size() ? arrivalsMs[index] : -1);
            ++index;
        }
        return WriteBuffer(reason);
    }
    template <typename Blocks>
    bool Append(const Blocks& blocks, std::string& reason) {
        return Append(blocks, {}, reason);
    }
    // One block that arrived at `arrivalMs`.
    bool Append(std::string_view block, std::int64_t arrivalMs, std::string& reason) {
        if (!IsOn()) {
            return true;
        }
        m_buffer.clear();
        AddBlock(block, arrivalMs);
        return WriteBuffer(reason);
    }

private:
    // `arrivalMs` -1: now.
    void AddBlock(std::string_view bytes, std::int64_t arrivalMs);
    bool WriteBuffer(std::string& reason);
    // False (and capture off) when the file can no longer be found.
    bool LookAtPlace(std::string& reason);
    void Fail(int error, std::string& reason);
    void Fail(const char* why, std::string& reason);

    std::unique_ptr<CaptureStream> m_stream;
    std::string m_buffer;
    CaptureText m_text;
    std::uint64_t m_size = 0;
    int m_placeCheckMs = 0;
    bool m_placeCheckDue = false;
    std::chrono::steady_clock::time_point m_placeChecked;
};
