// kestrune-term's --timestamps: taken only with --capture, and each captured line stamped with
// the rule the desktop program uses.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

#include "term/CaptureWriter.h"
#include "term/TermOptions.h"

namespace {

TEST(CaptureStampsTest, TimestampsGoWithCapture) {
    const TermOptionsResult with = ParseTermOptions({"--capture=x.log", "--timestamps"});
    EXPECT_TRUE(with.error.empty()) << with.error;
    EXPECT_TRUE(with.options.captureStamps);
    EXPECT_FALSE(ParseTermOptions({"--capture=x.log"}).options.captureStamps) << "off by default";
    EXPECT_NE(ParseTermOptions({"--timestamps"}).error.find("--capture"), std::string::npos);
}

TEST(CaptureStampsTest, EachCapturedLineStartsWithItsStamp) {
    const auto path =
        std::filesystem::temp_directory_path() / ("capture-stamps-" + std::to_string(::getpid()));
    std::filesystem::remove(path);
    CaptureWriter writer;
    writer.StampLines(true);
    std::string error;
    ASSERT_TRUE(writer.Open(path.string(), false, error)) << error;
    ASSERT_TRUE(writer.Write("a\nb\r", error));
    ASSERT_TRUE(writer.Write("\nc", error));
    ASSERT_TRUE(writer.Close(error));
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    file.close();  // Windows removes no file that is open
    const std::string stamp = R"(\[\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3}\] )";
    EXPECT_TRUE(
        std::regex_match(text.str(), std::regex(stamp + "a\r\n" + stamp + "b\r\r\n" + stamp + "c")))
        << testing::PrintToString(text.str());
    std::filesystem::remove(path);
}

}  // namespace
