/*
 * Runs byte strings through AppendTextMode and checks that the result lands behind what the output
 * already held, with NUL bytes treated as data.
 */
#include <gtest/gtest.h>

#include "capture/CaptureText.h"

namespace {

// An existing CR is not merged with the added one: "\r\n" comes out as "\r\r\n".
TEST(TextModeWriterTest, WritesEveryLineFeedAsCrLfAndEverythingElseUnchanged) {
    const struct {
        std::string in;
        std::string out;
    } cases[] = {
        {"", ""},
        {"abc", "abc"},
        {"\n", "\r\n"},
        {"a\nb\n", "a\r\nb\r\n"},
        {"\r\n", "\r\r\n"},
        {"\r", "\r"},
        {std::string("\0\n\0", 3), std::string("\0\r\n\0", 4)},
        {"\n\n\n", "\r\n\r\n\r\n"},
    };
    for (const auto& c : cases) {
        std::string out = "kept";
        AppendTextMode(out, c.in);
        EXPECT_EQ(out, "kept" + c.out) << testing::PrintToString(c.in);
    }
}

}  // namespace
