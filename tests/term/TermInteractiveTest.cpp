// kestrune-term typed at: the program on a pseudo-terminal, on a demo unit.
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

#include "PollUntil.h"

namespace {

// Reads from the terminal until `text` has appeared (generous limit); false if it does not.
bool ReadUntil(int terminal, const std::string& text, std::string& seen) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    char buffer[4096];
    while (seen.find(text) == std::string::npos) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        pollfd fd{terminal, POLLIN, 0};
        if (::poll(&fd, 1, 1000) <= 0) continue;
        const ssize_t count = ::read(terminal, buffer, sizeof buffer);
        if (count <= 0) return false;
        seen.append(buffer, static_cast<std::size_t>(count));
    }
    return true;
}

TEST(TermInteractiveTest, TypedLinesGoToTheUnitAndCtrlBracketThenQQuits) {
    int terminal = -1;
    const pid_t child = ::forkpty(&terminal, nullptr, nullptr, nullptr);
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::execl(KESTRUNE_TERM_PATH, KESTRUNE_TERM_PATH, "--simulate=1", nullptr);
        ::_exit(127);
    }
    std::string seen;
    EXPECT_TRUE(ReadUntil(terminal, "Ctrl-] then q quits", seen)) << seen;
    EXPECT_TRUE(ReadUntil(terminal, "PBX> ", seen)) << seen;

    // A line edited with the terminal's own erase key, then Ctrl-] and another key: the line
    // goes on.
    const std::string typed =
        "echo ab\x7f"
        "c\n";
    ASSERT_EQ(::write(terminal, typed.data(), typed.size()), static_cast<ssize_t>(typed.size()));
    // The unit ends lines with CR LF, which the terminal shows as CR CR LF.
    EXPECT_TRUE(ReadUntil(terminal, "\nac\r", seen)) << seen;
    ASSERT_EQ(::write(terminal, "ec\x1d", 3), 3);
    ASSERT_EQ(::write(terminal, "ho x\n", 5), 5);
    EXPECT_TRUE(ReadUntil(terminal, "\nx\r", seen)) << seen;

    ASSERT_EQ(::write(terminal, "\x1d", 1), 1);
    ASSERT_EQ(::write(terminal, "q", 1), 1);
    // The end of the run shows as the end of the terminal's output.
    std::string rest;
    EXPECT_FALSE(ReadUntil(terminal, "\x04never", rest));
    int status = 0;
    const bool ended = WaitUntil([&] { return ::waitpid(child, &status, WNOHANG) == child; },
                                 std::chrono::seconds(60));
    if (!ended) {
        ::kill(child, SIGKILL);
        ::waitpid(child, &status, 0);
        ADD_FAILURE() << "Ctrl-] then q did not end the run";
    }
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    ::close(terminal);
}

}  // namespace
