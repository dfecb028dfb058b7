// Kestrune --list's survey on the simulated backend: which units it prints and how, and its
// exit status.
#include <gtest/gtest.h>

#include <cstdio>
#include <regex>
#include <string>
#include <vector>

#include "usb/UnitModels.h"
#include "usb/UnitSurvey.h"
#include "usblib/SimulatedUsb.h"
#include "usblib/UsbBackend.h"

namespace {

using namespace std::chrono_literals;

// The defaults let a row in the case table name only what makes its unit special. openFailure is
// passed on as the status of opening the unit, and failClaim makes selecting its interface fail,
// so a unit can fail at either of two steps.
struct PluggedUnit {
    std::uint16_t vendorId;
    std::uint16_t productId;
    const char* name;
    UsbStatus openFailure = kUsbSuccess;
    bool failClaim = false;
};

// The printed survey, with device addresses (given out process-wide) shown as "NNN".
std::string Printed(const UnitSurvey& survey, int& exitStatus) {
    std::FILE* out = std::tmpfile();
    exitStatus = PrintSurvey(survey, out);
    // Going back to the start is needed twice over: the text has just been written, so the
    // position is at its end, and C requires a repositioning call between writing to a stream and
    // reading from it.
    std::rewind(out);
    std::string text;
    // The character stays an int until it has been compared with EOF; as a char, a byte of 0xFF
    // could be taken for the end of the text.
    for (int c = std::fgetc(out); c != EOF; c = std::fgetc(out)) text += static_cast<char>(c);
    std::fclose(out);
    // Every match is replaced, so the address inside a failure reason is masked along with the one
    // at the start of the line: "device 007" becomes "device NNN" in both places.
    return std::regex_replace(text, std::regex("device [0-9]{3}"), "device NNN");
}

class UnitSurveyTest : public ::testing::Test {
protected:
    // A fatal failure here makes GoogleTest skip the test body, so no test goes on without the
    // simulated backend.
    void SetUp() override { ASSERT_TRUE(UsbSelectBackend(UsbBackendKind::Simulated)); }
    void TearDown() override { SimulatedUsb::Reset(); }
};

// One opened unit is enough for exit status 0, even when another fails. Units are expected in
// plug-in order, not in the order of the models: "Second" (0002) is plugged in before "First"
// (0001) and printed before it.
TEST_F(UnitSurveyTest, PrintsEveryMatchingUnitAndExitsZeroOnlyWhenOneOpened) {
    const std::vector<UnitModel> models = {{0x1209, 0x0001}, {0x1209, 0x0002}};
    const struct {
        const char* what;
        std::vector<PluggedUnit> units;
        std::string printed;
        int exitStatus;
    } cases[] = {
        {"no unit", {}, "No unit found (ids 1209:0001,1209:0002).\n", 1},
        {"a foreign device only",
         {{0x046d, 0xc077, "Mouse"}},
         "No unit found (ids 1209:0001,1209:0002).\n",
         1},
        {"one unit",
         {{0x1209, 0x0001, "PBX Front"}},
         "\"PBX Front\" 1209:0001 on bus 001 device NNN: opened\n",
         0},
        {"both models and a foreign device",
         {{0x1209, 0x0002, "Second"}, {0x046d, 0xc077, "Mouse"}, {0x1209, 0x0001, "First"}},
         "\"Second\" 1209:0002 on bus 001 device NNN: opened\n"
         "\"First\" 1209:0001 on bus 001 device NNN: opened\n",
         0},
        {"a unit without access",
         {{0x1209, 0x0001, "Locked", kUsbAccessDenied}},
         "1209:0001 on bus 001 device NNN: not opened: Unit 1209:0001 on bus 001 device NNN "
         "cannot be opened: permission denied. Install the udev rule (Kestrune --udev-rule, see "
         "\"No unit listed?\" in the README), make sure you are logged in at this seat, then "
         "replug the unit.\n",
         1},
        {"a unit that cannot be claimed, and one that can",
         {{0x1209, 0x0001, "Claimed elsewhere", kUsbSuccess, true}, {0x1209, 0x0002, "Free"}},
         "1209:0001 on bus 001 device NNN: not opened: Unit 1209:0001 on bus 001 device NNN "
         "cannot be opened: operation failed.\n"
         "\"Free\" 1209:0002 on bus 001 device NNN: opened\n",
         0},
        {"a name with control characters",
         {{0x1209, 0x0001, "Bad\r\nName"}},
         "\"Bad??Name\" 1209:0001 on bus 001 device NNN: opened\n",
         0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Holds a reference to each unit until the case is over, so they all exist while the
        // survey runs.
        std::vector<std::shared_ptr<SimulatedUnit>> plugged;
        for (const PluggedUnit& p : c.units) {
            SimulatedUnit::Config config;
            config.vendorId = p.vendorId;
            config.productId = p.productId;
            config.nameDescriptor = SimulatedUnit::Utf16Name(p.name);
            config.openFailure = p.openFailure;
            config.failSetInterface = p.failClaim;
            plugged.push_back(SimulatedUsb::CreateUnit(config));
            plugged.back()->PlugIn();
        }
        // Units present at start are reported at once, and the survey ends soon after; with
        // none to report it waits the whole time.
        const UnitSurvey survey = SurveyUnits(models, c.exitStatus == 0 ? 20s : 1s);
        // Neither expected status is -1, so a value left over from here cannot pass for a result.
        int exitStatus = -1;
        EXPECT_EQ(Printed(survey, exitStatus), c.printed);
        EXPECT_EQ(exitStatus, c.exitStatus);
        // All cases run inside one test and TearDown comes only after the last, so each case has
        // to clear its own units before the next one counts what is plugged in.
        SimulatedUsb::Reset();
    }
}

TEST_F(UnitSurveyTest, AFailedStartIsPrintedWithItsReason) {
    SimulatedUsb::FailStarts(kUsbAccessDenied);
    // No unit is plugged in, yet the text must differ from "No unit found": a failed start says
    // nothing about which units are there.
    const UnitSurvey survey = SurveyUnits({{0x1209, 0x0001}}, 1s);
    int exitStatus = -1;
    EXPECT_EQ(Printed(survey, exitStatus),
              "The USB library could not start (simulated USB start failure: permission denied), "
              "so no unit can be listed.\n");
    EXPECT_EQ(exitStatus, 1);
}

TEST_F(UnitSurveyTest, LetsEveryUnitGoSoThatTheProgramCanOpenItAfterwards) {
    SimulatedUnit::Config config;
    config.vendorId = 0x1209;
    config.productId = 0x0001;
    config.nameDescriptor = SimulatedUnit::Utf16Name("Again");
    auto unit = SimulatedUsb::CreateUnit(config);
    unit->PlugIn();
    // The second round is the real check: a device handle or claimed interface kept by the first
    // survey would get in the way of opening the unit again.
    for (int round = 0; round < 2; ++round) {
        const UnitSurvey survey = SurveyUnits({{0x1209, 0x0001}}, 20s);
        ASSERT_EQ(survey.units.size(), 1u) << "round " << round;
        EXPECT_EQ(survey.units[0].status, kUsbSuccess);
        EXPECT_EQ(survey.units[0].name, "Again");
    }
}

}  // namespace
