// kestrune-term typed at: the program on a pseudo-terminal, on a demo unit.
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "PollUntil.h"
#include "TerminalScreen.h"

namespace {

constexpr int kColumns = 40;
constexpr const char* kConnected = "Ctrl-] then q quits";

// A fresh pseudo-terminal's settings, as a shell would leave them.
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

// kestrune-term on a pseudo-terminal kColumns wide, started with `settings`.
class TypedRun {
public:
    TypedRun(const std::vector<std::string>& arguments, const termios& settings) {
        winsize size{};
        size.ws_row = 24;
        size.ws_col = kColumns;
        termios start = settings;
        m_child = ::forkpty(&m_terminal, nullptr, &start, &size);
        if (m_child == 0) {
            std::vector<char*> argv{const_cast<char*>(KESTRUNE_TERM_PATH)};
            for (const std::string& argument : arguments) {
                argv.push_back(const_cast<char*>(argument.c_str()));
            }
            argv.push_back(nullptr);
            ::execv(KESTRUNE_TERM_PATH, argv.data());
            ::_exit(127);
        }
    }
    ~TypedRun() {
        if (m_child > 0 && !m_status) {
            ::kill(m_child, SIGKILL);
            ::waitpid(m_child, nullptr, 0);
        }
        if (m_terminal >= 0) ::close(m_terminal);
    }
    TypedRun(const TypedRun&) = delete;
    TypedRun& operator=(const TypedRun&) = delete;

    bool Started() const { return m_child > 0; }
    int Terminal() const { return m_terminal; }
    const std::string& Seen() const { return m_seen; }

    bool Signal(int number) const { return ::kill(m_child, number) == 0; }

    bool Type(const std::string& keys) {
        return ::write(m_terminal, keys.data(), keys.size()) == static_cast<ssize_t>(keys.size());
    }

    // Reads the terminal until `text` has appeared (generous limit); false if it does not.
    bool ReadUntil(const std::string& text) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        char buffer[4096];
        while (m_seen.find(text) == std::string::npos) {
            if (std::chrono::steady_clock::now() >= deadline) return false;
            pollfd fd{m_terminal, POLLIN, 0};
            if (::poll(&fd, 1, 1000) <= 0) continue;
            const ssize_t count = ::read(m_terminal, buffer, sizeof buffer);
            if (count <= 0) return false;
            m_seen.append(buffer, static_cast<std::size_t>(count));
        }
        return true;
    }

    // The raw wait status once the program has ended; nullopt if it does not end.
    std::optional<int> Wait() {
        int status = 0;
        if (WaitUntil([&] { return ::waitpid(m_child, &status, WNOHANG) == m_child; },
                      std::chrono::seconds(60))) {
            m_status = status;
        }
        return m_status;
    }

    // What the terminal shows: everything read so far.
    std::vector<std::string> Screen() const {
        TerminalScreen screen(kColumns);
        screen.Write(m_seen);
        return screen.Rows();
    }

private:
    pid_t m_child = -1;
    int m_terminal = -1;
    std::string m_seen;
    std::optional<int> m_status;
};

// `text` cut into rows of the terminal's width.
std::vector<std::string> Wrapped(const std::string& text) {
    std::vector<std::string> rows;
    for (std::size_t at = 0; at < text.size(); at += kColumns)
        rows.push_back(text.substr(at, kColumns));
    return rows;
}

bool HoldsInOrder(const std::vector<std::string>& rows, const std::vector<std::string>& wanted) {
    return std::search(rows.begin(), rows.end(), wanted.begin(), wanted.end()) != rows.end();
}

std::string Shown(const std::vector<std::string>& rows) {
    std::string text;
    for (const std::string& row : rows) text += "|" + row + "|\n";
    return text;
}

