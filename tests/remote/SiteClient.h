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
#include <thread>
#include <vector>

#include "remote/FrameCodec.h"

class SiteClient {
public:
    explicit SiteClient(const std::vector<std::string>& command);
    ~SiteClient();  // kills the child if it still runs
    SiteClient(const SiteClient&) = delete;
    SiteClient& operator=(const SiteClient&) = delete;

    bool Started() const { return m_pid > 0; }
    pid_t Pid() const { return m_pid; }
    void Send(const remote::Frame& frame);
    void SendRaw(const std::string& bytes);
    void Hello() { Send(remote::HelloFrame()); }
    void Open(std::uint32_t unit);
    void Close(std::uint32_t unit);
    void Line(std::uint32_t unit, const std::string& bytes);
    void CloseInput();

    // Waits (generously) until a frame received so far (from the `from`th on) satisfies
    // `match`; returns a copy.
    std::optional<remote::Frame> WaitForFrame(
        const std::function<bool(const remote::Frame&)>& match, std::size_t from = 0);
    // How many frames have come so far: a mark for WaitForFrame's `from`.
    std::size_t FrameCount() const;
    // The unit number the site gave the unit of this name, once it was told of it present.
    std::optional<std::uint32_t> WaitForUnit(const std::string& name, bool present = true);
    // Waits until the bytes received from `unit` hold `text`.
    bool WaitForData(std::uint32_t unit, const std::string& text);
    bool WaitForDataSize(std::uint32_t unit, std::size_t size);
    std::string DataOf(std::uint32_t unit) const;
    std::vector<remote::Frame> Frames() const;
    bool StreamEnded() const;
    std::string DecodeError() const;

    // Waits for the child's end: its exit status, or -1 when it did not exit within the limit.
    int Wait();
    std::string Errors() const;

private:
    void ReadOutputs();

    pid_t m_pid = -1;
    int m_input = -1;
    int m_output = -1;
    int m_errors = -1;
    std::thread m_reader;
    mutable std::mutex m_mutex;  // guards what follows
    remote::FrameDecoder m_decoder;
    std::vector<remote::Frame> m_frames;
    std::string m_errorText;
    bool m_ended = false;
    std::optional<int> m_status;
};
