/*
 * Forks, executes a program and keeps the parent's ends of three pipes to it. The constructor does
 * its copying and allocating before the fork, then starts a thread that drains both outputs into
 * texts guarded by m_mutex and hands standard output to onOutput as well. Wait reaps the child
 * first and joins that thread second, so the texts are complete once it returns a status. The
 * destructor kills a child that was not reaped.
 */
#include "ChildProcess.h"

#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include "CopyForOtherUsers.h"
#include "PollUntil.h"

ChildProcess::ChildProcess(Options options) : m_options(std::move(options)) {
    int input[2];
    int output[2];
    int errors[2];
    // The pipe ends close on exec, so the program keeps only the copies that dup2 puts on 0, 1 and
    // 2, which don't inherit that flag.
    if (m_options.command.empty() || ::pipe2(input, O_CLOEXEC) != 0 ||
        ::pipe2(output, O_CLOEXEC) != 0 || ::pipe2(errors, O_CLOEXEC) != 0) {
        ADD_FAILURE() << "cannot make pipes";
        return;
    }
    std::vector<std::string> arguments = m_options.command;
    // Made before the fork, so that the child only runs it.
    if (m_options.userId) arguments[0] = CopyForOtherUsers(arguments[0]);
    // Kept apart from the arguments: argumentVector may put another name in argv[0], and execv
    // must still run this file.
    const std::string path = arguments[0];
    if (m_options.argumentVector) arguments = *m_options.argumentVector;
    std::vector<char*> argv;
    // argv points into the strings of `arguments`, so that vector must stay unchanged until execv.
    for (std::string& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);

    m_pid = ::fork();
    if (m_pid == 0) {
        ::dup2(input[0], STDIN_FILENO);
        if (m_options.standardOutputFile.empty()) {
            ::dup2(output[1], STDOUT_FILENO);
        } else {
            const int file =
                ::open(m_options.standardOutputFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            ::dup2(file, STDOUT_FILENO);
        }
        ::dup2(errors[1], STDERR_FILENO);
        if (m_options.ownSession) ::setsid();
        // The test ignores it (see below); the program starts as it would from a shell.
        ::signal(SIGPIPE, SIG_DFL);
        // Status 126 means the preparation failed, 127 that execv did. _exit skips the exit
        // handlers and stream buffers inherited from the test.
        if (m_options.prepareChild && !m_options.prepareChild()) ::_exit(126);
        // The user changes last: after setuid the process would no longer have the right to change
        // its groups.
        if (m_options.userId && (::setgroups(0, nullptr) != 0 || ::setgid(*m_options.userId) != 0 ||
                                 ::setuid(*m_options.userId) != 0)) {
            ::_exit(126);
        }
        ::execv(path.c_str(), argv.data());
        ::_exit(127);
    }
    ::close(input[0]);
    ::close(output[1]);
    ::close(errors[1]);
    // The child's ends are closed by now; a write end still open here would keep ReadOutputs from
    // ever seeing the end of an output.
    m_input = input[1];
    m_output = output[0];
    m_errors = errors[0];
    if (m_pid < 0) {
        ADD_FAILURE() << "cannot start " << m_options.command[0];
        return;
    }
    // A child that is gone must not kill the test with SIGPIPE.
    ::signal(SIGPIPE, SIG_IGN);
    m_reader = std::thread([this] { ReadOutputs(); });
}

ChildProcess::~ChildProcess() {
    // With a status stored the pid is already reaped and may belong to another process. Killing
    // comes before the join because the reader waits for both outputs to close.
    if (m_pid > 0 && !m_rawStatus) {
        ::kill(m_pid, SIGKILL);
        int rawStatus = 0;
        ::waitpid(m_pid, &rawStatus, 0);
    }
    CloseInput();
    if (m_reader.joinable()) m_reader.join();
    if (m_output >= 0) ::close(m_output);
    if (m_errors >= 0) ::close(m_errors);
}

bool ChildProcess::Write(std::string_view bytes) {
    std::size_t done = 0;
    // A pipe may take part of the bytes: of 10 with 4 written, the next call offers the other 6.
    while (m_input >= 0 && done < bytes.size()) {
        const ssize_t written = ::write(m_input, bytes.data() + done, bytes.size() - done);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return false;
        done += static_cast<std::size_t>(written);
    }
    return done == bytes.size();
}

void ChildProcess::CloseInput() {
    if (m_input >= 0) ::close(m_input);
    m_input = -1;
}

void ChildProcess::Signal(int number) {
    if (m_pid > 0) ::kill(m_pid, number);
}

void ChildProcess::ReadOutputs() {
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
            if (count <= 0) {
                // poll skips negative descriptors, so an ended output is not reported again while
                // the other goes on.
                fds[i].fd = -1;
                --open;
                if (i == 0 && m_options.onOutput) m_options.onOutput({});
                continue;
            }
            const std::string_view piece(buffer, static_cast<std::size_t>(count));
            {
                std::lock_guard lock(m_mutex);
                (i == 0 ? m_outputText : m_errorText).append(piece);
            }
            // Called without the lock, so the callback may call Output(), which already holds this
            // piece.
            if (i == 0 && m_options.onOutput) m_options.onOutput(piece);
        }
    }
}

std::optional<int> ChildProcess::Wait(std::chrono::steady_clock::duration limit) {
    // A reaped child cannot be waited for twice, so later calls get the stored status.
    if (m_rawStatus) return m_rawStatus;
    if (m_pid <= 0) return std::nullopt;
    int rawStatus = 0;
    bool failed = false;
    const bool ended = PollUntil(
        [&] {
            const pid_t done = ::waitpid(m_pid, &rawStatus, WNOHANG);
            failed = done < 0 && errno != EINTR;
            return done == m_pid || failed;
        },
        std::chrono::duration_cast<std::chrono::milliseconds>(limit));
    if (!ended || failed) return std::nullopt;
    m_rawStatus = rawStatus;
    if (m_reader.joinable()) m_reader.join();
    return m_rawStatus;
}

std::string ChildProcess::Output() const {
    std::lock_guard lock(m_mutex);
    return m_outputText;
}

std::string ChildProcess::Errors() const {
    std::lock_guard lock(m_mutex);
    return m_errorText;
}
