// kestrune-term's --timestamps: taken only with --capture, and each captured line stamped with
// the rule the desktop program uses.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

#include "term/TermCapture.h"
#include "term/TermOptions.h"

namespace {

TEST(CaptureStampsTest, TimestampsGoWithCapture) {
    const TermOptionsResult with = ParseTermOptions({"--capture=x.log", "--timestamps"});
    EXPECT_TRUE(with.error.empty()) << with.error;
    EXPECT_TRUE(with.options.captureStamps);
    EXPECT_FALSE(ParseTermOptions({"--capture=x.log"}).options.captureStamps) << "off by default";
    // Alone, the option is refused, and the message has to name the option it needs.
    EXPECT_NE(ParseTermOptions({"--timestamps"}).error.find("--capture"), std::string::npos);
}

TEST(CaptureStampsTest, EachCapturedLineStartsWithItsStamp) {
    // The process id keeps test processes running at the same time from sharing a file.
    const auto path =
        std::filesystem::temp_directory_path() / ("capture-stamps-" + std::to_string(::getpid()));
    // A failed ASSERT below returns before the final remove, so a file may remain from an earlier
    // process that had the same id.
    std::filesystem::remove(path);
    CaptureFile writer;
    std::string error;
    ASSERT_TRUE(StartTermCapture(writer, path.string(), false, {LineStamps::Local, false}, error))
        << error;
    ASSERT_TRUE(AppendTermCapture(writer, "a\nb\r", error));
    // The CR ended the previous piece and its LF opens this one, so the writer must carry its line
    // state across calls: a new piece alone starts no new stamp.
    ASSERT_TRUE(AppendTermCapture(writer, "\nc", error));
    ASSERT_TRUE(StopTermCapture(writer, error));
    // Binary, because text mode on Windows would turn CR LF into LF and hide the line ends under
    // test.
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    file.close();  // Windows removes no file that is open
    const std::string stamp = R"(\[\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3}\] )";
    // Each LF is written as CR LF, even after a CR: "a\n" gives "a\r\n", while "b\r" and then "\n"
    // give "b\r\r\n". A stamp comes at the start and after each LF, never after the lone CR.
    // regex_match must cover the whole text, so bytes added after "c" when the capture stops would
    // fail too.
    EXPECT_TRUE(
        std::regex_match(text.str(), std::regex(stamp + "a\r\n" + stamp + "b\r\r\n" + stamp + "c")))
        << testing::PrintToString(text.str());
    std::filesystem::remove(path);
}

TEST(CaptureStampsTest, StampKindsAndTheRawModeOnTheCommandLine) {
    const struct {
        std::vector<std::string> arguments;
        std::string error;  // a part of it; empty: valid
        // Like `raw`, compared only in rows with an empty `error`; in the other rows it is just a
        // filler.
        LineStamps kind;
        bool raw;
    } cases[] = {
        {{"--capture=x", "--timestamps"}, "", LineStamps::Local, false},
        {{"--capture=x", "--timestamps=local"}, "", LineStamps::Local, false},
        {{"--capture=x", "--timestamps=utc"}, "", LineStamps::Utc, false},
        {{"--capture=x", "--timestamps=delta", "--raw-capture"},
         "",
         LineStamps::SincePrevious,
         true},
        {{"--capture=x", "--raw-capture"}, "", LineStamps::Local, true},
        {{"--capture=x", "--timestamps=UTC"},
         "--timestamps takes local, utc or delta",
         LineStamps::None,
         false},
        {{"--capture=x", "--timestamps="},
         "--timestamps takes local, utc or delta",
         LineStamps::None,
         false},
        {{"--raw-capture"}, "--raw-capture goes with --capture", LineStamps::None, false},
        {{"--run", "f", "A", "--raw-capture"},
         "--raw-capture goes with --capture-dir",
         LineStamps::None,
         false},
        {{"--run", "f", "A", "--capture-dir=d", "--raw-capture", "--timestamps=delta"},
         "",
         LineStamps::SincePrevious,
         true},
    };
    for (const auto& c : cases) {
        // The rows share the same assertions, so a failure needs the arguments to show which row
        // it came from.
        SCOPED_TRACE(testing::PrintToString(c.arguments));
        const TermOptionsResult parsed = ParseTermOptions(c.arguments);
        if (!c.error.empty()) {
            EXPECT_NE(parsed.error.find(c.error), std::string::npos) << parsed.error;
            // A refused command line is judged by its message alone; the options parsed with it
            // are not looked at.
            continue;
        }
        EXPECT_TRUE(parsed.error.empty()) << parsed.error;
        // The kind is Local even for "--capture=x --raw-capture", which asks for no stamps:
        // whether lines are stamped is told by captureStamps, not by the kind.
        EXPECT_EQ(parsed.options.captureStampKind, c.kind);
        EXPECT_EQ(parsed.options.rawCapture, c.raw);
    }
    EXPECT_FALSE(ParseTermOptions({"--capture=x"}).options.rawCapture) << "off by default";
}

}  // namespace
