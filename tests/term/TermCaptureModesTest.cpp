// kestrune-term's --raw-capture and --timestamps=local|utc|delta end to end on a demo unit: the
// capture file against what reached standard output, for --capture and for --run's
// --capture-dir.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

#include "TermProcess.h"
#include "TermTestFolder.h"

namespace {

using TermCaptureModesTest = TermTestFolder;

// Each case runs the same status command and compares two records of it: the capture file, with
// its stamps taken out, and standard output. Stamps may only be added to the text, so what remains
// must agree byte for byte once the mode's line ends are allowed for.
TEST_F(TermCaptureModesTest, TheCaptureFileFollowsTheChosenModeAndStamps) {
    const struct {
        const char* what;
        std::vector<std::string> options;
        std::string stamp;  // a regular expression; empty: no stamps
        bool raw;
    } cases[] = {
        {"as received", {"--raw-capture"}, "", true},
        {"as received, UTC stamps",
         {"--raw-capture", "--timestamps=utc"},
         R"(\[\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3}Z\] )",
         true},
        {"text mode, stamps since the previous line",
         {"--timestamps=delta"},
         R"(\[\+\d{5}\.\d{3}\] )",
         false},
        {"text mode, local stamps by name",
         {"--timestamps=local"},
         R"(\[\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3}\] )",
         false},
    };
    // Numbers the capture files, so that no case reads or extends the file of another.
    int index = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto capture = folder / ("capture-" + std::to_string(index++) + ".txt");
        // No unit is named: with --simulate=1 there is only one to choose.
        std::vector<std::string> arguments = {"--simulate=1", "--capture=" + capture.string()};
        arguments.insert(arguments.end(), c.options.begin(), c.options.end());
        const TermResult result = RunTerm(arguments, "status\n");
        ASSERT_EQ(result.status, 0) << result.errors;
        // The demo unit ends its lines with CR LF.
        ASSERT_NE(result.output.find("Calls today"), std::string::npos);
        ASSERT_NE(result.output.find("\r\n"), std::string::npos);
        const std::string stored = ReadFile(capture);
        // Removes the pattern wherever it occurs, not just at line starts. Where the stamps stand
        // is checked separately below.
        const std::string unstamped =
            c.stamp.empty() ? stored : std::regex_replace(stored, std::regex(c.stamp), "");
        // Raw mode stores what was received. Text mode turns each LF into CR LF, so a line "a"
        // ending in CR LF is stored as "a" CR CR LF.
        EXPECT_EQ(unstamped, c.raw ? result.output : WithCrLf(result.output));
        // The doubled CR must be there in text mode and absent in raw mode, which keeps the two
        // modes from passing as each other.
        EXPECT_EQ(stored.find("\r\r\n") != std::string::npos, !c.raw);
        if (!c.stamp.empty()) {
            // A stamp at the start of every line.
            const std::regex stamped("^" + c.stamp);
            std::istringstream lines(stored);
            // getline splits at LF, so a last piece without a line end, such as the prompt, needs
            // its stamp too.
            for (std::string line; std::getline(lines, line);) {
                EXPECT_TRUE(std::regex_search(line, stamped)) << testing::PrintToString(line);
            }
        }
    }
}

TEST_F(TermCaptureModesTest, TheFirstDeltaStampIsZero) {
    const auto capture = folder / "delta.txt";
    const TermResult result = RunTerm(
        {"--simulate=1", "--capture=" + capture.string(), "--timestamps=delta"}, "status\n");
    ASSERT_EQ(result.status, 0) << result.errors;
    // The first line has no line before it to measure from, so it shows zero. rfind from position
    // 0 matches only at the very start of the file.
    EXPECT_EQ(ReadFile(capture).rfind("[+00000.000] ", 0), 0U);
}

TEST_F(TermCaptureModesTest, RunsCaptureDirTakesTheRawModeAndStamps) {
    const auto commands = folder / "commands.txt";
    std::ofstream(commands) << "status\n";
    const auto captures = folder / "captures";
    std::filesystem::create_directories(captures);
    const TermResult result =
        RunTerm({"--simulate=1", "--prompt=PBX> ", "--run", commands.string(), "Demo PBX 1",
                 "--capture-dir=" + captures.string(), "--raw-capture", "--timestamps=utc"},
                "");
    ASSERT_EQ(result.status, 0) << result.errors << result.output;
    const std::string stored = ReadFile(captures / "Demo PBX 1.txt");
    EXPECT_NE(stored.find("Calls today"), std::string::npos);
    EXPECT_NE(stored.find("\r\n"), std::string::npos);
    // Together with the check above: line ends are there, and their CR is not doubled.
    EXPECT_EQ(stored.find("\r\r\n"), std::string::npos);
    // Only the first stamp is looked at; the final Z marks it as UTC.
    EXPECT_TRUE(std::regex_search(stored, std::regex(R"(^\[\d{4}-[^\]]*\.\d{3}Z\] )")));
}

}  // namespace
