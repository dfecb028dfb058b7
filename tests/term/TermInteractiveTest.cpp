// kestrune-term typed at: the program on a pseudo-terminal, on a demo unit.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "TypedRun.h"

namespace {

// Runs the program through TypedRun and checks both what its screen shows and how it ends. A test
// waits for a known piece of output before it types, then reads the screen as rows and compares
// them with the rows it wants. Wrapped builds expected rows, HoldsInOrder looks for them, and
// Shown prints the screen when a check fails. A run ends by Ctrl-] then q, or by the signal or key
// under test, and Wait gives its exit status.
constexpr int kColumns = TypedRun::kColumns;
constexpr const char* kConnected = "Ctrl-] then q quits";

// `text` cut into rows of the terminal's width.
std::vector<std::string> Wrapped(const std::string& text) {
    std::vector<std::string> rows;
    for (std::size_t at = 0; at < text.size(); at += kColumns)
        rows.push_back(text.substr(at, kColumns));
    return rows;
}

// The wanted rows must stand next to each other, not merely in this order: a stray row between two
// of them makes the search fail. Rows above and below the block do not matter.
bool HoldsInOrder(const std::vector<std::string>& rows, const std::vector<std::string>& wanted) {
    return std::search(rows.begin(), rows.end(), wanted.begin(), wanted.end()) != rows.end();
}

std::string Shown(const std::vector<std::string>& rows) {
    std::string text;
    for (const std::string& row : rows) text += "|" + row + "|\n";
    return text;
}

// Editing has to be settled before the unit gets the line: "echo two words" loses its last word to
// \x17 and gains "lines", so the unit echoes and answers "two lines". The keys of a case arrive in
// several writes, so edits also reach across them.
TEST(TermInteractiveTest, EachTypedLineShowsOnceAsTheUnitEchoesIt) {
    // The prompt, "echo " and these letters make 5 + 5 + 70 = 80 characters. The two z's of the
    // last case take the line to 82 before they are erased again.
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
        // HoldsInOrder would still pass if a drawn copy of the typed line had been left above the
        // unit's echo; the count rules that out.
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
    // The half line has to be on the screen first. Otherwise the status line could come before it,
    // and the next wait would prove nothing about drawing it again.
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
    // The finished "echo half" contains "echo hal" too and accounts for the one match. A half line
    // left above the status line would make it two.
    EXPECT_EQ(std::count_if(
                  rows.begin(), rows.end(),
                  [](const std::string& row) { return row.find("echo hal") != std::string::npos; }),
              1)
        << Shown(rows);
    ASSERT_TRUE(run.Type("\x1dq"));
    EXPECT_TRUE(run.Wait().has_value());
}

// The unit goes away right after its prompt: the message starts a line of its own, and the
// prompt stays as the unit left it.
TEST(TermInteractiveTest, AMessageStartsOnALineOfItsOwn) {
    TypedRun run({"--simulate=1"}, FreshSettings());
    ASSERT_TRUE(run.Started());
    ASSERT_TRUE(run.ReadUntil("PBX> ")) << run.Seen();
    ASSERT_TRUE(run.Type("restart\n"));
    ASSERT_TRUE(run.ReadUntil("went away; waiting for it to come back")) << run.Seen();
    ASSERT_TRUE(run.ReadUntil("is back")) << run.Seen();
    const std::vector<std::string> rows = run.Screen();
    const auto away = std::find_if(rows.begin(), rows.end(), [](const std::string& row) {
        return row.find("went away") != std::string::npos ||
               row.find("kestrune-term: unit") != std::string::npos;
    });
    ASSERT_NE(away, rows.end()) << Shown(rows);
    // rfind with position 0 can match only at the start of the row, so a message glued to the
    // prompt fails here.
    EXPECT_EQ(away->rfind("kestrune-term: unit \"Demo PBX 1\"", 0), 0u) << Shown(rows);
    ASSERT_NE(away, rows.begin());
    EXPECT_EQ(*(away - 1), "PBX>") << Shown(rows);
    for (const std::string& row : rows) {
        EXPECT_EQ(row.find("PBX> kestrune-term"), std::string::npos) << Shown(rows);
    }
    ASSERT_TRUE(run.Type("\x1dq"));
    EXPECT_TRUE(run.Wait().has_value());
}

// With --local-echo the program's own copy of the line stays, so the line shows twice: after the
// prompt, and as the unit's echo on a row of its own. The erased b is in neither.
TEST(TermInteractiveTest, LocalEchoKeepsTheTypedLine) {
    TypedRun run({"--simulate=1", "--local-echo"}, FreshSettings());
    ASSERT_TRUE(run.Started());
    ASSERT_TRUE(run.ReadUntil("PBX> ")) << run.Seen();
    // The write ends after \x7f because a c directly behind it in the literal would be read as
    // another hex digit of the escape.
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
        // Without this, a program that never touched the settings would pass the comparison at the
        // end.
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
        // A signal case must still end in a normal exit, with 128 plus the signal's number, such
        // as 128 + 15 = 143 for SIGTERM. A program killed by the signal fails here, and
        // WEXITSTATUS means nothing for it.
        EXPECT_TRUE(WIFEXITED(*status));
        EXPECT_EQ(WEXITSTATUS(*status), c.status);
        termios after{};
        ASSERT_EQ(::tcgetattr(run.Terminal(), &after), 0);
        EXPECT_TRUE(SameSettings(after, before));
    }
}

TEST(TermInteractiveTest, TypedLinesGoToTheUnitAndCtrlBracketThenQQuits) {
    TypedRun run({"--simulate=1"}, FreshSettings());
    ASSERT_TRUE(run.Started());
    EXPECT_TRUE(run.ReadUntil(kConnected)) << run.Seen();
    EXPECT_TRUE(run.ReadUntil("PBX> ")) << run.Seen();

    // A line edited with the terminal's own erase key, then Ctrl-] and another key: the line
    // goes on.
    ASSERT_TRUE(
        run.Type("echo ab\x7f"
                 "c\n"));
    // The unit ends lines with CR LF, which the terminal shows as CR CR LF.
    EXPECT_TRUE(run.ReadUntil("\nac\r")) << run.Seen();
    // Ctrl-] ends one write and the h starts the next, so the program has to remember the key
    // between reads. The pieces join to "echo x", which the unit answers with x.
    ASSERT_TRUE(run.Type("ec\x1d"));
    ASSERT_TRUE(run.Type("ho x\n"));
    EXPECT_TRUE(run.ReadUntil("\nx\r")) << run.Seen();

    ASSERT_TRUE(run.Type("\x1d"));
    ASSERT_TRUE(run.Type("q"));
    // The end of the run shows as the end of the terminal's output.
    EXPECT_FALSE(run.ReadUntil("\x04never"));
    const std::optional<int> status = run.Wait();
    ASSERT_TRUE(status.has_value()) << "Ctrl-] then q did not end the run";
    EXPECT_TRUE(WIFEXITED(*status));
    EXPECT_EQ(WEXITSTATUS(*status), 0);
}

}  // namespace
