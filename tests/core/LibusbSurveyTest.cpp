// Kestrune --list's survey on the libusb backend, against units emulated by umockdev: one the
// user may open and one whose device node the user may not. Runs under umockdev-wrapper.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "AccessChecks.h"
#include "EmulatedBus.h"
#include "usb/UnitModels.h"
#include "usb/UnitSurvey.h"
#include "usblib/UsbBackend.h"

namespace {

using namespace std::chrono_literals;

// The tests call SurveyUnits directly, so neither the registry nor a window is set up. Units stay
// on the emulated bus until TearDown, which also selects the simulated backend again for whatever
// runs next.
class LibusbSurveyTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(UsbSelectBackend(UsbBackendKind::Libusb));
        bus = EmulatedBus::instance;
        ASSERT_NE(bus, nullptr);
    }
    void TearDown() override {
        for (EmulatedUsbUnit* unit : present) bus->Remove(unit);
        UsbSelectBackend(UsbBackendKind::Simulated);
    }
    EmulatedUsbUnit* AddUnit(const UnitModel& model, const std::string& name) {
        EmulatedUsbUnit* unit = bus->Add({model.vendorId, model.productId, name});
        if (unit != nullptr) present.push_back(unit);
        return unit;
    }

    EmulatedBus* bus = nullptr;
    std::vector<EmulatedUsbUnit*> present;
};

TEST_F(LibusbSurveyTest, ListsAUnitItMayOpenAndSaysWhyItCannotOpenTheOther) {
    ASSERT_NE(AddUnit(kUnitModels[0], "Open PBX"), nullptr);
    EmulatedUsbUnit* locked = AddUnit(kUnitModels[1], "Locked PBX");
    ASSERT_NE(locked, nullptr);
    ASSERT_TRUE(bus->DenyAccess(locked));

    // A named object lives to the end of the test, so the survey runs within its lifetime; a
    // temporary would be gone after its own statement. Access to the unit is denied beforehand.
    const AccessChecks asAUser;
    const UnitSurvey survey = SurveyUnits({kUnitModels[0], kUnitModels[1]}, 20s);
    ASSERT_TRUE(survey.startFailure.empty()) << survey.startFailure;
    ASSERT_EQ(survey.units.size(), 2u);
    // The order of the survey is not relied on: the unit that opened is found by its status. If
    // neither opened, this is the second unit and the checks below fail.
    const SurveyedUnit& opened =
        survey.units[0].status == kUsbSuccess ? survey.units[0] : survey.units[1];
    // Comparing addresses picks the other element, whichever place the opened unit has.
    const SurveyedUnit& refused = &opened == &survey.units[0] ? survey.units[1] : survey.units[0];
    EXPECT_EQ(opened.name, "Open PBX");
    EXPECT_EQ(opened.vendorId, kUnitModels[0].vendorId);
    EXPECT_EQ(opened.busNumber, 1);
    EXPECT_EQ(refused.status, kUsbAccessDenied);
    EXPECT_EQ(refused.productId, kUnitModels[1].productId);
    const std::string line = SurveyLine(refused);
    // Ids are printed with four hexadecimal digits and the bus with three digits, so bus 1 reads
    // 001. The device number is not fixed by the test and is left out of the match.
    EXPECT_NE(line.find("1209:0002 on bus 001 device "), std::string::npos) << line;
    EXPECT_NE(line.find("permission denied"), std::string::npos) << line;
    EXPECT_NE(line.find("udev rule"), std::string::npos) << line;
    // The temporary file takes the printed text and vanishes when closed; the test judges the
    // return value alone. One unit that opens is enough for 0, even with another refused.
    std::FILE* sink = std::tmpfile();
    EXPECT_EQ(PrintSurvey(survey, sink), 0);
    std::fclose(sink);
}

// Counterpart to the mixed case: the unit is found and listed, but as none could be opened the
// status is 1.
TEST_F(LibusbSurveyTest, OnlyAUnitWithoutAccessMeansExitStatusOne) {
    EmulatedUsbUnit* locked = AddUnit(kUnitModels[0], "Locked PBX");
    ASSERT_NE(locked, nullptr);
    ASSERT_TRUE(bus->DenyAccess(locked));
    const AccessChecks asAUser;
    const UnitSurvey survey = SurveyUnits({kUnitModels[0]}, 20s);
    ASSERT_EQ(survey.units.size(), 1u);
    EXPECT_EQ(survey.units[0].status, kUsbAccessDenied);
    std::FILE* sink = std::tmpfile();
    EXPECT_EQ(PrintSurvey(survey, sink), 1);
    std::fclose(sink);
}

}  // namespace
