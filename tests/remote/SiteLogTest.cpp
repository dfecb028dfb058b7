// The site log: file names from unit names and days, bytes kept with LF as CR LF, a new file
// each day; and kestrune-term --log-all run as a child on demo units until SIGTERM.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "PollUntil.h"
#include "SiteClient.h"
#include "term/SiteLog.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::system_clock;

// Binary mode keeps CR and LF as stored. A file that does not exist reads as empty, which lets a
// test poll for text before the log has been created.
std::string ReadFile(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

class SiteLogTest : public testing::Test {
protected:
    void SetUp() override {
        // mkdtemp writes the chosen name over the X's in place, so it needs a writable string, and
        // `folder` can be set only after the call.
        std::string pattern = (fs::temp_directory_path() / "kestrune-log.XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        folder = pattern;
    }
    void TearDown() override { fs::remove_all(folder); }
    fs::path folder;
};

TEST(SiteLogNames, StayInTheFolderAndCarryTheDay) {
    // Noon, so the local date is the same wherever the test runs.
    std::tm noon{};
    noon.tm_year = 2026 - 1900;
    // Months count from 0, so 11 is December, the 12 in the expected names.
    noon.tm_mon = 11;
    noon.tm_mday = 14;
    noon.tm_hour = 12;
    const Clock::time_point day = Clock::from_time_t(std::mktime(&noon));
    // Slashes and the newline become "_", and a leading dot gets "_" put before it:
    // "../etc/passwd" turns into ".._etc_passwd" and then "_.._etc_passwd". An empty name becomes
    // "_" alone. The byte FC stays as it is, although it is not valid UTF-8 there.
    const struct {
        std::string unit;
        std::string file;
    } cases[] = {
        {"Office 3", "Office 3-2026-12-14.log"},
        {"../etc/passwd", "_.._etc_passwd-2026-12-14.log"},
        {".hidden", "_.hidden-2026-12-14.log"},
        {"a/b\nc", "a_b_c-2026-12-14.log"},
        {"", "_-2026-12-14.log"},
        {"B\xFCro", "B\xFCro-2026-12-14.log"},
    };
    for (const auto& c : cases) EXPECT_EQ(SiteLog::FileName(c.unit, day), c.file) << c.unit;
}

TEST_F(SiteLogTest, AppendsEachUnitsBytesToItsFileOfTheDayWithLfAsCrLf) {
    const Clock::time_point today = Clock::now();
    const Clock::time_point tomorrow = today + std::chrono::hours(24);
    std::string error;
    {
        // The inner scope destroys the first log before the files are read, so that `again` below
        // stands for a separate run.
        SiteLog log(folder.string());
        ASSERT_TRUE(log.Append("Office 3", "one\ntwo\r\n", today, error)) << error;
        // The length is given because the data starts with a zero byte, where a plain C string
        // would end.
        ASSERT_TRUE(log.Append("Office 4", std::string("\0\xFF\n", 3), today, error)) << error;
        ASSERT_TRUE(log.Append("Office 3", "three", today, error)) << error;
        ASSERT_TRUE(log.Append("Office 3", "next day\n", tomorrow, error)) << error;
    }
    // Every LF gains a CR, even one that already has it: "two\r\n" is stored as "two\r\r\n". The
    // second Append for this unit continues directly after the first, with nothing put between
    // them.
    EXPECT_EQ(ReadFile(folder / SiteLog::FileName("Office 3", today)), "one\r\ntwo\r\r\nthree");
    EXPECT_EQ(ReadFile(folder / SiteLog::FileName("Office 4", today)),
              std::string("\0\xFF\r\n", 4));
    EXPECT_EQ(ReadFile(folder / SiteLog::FileName("Office 3", tomorrow)), "next day\r\n");
    // A second run appends; nothing is replaced.
    SiteLog again(folder.string());
    // The leading LF is converted as well, so "three" from the first run is followed by
    // "\r\nfour".
    ASSERT_TRUE(again.Append("Office 3", "\nfour", today, error)) << error;
    EXPECT_EQ(ReadFile(folder / SiteLog::FileName("Office 3", today)),
              "one\r\ntwo\r\r\nthree\r\nfour");
}

TEST_F(SiteLogTest, AFolderThatCannotBeWrittenIsReported) {
    // The subfolder is never created. Constructing the log raises no complaint; it is Append that
    // fails, with an error that names the path.
    SiteLog log((folder / "missing").string());
    std::string error;
    EXPECT_FALSE(log.Append("Office 3", "x", Clock::now(), error));
    EXPECT_NE(error.find("missing"), std::string::npos) << error;
}

TEST_F(SiteLogTest, LogAllFollowsEveryUnitUntilSigterm) {
    SiteClient program({KESTRUNE_TERM_PATH, "--log-all=" + folder.string(), "--simulate=2"});
    ASSERT_TRUE(program.Started());
    const fs::path first = folder / SiteLog::FileName("Demo PBX 1", Clock::now());
    const fs::path second = folder / SiteLog::FileName("Demo PBX 2", Clock::now());
    // Each unit's banner, its line ends stored as capture stores them.
    EXPECT_TRUE(PollUntil([&] {
        // Both files are polled because each unit's banner arrives on its own, and either file may
        // not exist yet.
        return ReadFile(first).find("Demo PBX 1 - demo telephone system") != std::string::npos &&
               ReadFile(second).find("Demo PBX 2 - demo telephone system") != std::string::npos;
    }));
    // The banner's line ends in CR LF, and storing its LF as CR LF gives the doubled CR.
    EXPECT_NE(ReadFile(first).find("firmware 4.2.7\r\r\n"), std::string::npos);
    // The other unit's name in this file would mean that the two streams had been mixed.
    EXPECT_EQ(ReadFile(first).find("Demo PBX 2"), std::string::npos);
    ::kill(program.Pid(), SIGTERM);
    // 143 is 128 + 15 for SIGTERM. SiteClient::Wait gives it both for a child killed by the signal
    // and for one that exits with that status.
    EXPECT_EQ(program.Wait(), 143) << program.Errors();
    EXPECT_NE(program.Errors().find("logging \"Demo PBX 1\""), std::string::npos);
}

}  // namespace
