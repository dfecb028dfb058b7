// Characters a file name made from a unit's name must not hold, and that a site log's file name
// then leaves out; the platform's own ones come from its table.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "platform/FileNames.h"
#include "term/SiteLog.h"

// The platform's own refused characters (FileNames<platform>Test.cpp).
extern const char* const kPlatformRefuses;

namespace {

TEST(FileNamesTest, TheFolderSeparatorAndThePlatformsOwnAreRefused) {
    EXPECT_TRUE(Platform::FileNameRefuses('/'));
    for (const char* c = kPlatformRefuses; *c != '\0'; ++c) {
        EXPECT_TRUE(Platform::FileNameRefuses(*c)) << *c;
    }
    for (const char c : std::string("aZ09 .-_#@+,;=")) {
        EXPECT_FALSE(Platform::FileNameRefuses(c)) << c;
    }
}

TEST(FileNamesTest, ASiteLogsNameKeepsNoneOfThem) {
    const std::string unit = std::string("a/b") + kPlatformRefuses + "c";
    const std::string name = SiteLog::FileName(unit, std::chrono::system_clock::now());
    for (const char c : name) EXPECT_FALSE(Platform::FileNameRefuses(c)) << name;
    EXPECT_EQ(name.substr(0, 3), "a_b");
    EXPECT_EQ(name.size(), unit.size() + std::string("-YYYY-MM-DD.log").size());
}

}  // namespace
