// When the next line may go (delay, prompt, echo; kestrune-term's rules and the terminal
// window's), and the lines of a pasted block or a command file.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "TemporaryFolder.h"
#include "pacing/CommandFile.h"
#include "pacing/LinePacer.h"
#include "pacing/SplitLines.h"

namespace {

using namespace std::chrono_literals;

// With no line sent yet the pacer is ready at once; after one, the next waits the whole delay,
// counted from the time handed to OnLineSent. No prompt is set, so nothing is awaited and the
// 1000ms time-out yields no deadline.
TEST(LinePacerTest, DelayBetweenLines) {
    LinePacer pacer(100ms, std::nullopt, 1000ms);
    const auto start = LinePacer::Clock::now();
    // `start` is taken after the pacer is built, so a ready time equal to the moment of
    // construction passes too.
    EXPECT_LE(*pacer.ReadyAt(), start);
    pacer.OnLineSent(start);
    EXPECT_EQ(*pacer.ReadyAt(), start + 100ms);
    EXPECT_FALSE(pacer.AwaitingPrompt());
    EXPECT_FALSE(pacer.PromptDeadline().has_value());
}

// A prompt may arrive cut at any byte, so the pacer has to carry a partial match from one block to
// the next. The match is exact: "PBX>" followed by "\r\n" lacks the final space, and "PBX"
// followed by "  > " has two spaces too many before the bracket.
TEST(LinePacerTest, PromptFoundInOneBlockOrAcrossBlocks) {
    const struct {
        std::vector<std::string> blocks;
        bool found;
    } cases[] = {
        {{"text\r\nPBX> "}, true},
        {{"PB", "X> "}, true},
        {{"P", "B", "X", ">", " "}, true},
        {{"long text then PB", "X", "> and more"}, true},
        {{"PBX>", "\r\n"}, false},
        {{"PBX", "  > "}, false},
        {{""}, false},
    };
    for (const auto& c : cases) {
        LinePacer pacer(0ms, "PBX> ", 2000ms);
        const auto sent = LinePacer::Clock::now();
        pacer.OnLineSent(sent);
        ASSERT_TRUE(pacer.AwaitingPrompt());
        EXPECT_EQ(*pacer.PromptDeadline(), sent + 2000ms);
        for (const std::string& block : c.blocks) pacer.OnReceived(block);
        EXPECT_EQ(pacer.AwaitingPrompt(), !c.found) << ::testing::PrintToString(c.blocks);
        // ReadyAt holds no value while the prompt is outstanding, so a caller must test it before
        // reading it. Until then PromptDeadline is the time that bounds the wait.
        EXPECT_EQ(pacer.ReadyAt().has_value(), c.found);
    }
}

// Sending a line starts the search afresh, both after a whole prompt and after half of one.
// Otherwise a prompt left from the line before would release the next line too early.
TEST(LinePacerTest, APromptBeforeTheLineDoesNotCount) {
    LinePacer pacer(0ms, "> ", 1000ms);
    pacer.OnReceived("> ");
    pacer.OnLineSent(LinePacer::Clock::now());
    EXPECT_TRUE(pacer.AwaitingPrompt());
    // Half a prompt before the line and half after it must not join: if OnLineSent kept this ">",
    // the " " that follows would complete "> ".
    pacer.OnReceived(">");
    pacer.OnLineSent(LinePacer::Clock::now());
    pacer.OnReceived(" ");
    EXPECT_TRUE(pacer.AwaitingPrompt());
    // The unit's return ends the wait although no prompt has come.
    pacer.OnUnitBack();
    EXPECT_FALSE(pacer.AwaitingPrompt());
}

// The echo is searched for as the prompt is: byte for byte, across blocks, with other text allowed
// before it. Case counts, and a line break inside the echo spoils it, as "statu" then "\r\ns"
// shows.
TEST(LinePacerTest, EchoOfTheLineInOneBlockOrAcrossBlocks) {
    const struct {
        std::string line;
        std::vector<std::string> blocks;
        bool found;
    } cases[] = {
        {"status", {"status\r\n"}, true},
        {"status", {"sta", "tus"}, true},
        {"status", {"s", "t", "a", "t", "u", "s"}, true},
        {"status", {"\r\nPBX> stat", "us\r\nAll lines idle"}, true},
        {"status", {"statu", "\r\ns"}, false},
        {"status", {"STATUS"}, false},
        {"status", {}, false},
        {"", {"\r\n"}, true},  // an empty line's echo is whatever comes first
        {"", {}, false},
        {"a\xe9z", {"a\xe9", "z"}, true},
    };
    for (const auto& c : cases) {
        // The rule sets no prompt, so the echo alone decides when the wait is over.
        LinePacer pacer(PacingRule{0ms, std::nullopt, true, 3000ms});
        const auto sent = LinePacer::Clock::now();
        pacer.OnLineSent(sent, c.line);
        ASSERT_TRUE(pacer.AwaitingEcho());
        EXPECT_EQ(*pacer.PromptDeadline(), sent + 3000ms);
        for (const std::string& block : c.blocks) pacer.OnReceived(block);
        // AwaitingPrompt also stays true while only an echo is owed, and PromptDeadline covers
        // that wait as well. Callers can therefore use this one pair for both kinds of reply.
        EXPECT_EQ(pacer.AwaitingPrompt(), !c.found) << c.line << ::testing::PrintToString(c.blocks);
    }
}

// With both an echo and a prompt asked for, the echo must come first and the prompt after it. The
// "list> " received before the line holds both texts, yet satisfies neither.
TEST(LinePacerTest, EchoBeforeTheLineDoesNotCountAndDelayFollowsTheReply) {
    LinePacer pacer(PacingRule{50ms, std::string("> "), true, 1000ms});
    pacer.OnReceived("list> ");
    const auto sent = LinePacer::Clock::now();
    pacer.OnLineSent(sent, "list");
    EXPECT_TRUE(pacer.AwaitingEcho()) << "bytes from before the line counted";
    pacer.OnReceived("list\r\n");
    EXPECT_TRUE(pacer.AwaitingPrompt()) << "the prompt is still owed";
    EXPECT_FALSE(pacer.AwaitingEcho());
    pacer.OnReceived("100 lines\r\n> ");
    ASSERT_TRUE(pacer.ReadyAt().has_value());
    // The delay is counted from the sending, not from the reply: a reply that takes longer than
    // 50ms leaves a ready time already in the past, so the next line may go at once.
    EXPECT_EQ(*pacer.ReadyAt(), sent + 50ms);
}

// CR LF is one break, while a lone CR or a lone LF is one each. A break ends a line rather than
// separating two, so "a\n\nb\n" gives "a", "" and "b" with no empty line after the last break.
// Bytes above 127 pass through unchanged.
TEST(SplitLinesTest, EveryKindOfLineEnd) {
    const struct {
        std::string text;
        std::vector<std::string> lines;
    } cases[] = {
        {"line one\r\nline two\nline three\r", {"line one", "line two", "line three"}},
        {"a\nb", {"a", "b"}},
        {"a\n\nb\n", {"a", "", "b"}},
        {"a\r\rb", {"a", "", "b"}},
        {"a\n\r", {"a", ""}},  // LF then a lone CR: two breaks
        {"\r\n", {""}},
        {"\n\n", {"", ""}},
        {"one line", {"one line"}},
        {"", {}},
        {"caf\xe9\r\n\xff", {"caf\xe9", "\xff"}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SplitLines(c.text), c.lines) << ::testing::PrintToString(c.text);
        EXPECT_EQ(HasLineBreak(c.text), c.text.find_first_of("\r\n") != std::string::npos);
    }
}

// The process id in the folder's name keeps test programs running side by side apart. Tests within
// one process share the path, so TearDown must remove it for the next to start with an empty
// folder.
class CommandFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_folder = std::filesystem::temp_directory_path() /
                   ("kestrune-command-file-" + std::to_string(::getpid()));
        std::filesystem::create_directories(m_folder);
    }
    void TearDown() override { std::filesystem::remove_all(m_folder); }
    std::string Write(const std::string& name, const std::string& bytes) {
        const std::filesystem::path path = m_folder / name;
        // Binary mode keeps line ends and zero bytes as given on every platform. The unnamed
        // stream closes at the end of this statement, so the bytes are in the file before the path
        // is returned.
        std::ofstream(path, std::ios::binary) << bytes;
        return path.string();
    }
    std::filesystem::path m_folder;
};

