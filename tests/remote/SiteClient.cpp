#include "SiteClient.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include "PollUntil.h"

namespace {

constexpr std::chrono::seconds kLimit(60);

}  // namespace

SiteClient::SiteClient(const std::vector<std::string>& command) {
    int input[2];
    int output[2];
    int errors[2];
    if (::pipe2(input, O_CLOEXEC) != 0 || ::pipe2(output, O_CLOEXEC) != 0 ||
        ::pipe2(errors, O_CLOEXEC) != 0) {
        ADD_FAILURE() << "cannot make pipes";
        return;
    }
    std::vector<std::string> arguments = command;
    std::vector<char*> argv;
    for (std::string& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    m_pid = ::fork();
    if (m_pid == 0) {
        ::dup2(input[0], STDIN_FILENO);
        ::dup2(output[1], STDOUT_FILENO);
        ::dup2(errors[1], STDERR_FILENO);
        // A session of its own, so that the test's terminal signals do not reach it.
        ::setsid();
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    ::close(input[0]);
    ::close(output[1]);
    ::close(errors[1]);
    m_input = input[1];
    m_output = output[0];
    m_errors = errors[0];
    // A child that is gone must not kill the test with SIGPIPE.
    ::signal(SIGPIPE, SIG_IGN);
    m_reader = std::thread([this] { ReadOutputs(); });
}

SiteClient::~SiteClient() {
    if (m_pid > 0 && !m_status) {
        ::kill(m_pid, SIGKILL);
        int raw = 0;
        ::waitpid(m_pid, &raw, 0);
    }
    CloseInput();
    if (m_reader.joinable()) m_reader.join();
    if (m_output >= 0) ::close(m_output);
    if (m_errors >= 0) ::close(m_errors);
}

void SiteClient::SendRaw(const std::string& bytes) {
    std::size_t done = 0;
    while (m_input >= 0 && done < bytes.size()) {
        const ssize_t written = ::write(m_input, bytes.data() + done, bytes.size() - done);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return;
        done += static_cast<std::size_t>(written);
    }
}

void SiteClient::Send(const remote::Frame& frame) {
    std::string bytes;
    remote::AppendFrame(frame, bytes);
    SendRaw(bytes);
}

void SiteClient::Open(std::uint32_t unit) {
    remote::Frame frame;
    frame.type = remote::FrameType::Open;
    frame.unit = unit;
    Send(frame);
}

void SiteClient::Close(std::uint32_t unit) {
    remote::Frame frame;
    frame.type = remote::FrameType::Close;
    frame.unit = unit;
    Send(frame);
}

void SiteClient::Line(std::uint32_t unit, const std::string& bytes) {
    remote::Frame frame;
    frame.type = remote::FrameType::Data;
    frame.unit = unit;
    frame.bytes = bytes;
    Send(frame);
}

void SiteClient::CloseInput() {
    if (m_input >= 0) ::close(m_input);
    m_input = -1;
}

void SiteClient::ReadOutputs() {
    pollfd fds[2] = {{m_output, POLLIN, 0}, {m_errors, POLLIN, 0}};
    int open = 2;
    char buffer[65536];
    while (open > 0) {
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || fds[i].revents == 0) continue;
            const ssize_t count = ::read(fds[i].fd, buffer, sizeof buffer);
            if (count < 0 && errno == EINTR) continue;
            std::lock_guard lock(m_mutex);
            if (count <= 0) {
                fds[i].fd = -1;
                --open;
                if (i == 0) m_ended = true;
                continue;
            }
            if (i == 1) {
                m_errorText.append(buffer, static_cast<std::size_t>(count));
                continue;
            }
            m_decoder.Feed(buffer, static_cast<std::size_t>(count));
            while (auto frame = m_decoder.Next()) m_frames.push_back(std::move(*frame));
        }
    }
}

std::optional<remote::Frame> SiteClient::WaitForFrame(
    const std::function<bool(const remote::Frame&)>& match, std::size_t from) {
    std::optional<remote::Frame> found;
    WaitUntil(
        [&] {
            std::lock_guard lock(m_mutex);
            for (std::size_t i = from; i < m_frames.size(); ++i) {
                if (match(m_frames[i])) {
                    found = m_frames[i];
                    return true;
                }
            }
            return m_ended;
        },
        kLimit);
    return found;
}

std::optional<std::uint32_t> SiteClient::WaitForUnit(const std::string& name, bool present) {
    const auto frame = WaitForFrame([&](const remote::Frame& candidate) {
        return candidate.type == remote::FrameType::Unit && candidate.bytes == name &&
               (candidate.value != 0) == present;
    });
    if (!frame) return std::nullopt;
    return frame->unit;
}

std::string SiteClient::DataOf(std::uint32_t unit) const {
    std::lock_guard lock(m_mutex);
    std::string data;
    for (const remote::Frame& frame : m_frames) {
        if (frame.type == remote::FrameType::Data && frame.unit == unit) data += frame.bytes;
    }
    return data;
}

bool SiteClient::WaitForData(std::uint32_t unit, const std::string& text) {
    return WaitUntil([&] { return DataOf(unit).find(text) != std::string::npos || StreamEnded(); },
                     kLimit) &&
           DataOf(unit).find(text) != std::string::npos;
}

std::vector<remote::Frame> SiteClient::Frames() const {
    std::lock_guard lock(m_mutex);
    return m_frames;
}

bool SiteClient::StreamEnded() const {
    std::lock_guard lock(m_mutex);
    return m_ended;
}

std::string SiteClient::DecodeError() const {
    std::lock_guard lock(m_mutex);
    return m_decoder.Error();
}

std::string SiteClient::Errors() const {
    std::lock_guard lock(m_mutex);
    return m_errorText;
}

int SiteClient::Wait() {
    if (m_status) return *m_status;
    if (m_pid <= 0) return -1;
    int raw = 0;
    const bool ended = WaitUntil(
        [&] {
            const pid_t done = ::waitpid(m_pid, &raw, WNOHANG);
            return done == m_pid || (done < 0 && errno != EINTR);
        },
        kLimit);
    if (!ended) return -1;
    m_status = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
    if (m_reader.joinable()) m_reader.join();
    return *m_status;
}

bool SiteClient::WaitForDataSize(std::uint32_t unit, std::size_t size) {
    return WaitUntil([&] { return DataOf(unit).size() >= size || StreamEnded(); }, kLimit) &&
           DataOf(unit).size() >= size;
}

std::size_t SiteClient::FrameCount() const {
    std::lock_guard lock(m_mutex);
    return m_frames.size();
}
