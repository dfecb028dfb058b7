// The file name the capture dialog proposes and the line that opens an appended capture.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>

#include "capture/CaptureNames.h"
#include "platform/Environment.h"

namespace {

// 2026-12-14 22:31:02.007 UTC.
constexpr std::int64_t kWhen = 1797287462007;

// Puts every test here in UTC: the expected names and separators spell out 22:31:02, which the
// local time gives for kWhen only at offset zero.
class CaptureNamesTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Setting TZ alone may not reach the C library's stored zone, so tzset follows it.
        Platform::SetEnvironment("TZ", "UTC");
        ::tzset();
    }
    void TearDown() override {
        Platform::UnsetEnvironment("TZ");
        ::tzset();
    }
};

TEST_F(CaptureNamesTest, TheProposedNameHoldsNoCharacterAFileNameCannotHold) {
    // Each forbidden character becomes one underscore: the seven in \*?"<>| give seven, and the
    // one before the date makes eight. The explicit length 11 keeps the zero byte, where a C
    // string would end. An empty unit becomes "unit", and the byte \xdc passes unchanged.
    const struct {
        std::string unit;
        std::string file;
    } cases[] = {
        {"Alpha", "Alpha_2026-12-14_22-31-02.txt"},
        {"Site/North", "Site_North_2026-12-14_22-31-02.txt"},
        {"PBX 1: hall", "PBX 1_ hall_2026-12-14_22-31-02.txt"},
        {std::string("a\tb\nc\rd\x01\x7f\0e", 11), "a_b_c_d___e_2026-12-14_22-31-02.txt"},
        {"\\*?\"<>|", "________2026-12-14_22-31-02.txt"},
        {"", "unit_2026-12-14_22-31-02.txt"},
        {"..", ".._2026-12-14_22-31-02.txt"},
        {"Zentrale \xdc", "Zentrale \xdc_2026-12-14_22-31-02.txt"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ProposedCaptureFileName(c.unit, kWhen), c.file) << testing::PrintToString(c.unit);
    }
}

TEST_F(CaptureNamesTest, TheSeparatorIsOneLineWithTheDateTimeAndUnit) {
    EXPECT_EQ(AppendSeparator("Alpha", kWhen, false),
              "----- Kestrune capture appended 2026-12-14 22:31:02, unit Alpha -----\r\n");
    // With true a CR LF comes first. CR and LF in the unit each turn into a space, so the
    // separator stays one line.
    EXPECT_EQ(AppendSeparator("A\r\nB", kWhen, true),
              "\r\n----- Kestrune capture appended 2026-12-14 22:31:02, unit A  B -----\r\n");
}

}  // namespace