TEST_F(CommandFileTest, TextIsTakenBinaryHugeEmptyAndMissingAreRefused) {
    // Two bytes short of the limit: adding "\r\n" makes a file of exactly the limit, which is
    // taken, and the further "x" makes it one byte too large.
    const std::string limit(kCommandFileLimit - 2, 'x');
    // The zero-byte case passes its length, 12 (6 + 1 + 4 + 1), because a string built from the
    // bare literal would end at the zero byte.
    const struct {
        std::string bytes;
        std::vector<std::string> lines;  // empty: refused
        std::string reason;
    } cases[] = {
        {"status\r\nlist\r\n\r\ntime", {"status", "list", "", "time"}, ""},
        {"one\n", {"one"}, ""},
        {limit + "\r\n", {limit}, ""},
        {limit + "\r\nx", {}, "larger than 1 MB"},
        {std::string("status\0list\n", 12), {}, "zero byte"},
        {"", {}, "empty"},
    };
    int n = 0;
    for (const auto& c : cases) {
        std::vector<std::string> lines;
        std::string reason;
        const std::string path = Write("case" + std::to_string(n++), c.bytes);
        EXPECT_EQ(ReadCommandFile(path, lines, reason), !c.lines.empty()) << reason;
        EXPECT_EQ(lines, c.lines);
        EXPECT_NE(reason.find(c.reason), std::string::npos) << reason;
    }
    std::vector<std::string> lines;
    std::string reason;
    EXPECT_FALSE(ReadCommandFile((m_folder / "missing").string(), lines, reason));
    EXPECT_FALSE(reason.empty());
    EXPECT_FALSE(ReadCommandFile(m_folder.string(), lines, reason));
    EXPECT_EQ(reason, "it is not a regular file");
    // Nobody writes to it: reading it as a file would wait for ever.
    if (kHaveFifos) {
        const std::string pipe = (m_folder / "pipe").string();
        ASSERT_TRUE(MakeFifo(pipe));
        EXPECT_FALSE(ReadCommandFile(pipe, lines, reason));
        EXPECT_EQ(reason, "it is not a regular file");
    }
}

}  // namespace
