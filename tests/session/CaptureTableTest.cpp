// The one capture writer on a table of streams: line ends split across blocks, CR LF, zero
// bytes, each kind of time stamp, raw capture and appending to a file that holds something, with
// the bytes each must leave in the file. Fed a block at a time and as one batch alike. (The bytes
// are those both programs' former writers left, checked against each other before the two became
// this one.)
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "TemporaryFolder.h"
#include "capture/CaptureNames.h"
#include "capture/CaptureText.h"
#include "files/StillAtPath.h"
#include "session/CaptureFile.h"

namespace {

// 2026-01-01 00:00:00 UTC.
constexpr std::int64_t kT = 1767225600000;

std::string L(std::int64_t ms) { return LineStamp(ms); }
std::string U(std::int64_t ms) { return UtcLineStamp(ms); }
std::string Bytes(const char* text, std::size_t size) { return {text, size}; }

struct Block {
    std::string bytes;
    std::int64_t arrivalMs;
};

struct StreamCase {
    const char* what;
    LineStamps stamps;
    bool raw;
    std::vector<Block> blocks;
    std::string expected;
};

std::vector<StreamCase> Cases() {
    return {
        {"line ends split across blocks",
         LineStamps::None,
         false,
         {{"one\r", kT},
          {"\ntwo\n", kT + 5},
          {"three", kT + 10},
          {"\r", kT + 20},
          {"four", kT + 30}},
         "one\r\r\ntwo\r\nthree\rfour"},
        {"CR LF", LineStamps::None, false, {{"a\r\nb\r\n", kT}}, "a\r\r\nb\r\r\n"},
        {"zero bytes",
         LineStamps::None,
         false,
         {{Bytes("\0x\n\0", 4), kT}, {Bytes("\0", 1), kT + 1}, {"", kT + 2}},
         Bytes("\0x\r\n\0\0", 6)},
        {"local stamps",
         LineStamps::Local,
         false,
         {{"a\nb", kT}, {"c\n", kT + 1500}, {"d", kT + 3000}},
         L(kT) + "a\r\n" + L(kT) + "bc\r\n" + L(kT + 3000) + "d"},
        {"UTC stamps, CR and LF in two blocks",
         LineStamps::Utc,
         false,
         {{"x\r", kT}, {"\ny", kT + 250}, {"\r", kT + 300}, {"z", kT + 400}},
         U(kT) + "x\r\r\n" + U(kT + 250) + "y\r" + U(kT + 400) + "z"},
        {"stamps since the previous line",
         LineStamps::SincePrevious,
         false,
         {{"p\n", kT}, {"q\n", kT + 1234}, {"r", kT + 1234 + 61000}},
         "[+00000.000] p\r\n[+00001.234] q\r\n[+00061.000] r"},
        {"raw", LineStamps::None, true, {{Bytes("a\r\nb\n\0", 6), kT}}, Bytes("a\r\nb\n\0", 6)},
        {"raw with stamps",
         LineStamps::SincePrevious,
         true,
         {{"a\nb", kT}, {"\r\n", kT + 10}, {"c", kT + 20}},
         "[+00000.000] a\n[+00000.000] b\r\n[+00000.020] c"},
    };
}

std::string FileBytes(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

CaptureStart How(const StreamCase& c) {
    CaptureStart how;
    how.stampLines = c.stamps != LineStamps::None;
    how.stampKind = c.stamps;
    how.asReceived = c.raw;
    how.keepExisting = true;
    return how;
}

// Each block on its own (`oneBatch` false) or all in one Append.
std::string WrittenByCaptureFile(const StreamCase& c, const std::filesystem::path& path,
                                 bool oneBatch) {
    CaptureFile capture;
    std::string reason;
    EXPECT_TRUE(capture.Start(path.string(), How(c), reason)) << reason;
    std::vector<std::unique_ptr<std::string>> blocks;
    std::vector<std::int64_t> arrivals;
    for (const Block& block : c.blocks) {
        blocks.push_back(std::make_unique<std::string>(block.bytes));
        arrivals.push_back(block.arrivalMs);
        if (!oneBatch) {
            EXPECT_TRUE(capture.Append(blocks, arrivals, reason)) << reason;
            blocks.clear();
            arrivals.clear();
        }
    }
    if (oneBatch) {
        EXPECT_TRUE(capture.Append(blocks, arrivals, reason)) << reason;
    }
    EXPECT_TRUE(capture.Stop(reason)) << reason;
    EXPECT_EQ(capture.Size(), std::filesystem::file_size(path));
    return FileBytes(path);
}

// A fresh folder, removed with what it holds.
class CaptureTableTest : public ::testing::Test {
protected:
    void SetUp() override {
        folder = MakeTemporaryFolder("capture-table-");
        ASSERT_FALSE(folder.empty());
    }
    void TearDown() override {
        std::error_code error;
        std::filesystem::remove_all(folder, error);
    }
    std::filesystem::path folder;
};

TEST_F(CaptureTableTest, EachStreamLeavesItsBytes) {
    int number = 0;
    for (const StreamCase& c : Cases()) {
        SCOPED_TRACE(c.what);
        const std::filesystem::path base = folder / std::to_string(number++);
        const std::string byBlock = WrittenByCaptureFile(c, base.string() + "-blocks", false);
        EXPECT_EQ(byBlock, c.expected);
        EXPECT_EQ(WrittenByCaptureFile(c, base.string() + "-batch", true), c.expected);
    }
}

std::int64_t NowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// kestrune-term opens the file before the unit is chosen; the unit's settings may then choose
// the stamps and line ends.
TEST_F(CaptureTableTest, TheFormatSetAfterTheStartHoldsForEveryBlock) {
    const std::filesystem::path path = folder / "later.txt";
    CaptureStart how;
    how.keepExisting = true;
    CaptureFile capture;
    std::string reason;
    ASSERT_TRUE(capture.Start(path.string(), how, reason)) << reason;
    capture.SetFormat(LineStamps::Utc, LineEnds::AsReceived);
    ASSERT_TRUE(capture.Append("a\nb", kT, reason)) << reason;
    ASSERT_TRUE(capture.Append("c\n", kT + 7, reason)) << reason;
    ASSERT_TRUE(capture.Stop(reason)) << reason;
    EXPECT_EQ(FileBytes(path), U(kT) + "a\n" + U(kT) + "bc\n");
}

// The separator names the time of the start: it is looked for at each millisecond the start
// may have taken.
TEST_F(CaptureTableTest, AnAppendedStreamFollowsWhatTheFileHeldAfterItsSeparator) {
    const struct {
        const char* what;
        std::string held;
        LineStamps stamps;
        bool midLine;
    } cases[] = {
        {"ends mid-line, UTC stamps", "old text", LineStamps::Utc, true},
        {"ends with a line end, local stamps", "old\r\n", LineStamps::Local, false},
        {"ends with a line end, no stamps", "x\n", LineStamps::None, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::filesystem::path path = folder / "appended.txt";
        std::ofstream(path, std::ios::binary) << c.held;
        CaptureStart how;
        how.append = true;
        how.stampLines = c.stamps != LineStamps::None;
        how.stampKind = c.stamps;
        how.unitName = "Office PBX";
        CaptureFile capture;
        std::string reason;
        const std::int64_t before = NowMs();
        ASSERT_TRUE(capture.Start(path.string(), how, reason)) << reason;
        const std::int64_t after = NowMs();
        std::vector<std::unique_ptr<std::string>> blocks;
        blocks.push_back(std::make_unique<std::string>("new\nline"));
        ASSERT_TRUE(capture.Append(blocks, {kT}, reason)) << reason;
        ASSERT_TRUE(capture.Stop(reason)) << reason;
        const std::string stamp = c.stamps == LineStamps::Utc     ? U(kT)
                                  : c.stamps == LineStamps::Local ? L(kT)
                                                                  : "";
        const std::string stream = stamp + "new\r\n" + stamp + "line";
        const std::string written = FileBytes(path);
        bool found = false;
        for (std::int64_t at = before; at <= after && !found; ++at) {
            found = written ==
                    c.held +
                        AppendSeparator(how.unitName, at, c.midLine, c.stamps == LineStamps::Utc) +
                        stream;
        }
        EXPECT_TRUE(found) << testing::PrintToString(written);
        std::filesystem::remove(path);
    }
}

}  // namespace

// Looked for at most once an interval, a file deleted or moved away (its folder removed, say) is
// still found: at the look that comes due, or at the stop if that comes first; the batches in
// between are written as usual.
TEST_F(CaptureTableTest, AFileGoneBetweenSpacedLooksIsFoundAtTheNextLookOrTheStop) {
    const struct {
        const char* what;
        // False where the system refuses it (Windows removes and moves no file that is open).
        bool (*change)(const std::filesystem::path& sub);
    } changes[] = {
        {"file deleted",
         [](const std::filesystem::path& sub) {
             std::error_code error;
             return std::filesystem::remove(sub / "c.txt", error);
         }},
        {"folder removed",
         [](const std::filesystem::path& sub) {
             std::error_code error;
             std::filesystem::remove_all(sub, error);
             return !error;
         }},
        {"folder moved",
         [](const std::filesystem::path& sub) {
             std::error_code error;
             std::filesystem::rename(sub, sub.string() + "-moved", error);
             return !error;
         }},
    };
    bool changed = false;
    int round = 0;
    for (const auto& change : changes) {
        for (const bool atStop : {false, true}) {
            SCOPED_TRACE(std::string(change.what) + (atStop ? ", then stopped" : ", then looked"));
            const std::filesystem::path sub = folder / std::to_string(++round);
            ASSERT_TRUE(std::filesystem::create_directory(sub));
            CaptureFile capture;
            // Long enough that no look comes due by itself during the test.
            capture.SetPlaceCheckInterval(60 * 60 * 1000);
            std::string reason;
            ASSERT_TRUE(capture.Start((sub / "c.txt").string(), reason)) << reason;
            ASSERT_TRUE(capture.Append("before\n", kT, reason)) << reason;
            EXPECT_TRUE(capture.PlaceCheckDue());
            // A look at a file still in place finds it and is not due again until a batch.
            EXPECT_TRUE(capture.CheckPlace(reason)) << reason;
            EXPECT_FALSE(capture.PlaceCheckDue());
            if (!change.change(sub)) continue;
            changed = true;
            EXPECT_FALSE(capture.PlaceCheckDue());
            ASSERT_TRUE(capture.Append("after\n", kT, reason)) << reason;
            ASSERT_TRUE(capture.PlaceCheckDue());
            if (atStop) {
                EXPECT_FALSE(capture.Stop(reason));
            } else {
                EXPECT_FALSE(capture.CheckPlace(reason));
            }
            EXPECT_EQ(reason, kFileGoneReason);
            EXPECT_FALSE(capture.IsOn());
            EXPECT_FALSE(capture.PlaceCheckDue());
        }
    }
    if (!changed) GTEST_SKIP() << "this system removes and moves no file that is open";
}
