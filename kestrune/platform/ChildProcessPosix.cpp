/*
 * Starts a child with posix_spawnp and keeps its pid and our ends of its three pipes in one State.
 * Start fills the State, the read and write methods go straight to its descriptors, and
 * WaitForExit reaps the child and sets the fields back to -1, so that a later End, the
 * destructor's included, finds nothing left to do. Only the input is made non-blocking: a read
 * waits while its pipe is empty, so callers wait on the Watch waitables first.
 */
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/ChildProcess.h"

extern char** environ;

namespace Platform {

struct ChildProcess::State {
    pid_t pid = -1;
    int input = -1;   // its standard input, ours to write (non-blocking)
    int output = -1;  // its standard output
    int errors = -1;  // its standard error
};

ChildProcess::ChildProcess() : m_state(std::make_unique<State>()) {}

ChildProcess::~ChildProcess() { End(); }

bool ChildProcess::Start(const std::vector<std::string>& arguments, std::string& failure) {
    int in[2];
    int out[2];
    int err[2];
    // Close-on-exec keeps these descriptors out of the child; the dup2 copies made below do not
    // carry the flag. A child that held the write end of its own input would never see that input
    // end.
    if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0 ||
        ::pipe2(err, O_CLOEXEC) != 0) {
        failure = "no pipes for " + arguments[0];
        return false;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, err[1], STDERR_FILENO);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    // None of this program's blocked signals.
    sigset_t none;
    sigemptyset(&none);
    sigset_t defaults;
    sigemptyset(&defaults);
    // An ignored signal stays ignored across exec, and End relies on SIGTERM to end the child.
    sigaddset(&defaults, SIGPIPE);
    sigaddset(&defaults, SIGTERM);
    sigaddset(&defaults, SIGINT);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    // A session of its own: no terminal to ask on, and Ctrl-C at ours is not for it.
    posix_spawnattr_setflags(&attributes,
                             POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSID);
    // argv points into these strings, so they must stay unchanged until the spawn returns.
    std::vector<std::string> copy = arguments;
    std::vector<char*> argv;
    argv.reserve(copy.size() + 1);
    for (std::string& argument : copy) argv.push_back(argument.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    const int spawned = ::posix_spawnp(&pid, argv[0], &actions, &attributes, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    ::close(in[0]);
    ::close(out[1]);
    ::close(err[1]);
    // Stored before the spawn's result is looked at, so that End closes them after a failed start
    // too.
    m_state->input = in[1];
    m_state->output = out[0];
    m_state->errors = err[0];
    // posix_spawnp returns the error number itself instead of setting errno. The pid in the State
    // stays -1, so End signals nobody.
    if (spawned != 0) {
        failure = arguments[0] + " cannot be run: " + std::strerror(spawned);
        return false;
    }
    m_state->pid = pid;
    ::fcntl(m_state->input, F_SETFL, ::fcntl(m_state->input, F_GETFL) | O_NONBLOCK);
    return true;
}

Waitable ChildProcess::WatchOutput() { return Waitable{m_state->output}; }

Waitable ChildProcess::WatchErrors() { return Waitable{m_state->errors}; }

Waitable ChildProcess::WatchInput() { return Waitable{m_state->input, true}; }

long ChildProcess::ReadOutput(char* buffer, std::size_t size) {
    return static_cast<long>(::read(m_state->output, buffer, size));
}

long ChildProcess::ReadErrors(char* buffer, std::size_t size) {
    return static_cast<long>(::read(m_state->errors, buffer, size));
}

long ChildProcess::WriteInput(const char* bytes, std::size_t size) {
    // A child that has gone must not end this program with the write's SIGPIPE (the desktop
    // program leaves SIGPIPE as it is): blocked for the write, and taken if the write raised it.
    sigset_t pipeSignal;
    sigemptyset(&pipeSignal);
    sigaddset(&pipeSignal, SIGPIPE);
    sigset_t before;
    pthread_sigmask(SIG_BLOCK, &pipeSignal, &before);
    const ssize_t wrote = ::write(m_state->input, bytes, size);
    const int error = errno;
    // If SIGPIPE was already blocked on entry, a pending one is left to the caller. Otherwise it
    // is taken here with a zero time-out, since restoring the mask would deliver it.
    if (wrote < 0 && error == EPIPE && !sigismember(&before, SIGPIPE)) {
        const timespec none{0, 0};
        while (sigtimedwait(&pipeSignal, nullptr, &none) < 0 && errno == EINTR) {
        }
    }
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
    errno = error;
    return static_cast<long>(wrote);
}

void ChildProcess::CloseInput() {
    if (m_state->input >= 0) ::close(m_state->input);
    m_state->input = -1;
}

// The check on pid matters: kill with -1 would signal every process this one may signal.
int ChildProcess::End() {
    if (m_state->pid > 0) ::kill(m_state->pid, SIGTERM);
    return WaitForExit();
}

// Closes the output pipes as well, so whatever was not read before this call is lost. A second
// call returns -1, the pid being forgotten once reaped.
int ChildProcess::WaitForExit() {
    CloseInput();
    int status = -1;
    if (m_state->pid > 0) {
        int raw = 0;
        while (::waitpid(m_state->pid, &raw, 0) < 0 && errno == EINTR) {
        }
        // An exit with 3 gives 3; an end by SIGTERM (15) gives 128 + 15 = 143.
        status = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
        m_state->pid = -1;
    }
    if (m_state->output >= 0) ::close(m_state->output);
    if (m_state->errors >= 0) ::close(m_state->errors);
    m_state->output = m_state->errors = -1;
    return status;
}

}  // namespace Platform