TEST(TermInteractiveTest, EachTypedLineShowsOnceAsTheUnitEchoesIt) {
    const std::string longText(70, 'x');
    const struct {
        const char* what;
        std::vector<std::string> keys;  // each written on its own
        std::string line;               // as the unit receives and echoes it
        std::string answer;
    } cases[] = {
        {"erase", {"echo ab\x7f", "c\n"}, "echo ac", "ac"},
        {"kill and word erase",
         {"echo zz\x15", "echo two words\x17", "lines\n"},
         "echo two lines",
         "two lines"},
        {"Ctrl-] then a key", {"echo \x1d", "y\n"}, "echo y", "y"},
        {"wrapped", {"echo " + longText + "\n"}, "echo " + longText, longText},
        {"wrapped then erased",
         {"echo " + longText + "zz\x7f\x7f", "\n"},
         "echo " + longText,
         longText},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TypedRun run({"--simulate=1"}, FreshSettings());
        ASSERT_TRUE(run.Started());
        ASSERT_TRUE(run.ReadUntil(kConnected)) << run.Seen();
        ASSERT_TRUE(run.ReadUntil("PBX> ")) << run.Seen();
        for (const std::string& keys : c.keys) ASSERT_TRUE(run.Type(keys));
        // The answer, and the prompt after it.
        ASSERT_TRUE(run.ReadUntil("\n" + c.answer + "\r\r\nPBX> ")) << run.Seen();

        const std::vector<std::string> rows = run.Screen();
        std::vector<std::string> wanted = Wrapped("PBX> " + c.line);
        for (const std::string& row : Wrapped(c.answer)) wanted.push_back(row);
        wanted.push_back("PBX>");
        EXPECT_TRUE(HoldsInOrder(rows, wanted)) << Shown(rows);
        EXPECT_EQ(std::count(rows.begin(), rows.end(), wanted.front()), 1) << Shown(rows);
        ASSERT_TRUE(run.Type("\x1dq"));
        EXPECT_TRUE(run.Wait().has_value());
    }
}

// The demo unit shows a status line every 20 s: it comes while a line is half typed.
TEST(TermInteractiveTest, OutputWhileTypingLeavesTheTypedLineWholeBelowIt) {
    TypedRun run({"--simulate=1"}, FreshSettings());
    ASSERT_TRUE(run.Started());
    ASSERT_TRUE(run.ReadUntil("PBX> ")) << run.Seen();
    ASSERT_TRUE(run.Type("echo hal"));
    ASSERT_TRUE(run.ReadUntil("echo hal")) << run.Seen();
    ASSERT_TRUE(run.ReadUntil(" calls active, trunk 2 idle ***\r\r\nPBX> echo hal")) << run.Seen();
    ASSERT_TRUE(run.Type("f\n"));
    ASSERT_TRUE(run.ReadUntil("\nhalf\r\r\nPBX> ")) << run.Seen();
    const std::vector<std::string> rows = run.Screen();
    const auto status = std::find_if(rows.begin(), rows.end(), [](const std::string& row) {
        return row.find("idle ***") != std::string::npos;
    });
    ASSERT_NE(status, rows.end()) << Shown(rows);
    EXPECT_EQ(std::vector<std::string>(status + 1, rows.end()),
              (std::vector<std::string>{"PBX> echo half", "half", "PBX>"}))
        << Shown(rows);
    EXPECT_EQ(std::count_if(
                  rows.begin(), rows.end(),
                  [](const std::string& row) { return row.find("echo hal") != std::string::npos; }),
              1)
        << Shown(rows);
    ASSERT_TRUE(run.Type("\x1dq"));
    EXPECT_TRUE(run.Wait().has_value());
}

