// The desktop's end of the site protocol for tests: runs a command (kestrune-term --serve, or
// ssh running it) as a child process, writes frames to its standard input and decodes what it
// writes to standard output on a thread of its own, so that a test can wait for a frame.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ChildProcess.h"
#include "remote/FrameCodec.h"

class SiteClient {
public:
    explicit SiteClient(const std::vector<std::string>& command);

    bool Started() const { return m_process.Started(); }
    pid_t Pid() const { return m_process.Pid(); }
    void Send(const Remote::Frame& frame);
    void SendRaw(const std::string& bytes);
    void Hello() { Send(Remote::HelloFrame()); }
    void Open(std::uint32_t unit);
    void Close(std::uint32_t unit);
    void Line(std::uint32_t unit, const std::string& bytes);
    void CloseInput() { m_process.CloseInput(); }

    // Waits (generously) until a frame received so far (from the `from`th on) satisfies
    // `match`; returns a copy.
    std::optional<Remote::Frame> WaitForFrame(
        const std::function<bool(const Remote::Frame&)>& match, std::size_t from = 0);
    // How many frames have come so far: a mark for WaitForFrame's `from`.
    std::size_t FrameCount() const;
    // The unit number the site gave the unit of this name, once it was told of it present.
    std::optional<std::uint32_t> WaitForUnit(const std::string& name, bool present = true);
    // Waits until the bytes received from `unit` hold `text`.
    bool WaitForData(std::uint32_t unit, const std::string& text);
    bool WaitForDataSize(std::uint32_t unit, std::size_t size);
    std::string DataOf(std::uint32_t unit) const;
    std::vector<Remote::Frame> Frames() const;
    bool StreamEnded() const;
    std::string DecodeError() const;

    // Waits for the child's end: its exit status, or -1 when it did not exit within the limit.
    int Wait();
    std::string Errors() const { return m_process.Errors(); }

private:
    void Decode(std::string_view piece);

    mutable std::mutex m_mutex;  // guards what follows
    Remote::FrameDecoder m_decoder;
    std::vector<Remote::Frame> m_frames;
    bool m_ended = false;
    // Last: its reader thread, which decodes into the members above, ends before they go.
    ChildProcess m_process;
};
