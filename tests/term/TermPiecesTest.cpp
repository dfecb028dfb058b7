// The pieces of kestrune-term on their own: command line, unit choice, input lines, the
// capture file and the keyboard's escape (its pacing is tested with the pacing library).
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "term/CaptureWriter.h"
#include "term/InputLines.h"
#include "term/KeyboardInput.h"
#include "term/TermOptions.h"
#include "term/UnitChoice.h"

namespace {

using namespace std::chrono_literals;

TEST(TermOptionsTest, ValuesAndDefaults) {
    const TermOptions defaults = ParseTermOptions({}).options;
    EXPECT_EQ(defaults.wait, 10s);
    EXPECT_EQ(defaults.idle, 500ms);
    EXPECT_EQ(defaults.lineDelay, 0ms);
    EXPECT_TRUE(defaults.follow);
    EXPECT_FALSE(defaults.list);
    EXPECT_FALSE(defaults.prompt.has_value());

    const TermOptionsResult parsed = ParseTermOptions(
        {"--simulate", "--wait=3", "--line-delay=20", "--prompt=> ", "--timeout=7", "--idle=0",
         "--capture=out.txt", "--force", "--no-follow", "--list", "Office 3"});
    ASSERT_EQ(parsed.error, "");
    const TermOptions& o = parsed.options;
    EXPECT_EQ(o.simulatedUnits, kTermDefaultSimulatedUnits);
    EXPECT_EQ(o.wait, 3s);
    EXPECT_EQ(o.lineDelay, 20ms);
    EXPECT_EQ(o.prompt, "> ");
    EXPECT_EQ(o.timeout, 7s);
    EXPECT_EQ(o.idle, 0ms);
    EXPECT_EQ(o.captureFile, "out.txt");
    EXPECT_TRUE(o.force);
    EXPECT_FALSE(o.follow);
    EXPECT_TRUE(o.list);
    EXPECT_EQ(o.unitName, "Office 3");
    EXPECT_EQ(ParseTermOptions({"--simulate=16"}).options.simulatedUnits, 16);
}

TEST(TermOptionsTest, Errors) {
    const struct {
        std::vector<std::string> arguments;
        const char* error;
    } cases[] = {
        {{"--simulate=0"}, "--simulate takes"}, {{"--simulate=x"}, "--simulate takes"},
        {{"--wait"}, "--wait takes"},           {{"--wait=-1"}, "--wait takes"},
        {{"--wait=1.5"}, "--wait takes"},       {{"--idle=99999999999"}, "--idle takes"},
        {{"--prompt="}, "--prompt takes"},      {{"--capture"}, "--capture takes"},
        {{"-x"}, "unknown option: -x"},         {{"a", "b"}, "only one unit name"},
        {{""}, "the unit name is empty"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments.front());
        EXPECT_NE(ParseTermOptions(c.arguments).error.find(c.error), std::string::npos)
            << ParseTermOptions(c.arguments).error;
    }
}

TEST(UnitChoiceTest, NamedOrOnlyUnit) {
    const std::vector<AttachedUnit> none;
    const std::vector<AttachedUnit> one = {{7, "A"}};
    const std::vector<AttachedUnit> two = {{7, "A"}, {9, "B"}};
    using Outcome = UnitChoice::Outcome;
    const struct {
        const std::vector<AttachedUnit>* attached;
        std::string wanted;
        Outcome outcome;
        SystemId id;
    } cases[] = {
        {&none, "", Outcome::NoneYet, 0}, {&none, "A", Outcome::NoneYet, 0},
        {&one, "", Outcome::Chosen, 7},   {&one, "B", Outcome::NoneYet, 0},
        {&two, "", Outcome::Several, 0},  {&two, "B", Outcome::Chosen, 9},
        {&two, "b", Outcome::NoneYet, 0},
    };
    for (const auto& c : cases) {
        const UnitChoice choice = ChooseUnit(*c.attached, c.wanted);
        EXPECT_EQ(choice.outcome, c.outcome) << c.wanted << " of " << c.attached->size();
        if (c.outcome == Outcome::Chosen) {
            EXPECT_EQ(choice.id, c.id);
        }
    }
    EXPECT_NE(ChooseUnit(two, "").message.find("\"A\", \"B\""), std::string::npos);
    EXPECT_NE(NoUnitMessage(two, "C").find("attached: \"A\", \"B\""), std::string::npos);
    EXPECT_NE(NoUnitMessage(none, "").find("no unit is attached"), std::string::npos);
}

TEST(InputLinesTest, EachLineEndsWithOneCarriageReturn) {
    const struct {
        std::vector<std::string> pieces;
        std::vector<std::string> lines;
    } cases[] = {
        {{"a\nb\r\n"}, {"a\r", "b\r"}},
        {{"ab", "c\r", "\nd"}, {"abc\r", "d\r"}},
        {{"\n\r\n"}, {"\r", "\r"}},
        {{"x\ry\n"}, {"x\ry\r"}},
        {{std::string("z\0\t\n", 4)}, {std::string("z\0\t\r", 4)}},
        {{"last\r"}, {"last\r"}},
        {{""}, {}},
    };
    for (const auto& c : cases) {
        InputLines lines;
        for (const std::string& piece : c.pieces) lines.Feed(piece);
        lines.Finish();
        std::vector<std::string> got;
        for (; !lines.Empty(); lines.PopFront()) got.push_back(lines.Front());
        EXPECT_EQ(got, c.lines);
    }
}

TEST(EscapeKeysTest, CtrlBracketThenQQuits) {
    const struct {
        std::vector<std::string> reads;
        bool quits;
        std::vector<std::string> lines;
        std::vector<bool> modes;
    } cases[] = {
        {{"ls\n"}, false, {"ls\r"}, {}},
        {{"\x1d", "q"}, true, {}, {true, false}},
        {{"ab\x1d", "Q"}, true, {}, {true, false}},
        {{"ab\x1d", "c", "d\n"}, false, {"abcd\r"}, {true, false}},
        {{"\x1d", "\n"}, false, {"\r"}, {true, false}},
        {{"\x1d", "\x1d", "q"}, true, {}, {true, false, true, false}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.reads));
        std::vector<bool> modes;
        EscapeKeys keys([&modes](bool singleKey) { modes.push_back(singleKey); });
        InputLines lines;
        bool quit = false;
        for (const std::string& read : c.reads) quit = quit || keys.Feed(read, lines);
        std::vector<std::string> got;
        for (; !lines.Empty(); lines.PopFront()) got.push_back(lines.Front());
        EXPECT_EQ(quit, c.quits);
        EXPECT_EQ(got, c.lines);
        EXPECT_EQ(modes, c.modes);
    }
}

TEST(CaptureWriterTest, LineFeedsBecomeCrLfAndOtherBytesStay) {
    const auto path =
        std::filesystem::temp_directory_path() / ("capture-writer-" + std::to_string(::getpid()));
    std::filesystem::remove(path);
    CaptureWriter writer;
    std::string error;
    ASSERT_TRUE(writer.Open(path.string(), false, error)) << error;
    ASSERT_TRUE(writer.Write("a\nb\r\n", error));
    ASSERT_TRUE(writer.Write(std::string("\0\n\n", 3), error));
    ASSERT_TRUE(writer.Write("", error));
    ASSERT_TRUE(writer.Close(error));
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    EXPECT_EQ(text.str(), std::string("a\r\nb\r\r\n\0\r\n\r\n", 12));

    CaptureWriter again;
    EXPECT_FALSE(again.Open(path.string(), false, error));
    EXPECT_NE(error.find("exists"), std::string::npos);
    std::filesystem::remove(path);
}

}  // namespace
