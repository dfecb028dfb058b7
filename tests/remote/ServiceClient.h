// A desktop's end of the site protocol for the site service's tests: runs a command (ssh to
// the test's sshd, whose login runs kestrune-term --serve) as a child process, greets with the
// version given, grants credit back for every byte as a terminal that keeps up does (unless
// told not to), and keeps what came per unit, so that a test can wait for it.
#pragma once

#include <sys/types.h>

#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "ChildProcess.h"
#include "remote/FrameCodec.h"

class ServiceClient {
public:
    ServiceClient(const std::vector<std::string>& command, std::uint16_t version,
                  bool grantsCredit = true);
    ~ServiceClient();
    ServiceClient(const ServiceClient&) = delete;
    ServiceClient& operator=(const ServiceClient&) = delete;

    bool Started() const { return m_process.Started(); }
    pid_t Pid() const { return m_process.Pid(); }
    void Send(const Remote::Frame& frame);
    void SendRaw(const std::string& bytes) { Write(bytes); }
    void Hello() { Send(Remote::HelloFrame(m_version)); }
    void Open(std::uint32_t unit) { Send(UnitFrame(Remote::FrameType::Open, unit)); }
    void Close(std::uint32_t unit) { Send(UnitFrame(Remote::FrameType::Close, unit)); }
    void TakeOver(std::uint32_t unit) { Send(UnitFrame(Remote::FrameType::TakeOver, unit)); }
    void Line(std::uint32_t unit, const std::string& bytes);
    void Signal(int number) { m_process.Signal(number); }

    // Waits (generously) until a frame from the `from`th on satisfies `match`.
    std::optional<Remote::Frame> WaitForFrame(
        const std::function<bool(const Remote::Frame&)>& match, std::size_t from = 0);
    std::size_t FrameCount() const;
    std::vector<Remote::Frame> Frames() const;
    std::optional<std::uint32_t> WaitForUnit(const std::string& name);
    bool WaitForData(std::uint32_t unit, const std::string& text, std::size_t from = 0);
    bool WaitForDataSize(std::uint32_t unit, std::size_t size);
    bool WaitForReplayEnd(std::uint32_t unit);
    std::string DataOf(std::uint32_t unit) const;
    std::string ReplayOf(std::uint32_t unit) const;
    std::vector<Remote::WriteResult> ResultsOf(std::uint32_t unit) const;
    bool StreamEnded() const;
    std::string Errors() const { return m_process.Errors(); }

    static Remote::Frame UnitFrame(Remote::FrameType type, std::uint32_t unit);

private:
    void Decode(std::string_view piece);
    // Both threads write (the test its frames, the reader credit), never at once, and never
    // after the input was closed.
    void Write(std::string_view bytes);

    const std::uint16_t m_version;
    const bool m_grantsCredit;
    mutable std::mutex m_mutex;  // guards what follows
    Remote::FrameDecoder m_decoder;
    std::vector<Remote::Frame> m_frames;  // all but Data and Replay, whose bytes go below
    std::map<std::uint32_t, std::string> m_data;
    std::map<std::uint32_t, std::string> m_replay;
    std::map<std::uint32_t, bool> m_replayEnded;
    bool m_ended = false;
    std::mutex m_writeMutex;  // guards m_inputClosed and every write to the child
    bool m_inputClosed = false;
    // Last: its reader thread, which decodes into the members above, ends before they go.
    ChildProcess m_process;
};
