// The capture file of one terminal: received bytes stored in text mode (see TextModeWriter), one
// write and one flush per batch. A write or flush that fails ends the capture at once and says
// why, so nothing is counted as captured that did not reach the file. Opening never blocks: only
// a regular file (existing or new) is taken.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

// Where the bytes go; the seam through which tests make writes and flushes fail.
class CaptureStream {
public:
    virtual ~CaptureStream() = default;
    // Each returns 0 on success, otherwise an errno value.
    virtual int Write(const char* data, std::size_t size) = 0;
    virtual int Flush() = 0;
    virtual int Close() = 0;
};

// Opens `path` as an emptied regular file; nullptr with `reason` set when it cannot.
std::unique_ptr<CaptureStream> OpenCaptureStream(const std::string& path, std::string& reason);

// How CaptureFile opens its stream; tests replace it, an empty function restores the default.
using CaptureOpener =
    std::function<std::unique_ptr<CaptureStream>(const std::string& path, std::string& reason)>;
void SetCaptureOpener(CaptureOpener opener);

class CaptureFile {
public:
    CaptureFile() = default;
    CaptureFile(const CaptureFile&) = delete;
    CaptureFile& operator=(const CaptureFile&) = delete;
    ~CaptureFile();

    // False with `reason` set when the file cannot be opened; capture then stays off.
    bool Start(const std::string& path, std::string& reason);
    // False with `reason` set when the file could not be written or closed; capture is off then.
    bool Stop(std::string& reason);
    bool IsOn() const { return m_stream != nullptr; }

    // Appends the blocks' bytes in text mode. On failure the file is closed and capture is off.
    template <typename Blocks>
    bool Append(const Blocks& blocks, std::string& reason) {
        if (!IsOn()) {
            return true;
        }
        m_buffer.clear();
        for (const auto& block : blocks) {
            AddBlock(*block);
        }
        return WriteBuffer(reason);
    }

private:
    void AddBlock(std::string_view bytes);
    bool WriteBuffer(std::string& reason);
    void Fail(int error, std::string& reason);

    std::unique_ptr<CaptureStream> m_stream;
    std::string m_buffer;
};
