/*
 * Forks the program under test onto a new pseudo-terminal and collects what it writes in one
 * growing buffer. ReadUntil is the only method that adds to the buffer; Screen replays it from the
 * first byte, so it shows nothing that ReadUntil has not read yet. Wait stores the exit status,
 * which tells the destructor that the child is already reaped and its pid must not be signalled
 * again.
 */
#include "TypedRun.h"

#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>

#include "PollUntil.h"
#include "TerminalScreen.h"

termios FreshSettings() {
    int master = -1;
    int slave = -1;
    termios settings{};
    if (::openpty(&master, &slave, nullptr, nullptr, nullptr) == 0) {
        ::tcgetattr(slave, &settings);
        ::close(slave);
        ::close(master);
    }
    return settings;
}

bool SameSettings(const termios& a, const termios& b) {
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
           a.c_lflag == b.c_lflag && std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}

TypedRun::TypedRun(const std::vector<std::string>& arguments, const termios& settings) {
    const char* underTest = std::getenv("KESTRUNE_TERM_UNDER_TEST");
    std::string program = underTest != nullptr ? underTest : KESTRUNE_TERM_PATH;
    std::vector<std::string> words{program};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    // The pointers lead into `words`, which must stay unchanged until execv has run.
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);

    winsize size{};
    size.ws_row = 24;
    size.ws_col = kColumns;
    termios start = settings;
    m_child = ::forkpty(&m_terminal, nullptr, &start, &size);
    // The child's branch: it returns only if execv fails, and _exit then leaves without running
    // the exit handlers copied from the test.
    if (m_child == 0) {
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
}

TypedRun::~TypedRun() {
    if (m_child > 0 && !m_status) {
        ::kill(m_child, SIGKILL);
        ::waitpid(m_child, nullptr, 0);
    }
    if (m_terminal >= 0) ::close(m_terminal);
}

bool TypedRun::Signal(int number) const { return ::kill(m_child, number) == 0; }

bool TypedRun::Type(const std::string& keys) const {
    return ::write(m_terminal, keys.data(), keys.size()) == static_cast<ssize_t>(keys.size());
}

bool TypedRun::ReadUntil(const std::string& text) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    char buffer[4096];
    // Searches everything read since the start, so text that appeared earlier succeeds without
    // another read.
    while (m_seen.find(text) == std::string::npos) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        pollfd fd{m_terminal, POLLIN, 0};
        // Waking after a second without output lets the loop check its deadline.
        if (::poll(&fd, 1, 1000) <= 0) continue;
        const ssize_t count = ::read(m_terminal, buffer, sizeof buffer);
        if (count <= 0) return false;
        m_seen.append(buffer, static_cast<std::size_t>(count));
    }
    return true;
}

std::optional<int> TypedRun::Wait() {
    int status = 0;
    // WNOHANG returns 0 while the child still runs, so the limit holds.
    if (PollUntil([&] { return ::waitpid(m_child, &status, WNOHANG) == m_child; },
                  std::chrono::seconds(60))) {
        m_status = status;
    }
    return m_status;
}

std::vector<std::string> TypedRun::Screen() const {
    TerminalScreen screen(kColumns);
    screen.Write(m_seen);
    return screen.Rows();
}
