// Snapshots of a unit's reply: the diff against the one before (with lines that change every
// time left out), checked against GNU diff where no line is ignored, and where they are kept.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "runs/SnapshotDiff.h"
#include "runs/SnapshotStore.h"

namespace {

// Compiles the sources in order. Each one must be a valid pattern: the optional is dereferenced as
// it comes back, and the reason is not looked at.
std::vector<ReplyPattern> Patterns(const std::vector<std::string>& sources) {
    std::vector<ReplyPattern> patterns;
    for (const std::string& source : sources) {
        std::string reason;
        patterns.push_back(*ReplyPattern::Compile(source, reason));
    }
    return patterns;
}

std::string Diff(const std::vector<std::string>& before, const std::vector<std::string>& after,
                 const std::vector<std::string>& ignore = {}) {
    return SnapshotDiff({"old", &before}, {"new", &after}, Patterns(ignore));
}

// Gives lines that all differ, from "ext 101" up, so no line can be matched with a twin elsewhere;
// index i holds "ext " and the number 101 + i.
std::vector<std::string> Numbered(int count) {
    std::vector<std::string> lines;
    for (int i = 1; i <= count; ++i) lines.push_back("ext " + std::to_string(100 + i));
    return lines;
}

TEST(SnapshotTest, LinesThatChangeEveryTimeAreLeftOut) {
    const std::vector<std::string> before = {"Uptime: 3 days", "ext 101 free", "ext 102 busy",
                                             "Time 12:00:01"};
    std::vector<std::string> after = {"Uptime: 4 days", "ext 101 free", "ext 102 busy",
                                      "Time 12:07:55"};
    EXPECT_EQ(Diff(before, after, {"^Uptime:", "^Time \\d"}), "");
    EXPECT_NE(Diff(before, after), "");

    after[2] = "ext 102 free";
    // Numbered by their places in the files, ignored lines not shown.
    EXPECT_EQ(Diff(before, after, {"^Uptime:", "^Time \\d"}),
              "--- old\n+++ new\n"
              "@@ -2,2 +2,2 @@\n"
              " ext 101 free\n"
              "-ext 102 busy\n"
              "+ext 102 free\n");
}

TEST(SnapshotTest, HunksAgreeWithGnuDiff) {
    std::vector<std::string> before = Numbered(40);
    std::vector<std::string> after = before;
    after[4] = "ext 105 moved";                       // one change
    after.erase(after.begin() + 9);                   // a removal 4 lines on: same hunk
    // After the removal index 30 is "ext 132", so the new line goes in behind "ext 131". Nine old
    // lines follow it up to the end, more than two contexts of 3, which puts the appended line in
    // a third hunk.
    after.insert(after.begin() + 30, "ext 999 new");  // far away: a hunk of its own
    after.push_back("ext 1000 last");                 // at the end
    const struct {
        std::vector<std::string> before, after;
    } kCases[] = {
        {before, after},
        {{}, {"only new"}},
        {{"only old"}, {}},
        {{"a", "b", "c"}, {"x", "b", "y"}},
    };
    char folder[] = "/tmp/kestrune-snapshot-diff.XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    const std::string oldFile = std::string(folder) + "/old";
    const std::string newFile = std::string(folder) + "/new";
    for (const auto& [a, b] : kCases) {
        {
            // The block closes both streams, so the lines are in the files before diff reads them.
            std::ofstream o(oldFile), n(newFile);
            for (const std::string& line : a) o << line << "\n";
            for (const std::string& line : b) n << line << "\n";
        }
        const std::string command = "cd " + std::string(folder) + " && diff -U3 old new";
        std::string gnu;
        FILE* pipe = popen(command.c_str(), "r");
        ASSERT_NE(pipe, nullptr);
        char buffer[4096];
        std::size_t got = 0;
        while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) gnu.append(buffer, got);
        // diff exits with 1 when the files differ, so the status is no sign of a failure; the
        // search for a hunk below catches a diff that gave no output.
        pclose(pipe);
        // GNU diff's header lines carry the files' times.
        const std::string ours = Diff(a, b);
        ASSERT_TRUE(ours.starts_with("--- old\n+++ new\n"));
        const std::size_t hunks = gnu.find("\n@@");
        ASSERT_NE(hunks, std::string::npos) << gnu;
        EXPECT_EQ(ours.substr(std::string("--- old\n+++ new\n").size()), gnu.substr(hunks + 1));
    }
    std::filesystem::remove_all(folder);
}

TEST(SnapshotTest, TheNewestSnapshotIsTheOneBefore) {
    char dir[] = "/tmp/kestrune-snapshots.XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    // The slash and the colon become underscores and the space stays, so this name does not add a
    // folder level.
    const std::string folder = SnapshotFolder(dir, "Office/1: main");
    EXPECT_EQ(folder, std::string(dir) + "/Office_1_ main");

    std::optional<std::string> latest;
    std::string reason;
    ASSERT_TRUE(LatestSnapshot(folder, latest, reason)) << reason;  // no folder yet: none
    EXPECT_EQ(latest, std::nullopt);

    const std::int64_t noon = 1'800'000'000'000;  // a time in 2027
    std::string first, second, third, later;
    ASSERT_TRUE(SaveSnapshot(folder, "one\r\n", noon, first, reason)) << reason;
    // noon is a whole second, so +200 and +400 ms fall in that same second and the names need a
    // suffix to stay apart; noon + 1000 below is the next second.
    ASSERT_TRUE(SaveSnapshot(folder, "two\r\n", noon + 200, second, reason)) << reason;
    ASSERT_TRUE(SaveSnapshot(folder, "three\r\n", noon + 400, third, reason)) << reason;
    EXPECT_TRUE(second.ends_with("_2.txt")) << second;
    EXPECT_TRUE(third.ends_with("_3.txt")) << third;
    // Shares the folder and the .txt ending with the snapshots, yet must show up neither as the
    // latest nor in the list.
    std::ofstream(folder + "/notes.txt") << "not a snapshot";
    ASSERT_TRUE(LatestSnapshot(folder, latest, reason)) << reason;
    EXPECT_EQ(latest, third);
    ASSERT_TRUE(SaveSnapshot(folder, "four\r\n", noon + 1000, later, reason)) << reason;
    ASSERT_TRUE(LatestSnapshot(folder, latest, reason)) << reason;
    EXPECT_EQ(latest, later);
    std::vector<std::string> all;
    ASSERT_TRUE(ListSnapshots(folder, all, reason)) << reason;
    // Oldest first, with the suffixed names behind the first one of their second.
    EXPECT_EQ(all, (std::vector<std::string>{first, second, third, later}));
    std::ifstream in(later, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "four\r\n");

    // A folder that cannot be made is a reason, not a crash.
    std::ofstream(std::string(dir) + "/file") << "x";
    EXPECT_FALSE(SaveSnapshot(std::string(dir) + "/file/unit", "x", noon, later, reason));
    EXPECT_FALSE(reason.empty());
    std::filesystem::remove_all(dir);
}

}  // namespace
