// `kestrune-term --serve` as a child process on demo units, spoken to with the site protocol
// as the desktop program speaks it: the units and their coming and going, open and close,
// every byte value both ways, each line answered, and hostile frames ending the session.
#include <gtest/gtest.h>

#include <string>

#include "SiteClient.h"

namespace {

using Remote::Frame;
using Remote::FrameType;

SiteClient Serve(int units) {
    return SiteClient({KESTRUNE_TERM_PATH, "--serve", "--simulate=" + std::to_string(units)});
}

bool IsState(const Frame& frame, std::uint32_t unit, bool connected) {
    return frame.type == FrameType::State && frame.unit == unit && (frame.value != 0) == connected;
}

int CountResults(const SiteClient& client, std::uint32_t unit, Remote::WriteResult result) {
    int count = 0;
    for (const Frame& frame : client.Frames()) {
        count += frame.type == FrameType::WriteResult && frame.unit == unit &&
                 frame.value == static_cast<std::uint32_t>(result);
    }
    return count;
}

TEST(ServeTest, TellsTheUnitsOpensOneAndCarriesEveryByteValueBothWays) {
    SiteClient site = Serve(3);
    ASSERT_TRUE(site.Started());
    site.Hello();
    ASSERT_TRUE(site.WaitForFrame([](const Frame& f) { return f.type == FrameType::Hello; }));
    std::optional<std::uint32_t> numbers[3];
    for (int i = 0; i < 3; ++i) {
        numbers[i] = site.WaitForUnit("Demo PBX " + std::to_string(i + 1));
        ASSERT_TRUE(numbers[i]) << i;
    }
    EXPECT_NE(*numbers[0], *numbers[1]);
    const std::uint32_t unit = *numbers[1];

    // A line before the unit is opened is answered, not lost and not written.
    site.Line(unit, "echo early\r");
    ASSERT_TRUE(
        site.WaitForFrame([&](const Frame& f) { return f.type == FrameType::WriteResult; }));
    EXPECT_EQ(CountResults(site, unit, Remote::WriteResult::NotConnected), 1);

    site.Open(unit);
    ASSERT_TRUE(site.WaitForFrame([&](const Frame& f) { return IsState(f, unit, true); }));
    ASSERT_TRUE(site.WaitForData(unit, "Demo PBX 2 - demo telephone system"));
    ASSERT_TRUE(site.WaitForData(unit, "PBX> "));

    // Every byte value but CR, which ends the line, goes to the unit; the console echoes the
    // line as it took it, and its CR LF brings back CR too.
    std::string everyByte;
    for (int value = 0; value < 256; ++value) {
        if (value != '\r') everyByte.push_back(static_cast<char>(value));
    }
    site.Line(unit, everyByte + "\r");
    EXPECT_TRUE(site.WaitForData(unit, everyByte + "\r\n"));
    ASSERT_TRUE(site.WaitForFrame([&](const Frame& f) {
        return f.type == FrameType::WriteResult && f.unit == unit &&
               f.value == static_cast<std::uint32_t>(Remote::WriteResult::Written);
    }));
    // Nothing of the other units was sent: they were not opened.
    EXPECT_TRUE(site.DataOf(*numbers[0]).empty());

    site.Close(unit);
    site.CloseInput();
    EXPECT_EQ(site.Wait(), 0) << site.Errors();
    EXPECT_EQ(site.DecodeError(), "");
}

TEST(ServeTest, ADesktopThatOffersVersion2IsAnsweredWithVersion1AndServed) {
    // Without a site service --serve speaks version 1 only; a newer desktop's offer is taken.
    SiteClient site = Serve(1);
    ASSERT_TRUE(site.Started());
    site.Send(Remote::HelloFrame(Remote::kHighestVersion));
    const auto hello = site.WaitForFrame([](const Frame& f) { return f.type == FrameType::Hello; });
    ASSERT_TRUE(hello.has_value()) << site.Errors();
    EXPECT_EQ(hello->value, Remote::kProtocolVersion);
    const auto unit = site.WaitForUnit("Demo PBX 1");
    ASSERT_TRUE(unit.has_value());
    site.Open(*unit);
    site.Line(*unit, "echo offered-two\r");
    EXPECT_TRUE(site.WaitForData(*unit, "offered-two\r\nPBX> ")) << site.Errors();
    EXPECT_TRUE(site.DecodeError().empty()) << site.DecodeError();
}

TEST(ServeTest, AUnitThatGoesAndComesBackIsToldBothTimesAndReadsAgain) {
    SiteClient site = Serve(1);
    site.Hello();
    const auto unit = site.WaitForUnit("Demo PBX 1");
    ASSERT_TRUE(unit);
    site.Open(*unit);
    ASSERT_TRUE(site.WaitForData(*unit, "PBX> "));
    const std::size_t mark = site.FrameCount();
    site.Line(*unit, "restart\r");
    ASSERT_TRUE(site.WaitForUnit("Demo PBX 1", false));
    EXPECT_TRUE(site.WaitForFrame([&](const Frame& f) { return IsState(f, *unit, false); }, mark));
    // Back under the same number and read again without a new Open.
    ASSERT_TRUE(site.WaitForFrame(
        [&](const Frame& f) {
            return f.type == FrameType::Unit && f.unit == *unit && f.value == 1;
        },
        mark));
    ASSERT_TRUE(site.WaitForFrame([&](const Frame& f) { return IsState(f, *unit, true); }, mark));
    const std::string before = site.DataOf(*unit);
    site.Line(*unit, "echo back again\r");
    EXPECT_TRUE(site.WaitForData(*unit, "back again\r\nPBX> "));
    EXPECT_EQ(site.DataOf(*unit).find("back again\r\nPBX> "),
              site.DataOf(*unit).rfind("back again\r\nPBX> "));
    EXPECT_GT(site.DataOf(*unit).size(), before.size());
    site.CloseInput();
    EXPECT_EQ(site.Wait(), 0) << site.Errors();
}

TEST(ServeTest, DataBeyondTheCreditWaitsForMore) {
    SiteClient site = Serve(1);
    site.Hello();
    const auto unit = site.WaitForUnit("Demo PBX 1");
    ASSERT_TRUE(unit);
    site.Open(*unit);
    site.Line(*unit, "stream max\r");
    // The site stops at its initial credit and holds the rest until the client grants more.
    ASSERT_TRUE(site.WaitForDataSize(*unit, Remote::kInitialCredit));
    EXPECT_EQ(site.DataOf(*unit).size(), Remote::kInitialCredit);
    Frame credit;
    credit.type = FrameType::Credit;
    credit.unit = *unit;
    credit.value = 1000;
    site.Send(credit);
    ASSERT_TRUE(site.WaitForDataSize(*unit, Remote::kInitialCredit + 1000));
    site.Line(*unit, "stream 0\r");
    site.CloseInput();
    EXPECT_EQ(site.Wait(), 0) << site.Errors();
    EXPECT_EQ(site.DataOf(*unit).size(), Remote::kInitialCredit + 1000);
}

TEST(ServeTest, AClientThatNeverWaitsForAnswersIsCutOffBeforeLinesPileUp) {
    SiteClient site = Serve(1);
    site.Hello();
    const auto unit = site.WaitForUnit("Demo PBX 1");
    ASSERT_TRUE(unit);
    site.Open(*unit);
    ASSERT_TRUE(site.WaitForData(*unit, "PBX> "));
    // In one write, so the site reads them all before any answer: a desktop sends one at a time.
    std::string burst;
    Remote::Frame line;
    line.type = FrameType::Data;
    line.unit = *unit;
    line.bytes = "x";
    for (int i = 0; i < 300; ++i) Remote::AppendFrame(line, burst);
    site.SendRaw(burst);
    EXPECT_EQ(site.Wait(), 1);
    EXPECT_NE(site.Errors().find("without waiting for their answers"), std::string::npos)
        << site.Errors();
}

struct HostileCase {
    const char* what;
    std::string bytes;
    bool hello;
    const char* reasonHas;
};

class ServeHostile : public testing::TestWithParam<HostileCase> {};

TEST_P(ServeHostile, EndsTheSessionWithAMessageAndStatus1) {
    SiteClient site = Serve(1);
    if (GetParam().hello) site.Hello();
    ASSERT_TRUE(site.WaitForUnit("Demo PBX 1") || !GetParam().hello);
    site.SendRaw(GetParam().bytes);
    EXPECT_EQ(site.Wait(), 1);
    EXPECT_NE(site.Errors().find(GetParam().reasonHas), std::string::npos) << site.Errors();
    const auto goodbye =
        site.WaitForFrame([](const Frame& f) { return f.type == FrameType::Goodbye; });
    ASSERT_TRUE(goodbye);
    EXPECT_NE(goodbye->bytes.find(GetParam().reasonHas), std::string::npos);
}

std::string Raw(std::initializer_list<int> bytes) {
    std::string out;
    for (const int byte : bytes) out.push_back(static_cast<char>(byte));
    return out;
}

INSTANTIATE_TEST_SUITE_P(
    Table, ServeHostile,
    testing::Values(
        HostileCase{"unknown_type", Raw({77, 0, 0, 0, 0}), true, "unknown frame type 77"},
        HostileCase{"huge_length", Raw({5, 0x7F, 0xFF, 0xFF, 0xFF}), true, "bound"},
        HostileCase{"no_greeting", Raw({3, 0, 0, 0, 4, 0, 0, 0, 0}), false, "greeting"},
        HostileCase{"unit_never_told", Raw({3, 0, 0, 0, 4, 0, 0, 0, 9}), true, "unit 9"},
        HostileCase{"site_only_frame", Raw({7, 0, 0, 0, 5, 0, 0, 0, 0, 1}), true,
                    "only a site sends"}),
    [](const testing::TestParamInfo<HostileCase>& param) { return std::string(param.param.what); });

}  // namespace
