// Numbers on the command line: decimal digits only, within the bounds.
#include <gtest/gtest.h>

#include <string>

#include "cli/PlainNumber.h"

namespace {

// The bounds are 0 to 16, both included. "007" gives 7, so leading zeros are fine, while "17"
// fails on its range alone. The long run of nines does not fit a long long and must be refused,
// not wrapped into range.
TEST(PlainNumberTest, TakesDigitsWithinTheBoundsAndNothingElse) {
    const struct {
        std::string text;
        bool taken;
        long long value;
    } cases[] = {
        {"0", true, 0},
        {"7", true, 7},
        {"16", true, 16},
        {"007", true, 7},
        {"17", false, 0},
        {"", false, 0},
        {"+3", false, 0},
        {"-0", false, 0},
        {"-3", false, 0},
        {" 3", false, 0},
        {"3 ", false, 0},
        {"\t3", false, 0},
        {"3\n", false, 0},
        {"0x3", false, 0},
        {"3.0", false, 0},
        {"1e1", false, 0},
        {"\xd9\xa3", false, 0},  // ARABIC-INDIC DIGIT THREE in UTF-8
        {std::string("3\0", 2), false, 0},
        {"99999999999999999999999", false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("\"" + c.text + "\"");
        // -1 lies outside the bounds, so finding it afterwards shows that a refusal left the
        // output alone.
        long long value = -1;
        EXPECT_EQ(ReadPlainNumber(c.text, 0, 16, value), c.taken);
        EXPECT_EQ(value, c.taken ? c.value : -1);
    }
}

// Plain digits can still be refused: "0" is below the bound of 1, and 1 itself is taken.
TEST(PlainNumberTest, TheLowerBoundCounts) {
    long long value = -1;
    EXPECT_FALSE(ReadPlainNumber("0", 1, 16, value));
    EXPECT_TRUE(ReadPlainNumber("1", 1, 16, value));
    EXPECT_EQ(value, 1);
}

}  // namespace
