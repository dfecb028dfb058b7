// A run's command file: which lines are sent, which checks and time-outs belong to them, and
// the files that are refused, with the line that is wrong.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runs/RunScript.h"

namespace {

using namespace std::chrono_literals;

TEST(RunScriptTest, ChecksAndTimeOutsBelongToTheCommandBeforeThem) {
    const std::vector<std::string> file = {
        "# set the clock",
        "time 12:00",
        "#expect ^OK",
        "#fail ERR",
        "#timeout 2.5",
        "",
        "#expected is a comment",
        "show ext",
        "#expect  100 +200",
        "#expect\t\\d+ free",
        "#timeout 1",
        "#fail"
        "ure",
    };
    RunScript script;
    std::string reason;
    ASSERT_TRUE(ParseRunScript(file, script, reason)) << reason;
    ASSERT_EQ(script.steps.size(), 3u);

    EXPECT_EQ(script.steps[0].line, "time 12:00");
    EXPECT_EQ(script.steps[0].fileLine, 2u);
    ASSERT_EQ(script.steps[0].expect.size(), 1u);
    EXPECT_EQ(script.steps[0].expect[0].Source(), "^OK");
    ASSERT_EQ(script.steps[0].fail.size(), 1u);
    EXPECT_EQ(script.steps[0].fail[0].Source(), "ERR");
    EXPECT_EQ(script.steps[0].timeout, 2500ms);

    // An empty line is sent (a carriage return alone), and takes no checks of its own here.
    EXPECT_EQ(script.steps[1].line, "");
    EXPECT_FALSE(script.steps[1].Checked());
    EXPECT_EQ(script.steps[1].timeout, std::nullopt);

    EXPECT_EQ(script.steps[2].line, "show ext");
    EXPECT_EQ(script.steps[2].fileLine, 8u);
    ASSERT_EQ(script.steps[2].expect.size(), 2u);
    EXPECT_EQ(script.steps[2].expect[0].Source(), "100 +200");
    EXPECT_EQ(script.steps[2].expect[1].Source(), "\\d+ free");
    EXPECT_TRUE(script.steps[2].fail.empty());  // "#failure" is a comment
    EXPECT_EQ(script.steps[2].timeout, 1000ms);
}

TEST(RunScriptTest, RefusedFilesNameTheLine) {
    const struct {
        std::vector<std::string> file;
        std::string reason;
    } kCases[] = {
        {{"#expect OK", "show"}, "line 1: #expect comes before any command"},
        {{"# only", "#comments"}, "it holds no command, only comments and checks"},
        {{"show", "#expect"}, "line 2: #expect needs a pattern"},
        {{"show", "#fail   "}, "line 2: #fail needs a pattern"},
        {{"show", "#timeout 0"},
         "line 2: #timeout takes a number of seconds, more than 0 and at most 3600"},
        {{"show", "#timeout 3601"},
         "line 2: #timeout takes a number of seconds, more than 0 and at most 3600"},
        {{"show", "#timeout 5s"},
         "line 2: #timeout takes a number of seconds, more than 0 and at most 3600"},
        {{"show", "#timeout nan"},
         "line 2: #timeout takes a number of seconds, more than 0 and at most 3600"},
    };
    for (const auto& [file, expected] : kCases) {
        RunScript script;
        std::string reason;
        EXPECT_FALSE(ParseRunScript(file, script, reason)) << expected;
        EXPECT_EQ(reason, expected);
    }
    RunScript script;
    std::string reason;
    EXPECT_FALSE(ParseRunScript({"show", "#expect (unclosed"}, script, reason));
    EXPECT_TRUE(reason.starts_with("line 2: the pattern is not valid: ")) << reason;
}

TEST(RunScriptTest, PatternsMatchLinesOfAUnitsReply) {
    const struct {
        const char* pattern;
        std::string reply;
        bool matches;
    } kCases[] = {
        {"^OK$", "time 12:00\r\nOK\r\nPBX> ", true},  // a CR LF line end is a line end
        {"^OK$", "time 12:00\rOK\rPBX> ", true},      // and so is a lone CR
        {"^OK$", "NOT OK\r\n", false},
        {"caf\xe9", "caf\xe9 open\r\n", true},  // bytes as they are: Latin-1 from the unit
        {"a.c", std::string("a\0c", 3), true},  // a zero byte is a byte like any other
        {"ERR \\d+", "ERR 12", true},
        {"ERR \\d+", "ERR x", false},
    };
    for (const auto& [source, reply, matches] : kCases) {
        std::string reason;
        const std::optional<ReplyPattern> pattern = ReplyPattern::Compile(source, reason);
        ASSERT_TRUE(pattern) << reason;
        EXPECT_EQ(pattern->Search(reply), matches) << source;
    }
}

TEST(RunScriptTest, ABacktrackingPatternEndsAsTooComplexNotAsAHang) {
    std::string reason;
    const std::optional<ReplyPattern> pattern = ReplyPattern::Compile("(a+)+$", reason);
    ASSERT_TRUE(pattern) << reason;
    bool tooComplex = false;
    EXPECT_FALSE(pattern->Search(std::string(40, 'a') + "b", &tooComplex));
    EXPECT_TRUE(tooComplex);
}

}  // namespace
