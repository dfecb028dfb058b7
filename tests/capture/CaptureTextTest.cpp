// Line stamps in a capture: where a line starts, across block boundaries, and what the stamp
// says; without stamps the bytes are only put in text mode.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

#include "capture/CaptureText.h"
#include "platform/Environment.h"

namespace {

// One run of received bytes and the moment it arrived, in milliseconds since 1970. A line may span
// several blocks, and a block may hold several lines.
struct Block {
    std::string bytes;
    std::int64_t arrivalMs;
};

// Feeds all blocks through one CaptureText, so what it remembers between calls, such as a CR still
// waiting for its LF, is part of what is tested.
std::string Stored(const std::vector<Block>& blocks, bool stampLines) {
    CaptureText text(stampLines);
    std::string out;
    for (const Block& block : blocks) {
        text.Append(out, block.bytes, block.arrivalMs);
    }
    return out;
}

class CaptureTextTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The value is copied before TZ changes, because a change may invalidate the pointer
        // getenv returned. The optional keeps "unset" apart from "set but empty".
        const char* zone = std::getenv("TZ");
        m_zone = zone != nullptr ? std::optional<std::string>(zone) : std::nullopt;
        Platform::SetEnvironment("TZ", "UTC");
        ::tzset();
    }
    void TearDown() override {
        if (m_zone) {
            Platform::SetEnvironment("TZ", m_zone->c_str());
        } else {
            Platform::UnsetEnvironment("TZ");
        }
        ::tzset();
    }

    std::optional<std::string> m_zone;
};

// 2026-12-14 22:31:02.007 UTC and a second and a half later.
constexpr std::int64_t kT1 = 1797287462007;
constexpr std::int64_t kT2 = kT1 + 1500;
const std::string kS1 = "[2026-12-14 22:31:02.007] ";
const std::string kS2 = "[2026-12-14 22:31:03.507] ";

TEST_F(CaptureTextTest, AStampIsLocalTimeWithMilliseconds) {
    EXPECT_EQ(LineStamp(kT1), kS1);
    EXPECT_EQ(LineStamp(0), "[1970-01-01 00:00:00.000] ");
    // POSIX zone strings count westwards, so CET-1 is one hour ahead of UTC and 22:31 becomes
    // 23:31.
    Platform::SetEnvironment("TZ", "CET-1");
    ::tzset();
    EXPECT_EQ(LineStamp(kT1), "[2026-12-14 23:31:02.007] ");
}

TEST_F(CaptureTextTest, EachLineGetsTheTimeItsFirstByteArrived) {
    // Each LF gains a CR while a received CR stays, so CR LF is stored as CR CR LF. A stamp waits
    // for the line's first byte: "a\n" leaves none behind it, and in "a\r" then "\nb" the LF still
    // ends the first line, so only b gets kT2.
    const struct {
        const char* what;
        std::vector<Block> blocks;
        std::string stored;
    } cases[] = {
        {"LF", {{"a\nb\n", kT1}}, kS1 + "a\r\n" + kS1 + "b\r\n"},
        {"CR LF", {{"a\r\nb\r\n", kT1}}, kS1 + "a\r\r\n" + kS1 + "b\r\r\n"},
        {"lone CR", {{"a\rb\r", kT1}}, kS1 + "a\r" + kS1 + "b\r"},
        {"CR at a block's end, LF in the next",
         {{"a\r", kT1}, {"\nb", kT2}},
         kS1 + "a\r\r\n" + kS2 + "b"},
        {"CR at a block's end, a letter next", {{"a\r", kT1}, {"b", kT2}}, kS1 + "a\r" + kS2 + "b"},
        {"a block ending mid-line", {{"ab", kT1}, {"cd\ne", kT2}}, kS1 + "abcd\r\n" + kS2 + "e"},
        {"LF at a block's end", {{"a\n", kT1}, {"b", kT2}}, kS1 + "a\r\n" + kS2 + "b"},
        {"empty lines",
         {{"\n\r\n\r\r", kT1}},
         kS1 + "\r\n" + kS1 + "\r\r\n" + kS1 + "\r" + kS1 + "\r"},
        {"CR CR LF: the CR LF is one line end", {{"a\r\r\n", kT1}}, kS1 + "a\r" + kS1 + "\r\r\n"},
        {"an empty block changes nothing", {{"a", kT1}, {"", kT2}, {"b\n", kT2}}, kS1 + "ab\r\n"},
        {"the same second, other milliseconds",
         {{"a\n", kT1}, {"b\n", kT1 + 100}, {"c\n", kT1 + 992}},
         kS1 + "a\r\n[2026-12-14 22:31:02.107] b\r\n[2026-12-14 22:31:02.999] c\r\n"},
        {"zero bytes are text", {{std::string("\0a\n", 3), kT1}}, kS1 + std::string("\0a\r\n", 4)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Stored(c.blocks, true), c.stored);
    }
}

TEST_F(CaptureTextTest, WithoutStampsOnlyLineFeedsChange) {
    // Seven bytes go in and nine come out: both LFs gain a CR, and the zero byte and the last CR
    // stay as they are.
    const std::vector<Block> blocks = {{"a\r", kT1}, {"\nb\n", kT2}, {std::string("\0\r", 2), kT2}};
    EXPECT_EQ(Stored(blocks, false), std::string("a\r\r\nb\r\n\0\r", 9));
}

}  // namespace
