#include "TermProcess.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "PollUntil.h"

namespace {

bool WaitForExit(pid_t pid, std::chrono::milliseconds limit, int& rawStatus) {
    bool failed = false;
    const bool ended = WaitUntil(
        [&] {
            const pid_t done = ::waitpid(pid, &rawStatus, WNOHANG);
            failed = done < 0 && errno != EINTR;
            return done == pid || failed;
        },
        limit);
    return ended && !failed;
}

// The build tree may sit where other users cannot reach it (a private temporary folder, /root),
// so runs under another user id start a copy of the program from an open folder.
std::string CopyForOtherUsers(const std::string& program) {
    static const std::string copy = [&program] {
        namespace fs = std::filesystem;
        std::string folder = (fs::temp_directory_path() / "kestrune-term-test.XXXXXX").string();
        if (::mkdtemp(folder.data()) == nullptr) return program;
        fs::permissions(folder, fs::perms(0755));
        const fs::path path = fs::path(folder) / "kestrune-term";
        std::error_code error;
        fs::copy_file(program, path, error);
        if (error) return program;
        fs::permissions(path, fs::perms(0755));
        return path.string();
    }();
    return copy;
}

}  // namespace

TermProcess::TermProcess(const Options& options) {
    int input[2];
    int output[2];
    int errors[2];
    if (::pipe2(input, O_CLOEXEC) != 0 || ::pipe2(output, O_CLOEXEC) != 0 ||
        ::pipe2(errors, O_CLOEXEC) != 0) {
        ADD_FAILURE() << "cannot make pipes";
        return;
    }
    // Another build of the program (a sanitizer's) may be tried with these tests.
    const char* path = std::getenv("KESTRUNE_TERM_UNDER_TEST");
    std::string program = path != nullptr ? path : KESTRUNE_TERM_PATH;
    if (options.userId) program = CopyForOtherUsers(program);
    std::vector<std::string> arguments = {program};
    arguments.insert(arguments.end(), options.arguments.begin(), options.arguments.end());
    std::vector<char*> argv;
    for (std::string& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);

    m_pid = ::fork();
    if (m_pid == 0) {
        ::dup2(input[0], STDIN_FILENO);
        if (options.standardOutputFile.empty()) {
            ::dup2(output[1], STDOUT_FILENO);
        } else {
            const int file =
                ::open(options.standardOutputFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            ::dup2(file, STDOUT_FILENO);
        }
        ::dup2(errors[1], STDERR_FILENO);
        if (options.userId && (::setgid(*options.userId) != 0 || ::setuid(*options.userId) != 0)) {
            ::_exit(126);
        }
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    ::close(input[0]);
    ::close(output[1]);
    ::close(errors[1]);
    m_input = input[1];
    m_output = output[0];
    m_errors = errors[0];
    if (m_pid < 0) {
        ADD_FAILURE() << "cannot start kestrune-term";
        return;
    }
    m_reader = std::thread([this] { ReadOutputs(); });
}

TermProcess::~TermProcess() {
    if (m_pid > 0 && !m_status) {
        ::kill(m_pid, SIGKILL);
        int rawStatus = 0;
        ::waitpid(m_pid, &rawStatus, 0);
    }
    CloseInput();
    if (m_reader.joinable()) m_reader.join();
    if (m_output >= 0) ::close(m_output);
    if (m_errors >= 0) ::close(m_errors);
}

void TermProcess::Write(const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t written = ::write(m_input, bytes.data() + done, bytes.size() - done);
        if (written < 0) {
            if (errno == EINTR) continue;
            ADD_FAILURE() << "cannot write to kestrune-term";
            return;
        }
        done += static_cast<std::size_t>(written);
    }
}

void TermProcess::CloseInput() {
    if (m_input >= 0) ::close(m_input);
    m_input = -1;
}

void TermProcess::Signal(int number) { ::kill(m_pid, number); }

void TermProcess::ReadOutputs() {
    pollfd fds[2] = {{m_output, POLLIN, 0}, {m_errors, POLLIN, 0}};
    int open = 2;
    char buffer[65536];
    while (open > 0) {
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            return;
        }
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || fds[i].revents == 0) continue;
            const ssize_t count = ::read(fds[i].fd, buffer, sizeof buffer);
            if (count <= 0) {
                fds[i].fd = -1;
                --open;
                continue;
            }
            std::lock_guard lock(m_mutex);
            (i == 0 ? m_outputText : m_errorText).append(buffer, static_cast<std::size_t>(count));
        }
    }
}

bool TermProcess::WaitForOutput(const std::string& text) {
    return WaitUntil(
        [&] {
            std::lock_guard lock(m_mutex);
            return m_outputText.find(text) != std::string::npos;
        },
        kTermWaitLimit);
}

int TermProcess::Wait(std::chrono::steady_clock::duration limit) {
    if (m_status) return *m_status;
    int rawStatus = 0;
    if (m_pid <= 0 ||
        !WaitForExit(m_pid, std::chrono::duration_cast<std::chrono::milliseconds>(limit),
                     rawStatus)) {
        return -1;
    }
    m_status = WIFEXITED(rawStatus) ? WEXITSTATUS(rawStatus) : -1;
    if (m_reader.joinable()) m_reader.join();
    return *m_status;
}

std::string TermProcess::Output() const {
    std::lock_guard lock(m_mutex);
    return m_outputText;
}

std::string TermProcess::Errors() const {
    std::lock_guard lock(m_mutex);
    return m_errorText;
}

TermResult RunTerm(const std::vector<std::string>& arguments, const std::string& input) {
    TermProcess process({arguments, std::nullopt, ""});
    process.Write(input);
    process.CloseInput();
    TermResult result;
    result.status = process.Wait();
    result.output = process.Output();
    result.errors = process.Errors();
    return result;
}