TEST(TermInteractiveTest, LocalEchoKeepsTheTypedLine) {
    TypedRun run({"--simulate=1", "--local-echo"}, FreshSettings());
    ASSERT_TRUE(run.Started());
    ASSERT_TRUE(run.ReadUntil("PBX> ")) << run.Seen();
    ASSERT_TRUE(run.Type("echo ab\x7f"));
    ASSERT_TRUE(run.Type("c\n"));
    ASSERT_TRUE(run.ReadUntil("\nac\r\r\nPBX> ")) << run.Seen();
    const std::vector<std::string> rows = run.Screen();
    EXPECT_TRUE(HoldsInOrder(rows, {"PBX> echo ac", "echo ac", "ac", "PBX>"})) << Shown(rows);
    ASSERT_TRUE(run.Type("\x1dq"));
    EXPECT_TRUE(run.Wait().has_value());
}

TEST(TermInteractiveTest, TheTerminalsSettingsComeBackOnEveryWayOut) {
    const struct {
        const char* what;
        int signal;        // sent to the program; 0: none
        const char* keys;  // typed; nullptr: none
        int status;
    } cases[] = {
        {"SIGTERM", SIGTERM, nullptr, 128 + SIGTERM},
        {"SIGINT", SIGINT, nullptr, 128 + SIGINT},
        {"Ctrl-C", 0, "\x03", 128 + SIGINT},
        {"Ctrl-] then q", 0, "ech\x1dq", 0},
        {"Ctrl-D", 0, "\x04", 0},
    };
    const termios before = FreshSettings();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TypedRun run({"--simulate=1"}, before);
        ASSERT_TRUE(run.Started());
        ASSERT_TRUE(run.ReadUntil(kConnected)) << run.Seen();
        termios during{};
        ASSERT_EQ(::tcgetattr(run.Terminal(), &during), 0);
        EXPECT_FALSE(SameSettings(during, before));
        EXPECT_EQ(during.c_lflag & ECHO, 0u);
        if (c.signal != 0) {
            ASSERT_TRUE(run.Signal(c.signal));
        }
        if (c.keys != nullptr) {
            ASSERT_TRUE(run.Type(c.keys));
        }
        const std::optional<int> status = run.Wait();
        ASSERT_TRUE(status.has_value()) << run.Seen();
        EXPECT_TRUE(WIFEXITED(*status));
        EXPECT_EQ(WEXITSTATUS(*status), c.status);
        termios after{};
        ASSERT_EQ(::tcgetattr(run.Terminal(), &after), 0);
        EXPECT_TRUE(SameSettings(after, before));
    }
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
    const auto readUntil = [&](const std::string& text, std::string& into) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        char buffer[4096];
        while (into.find(text) == std::string::npos) {
            if (std::chrono::steady_clock::now() >= deadline) return false;
            pollfd fd{terminal, POLLIN, 0};
            if (::poll(&fd, 1, 1000) <= 0) continue;
            const ssize_t count = ::read(terminal, buffer, sizeof buffer);
            if (count <= 0) return false;
            into.append(buffer, static_cast<std::size_t>(count));
        }
        return true;
    };
    EXPECT_TRUE(readUntil(kConnected, seen)) << seen;
    EXPECT_TRUE(readUntil("PBX> ", seen)) << seen;

    // A line edited with the terminal's own erase key, then Ctrl-] and another key: the line
    // goes on.
    const std::string typed =
        "echo ab\x7f"
        "c\n";
    ASSERT_EQ(::write(terminal, typed.data(), typed.size()), static_cast<ssize_t>(typed.size()));
    // The unit ends lines with CR LF, which the terminal shows as CR CR LF.
    EXPECT_TRUE(readUntil("\nac\r", seen)) << seen;
    ASSERT_EQ(::write(terminal, "ec\x1d", 3), 3);
    ASSERT_EQ(::write(terminal, "ho x\n", 5), 5);
    EXPECT_TRUE(readUntil("\nx\r", seen)) << seen;

    ASSERT_EQ(::write(terminal, "\x1d", 1), 1);
    ASSERT_EQ(::write(terminal, "q", 1), 1);
    // The end of the run shows as the end of the terminal's output.
    std::string rest;
    EXPECT_FALSE(readUntil("\x04never", rest));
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
