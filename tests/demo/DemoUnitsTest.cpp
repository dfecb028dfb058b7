// The demo units as both programs set them up: the count --simulate takes, the names, the unit
// models, and what the USB layer sees once they are plugged in.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <optional>
#include <string>
#include <vector>

#include "demo/DemoUnits.h"
#include "usb/UnitModels.h"
#include "usb/UnitSurvey.h"
#include "usblib/SimulatedUsb.h"
#include "usblib/UsbBackend.h"

namespace {

using namespace std::chrono_literals;

// Makes demo units and checks their names, models and plugged state against the index they were
// made with, and then against what a survey of the USB layer lists. The selected backend, the
// simulated bus and the models in force are shared by all tests in the process, so the fixture
// starts from the simulated backend and puts the three back afterwards. Some tests first move to
// another backend, to see whether a call switches it. ModelOf reads the model from the unit's own
// configuration.
UnitModel ModelOf(DemoUnit& unit) {
    const SimulatedUnit::Config& config = unit.Unit().GetConfig();
    return UnitModel{config.vendorId, config.productId};
}

// The backend a refused or a good call starts from, so that the test sees whether it changed.
UsbBackendKind SelectAnotherBackendIfThereIsOne() {
    if (UsbBackendAvailable(UsbBackendKind::Libusb)) {
        UsbSelectBackend(UsbBackendKind::Libusb);
    }
    // Returns what is really selected, not what was asked for. Where libusb is not available the
    // backend stays as it was, and the comparison with it still holds.
    return UsbSelectedBackend();
}

class DemoUnitsTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(UsbSelectBackend(UsbBackendKind::Simulated));
        SimulatedUsb::Reset();
    }
    void TearDown() override {
        SetUnitModelsInForce({});
        // A refused count can leave libusb selected, so the simulated backend is chosen again
        // before the next test.
        UsbSelectBackend(UsbBackendKind::Simulated);
        SimulatedUsb::Reset();
    }
};

TEST(DemoUnitCountTest, PlainDigitsFromOneToSixteenAndNothingElse) {
    struct Case {
        const char* text;
        std::optional<int> count;
    };
    // A leading zero is allowed and stays decimal, so "03" is 3. The twenty nines are more than 64
    // bits can hold and must be refused, not wrapped into some small number. Signs, blanks and a
    // hex prefix are refused although common number parsers accept some of them.
    const Case cases[] = {
        {"1", 1},
        {"2", 2},
        {"16", 16},
        {"03", 3},
        {"0", std::nullopt},
        {"17", std::nullopt},
        {"100", std::nullopt},
        {"99999999999999999999", std::nullopt},
        {"", std::nullopt},
        {"+3", std::nullopt},
        {"-1", std::nullopt},
        {" 3", std::nullopt},
        {"3 ", std::nullopt},
        {"0x3", std::nullopt},
        {"three", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ReadDemoUnitCount(c.text), c.count);
    }
    EXPECT_EQ(DemoUnitCountError(), "--simulate takes a number of units from 1 to 16");
}

TEST(DemoUnitNameTest, CountsFromOne) {
    struct Case {
        int number;
        const char* name;
    };
    for (const Case& c : {Case{1, "Demo PBX 1"}, Case{2, "Demo PBX 2"}, Case{16, "Demo PBX 16"}}) {
        EXPECT_EQ(DemoUnitName(c.number), c.name);
    }
}

TEST_F(DemoUnitsTest, PlugsInNamedUnitsOnTheSimulatedBackendThatTheUsbLayerLists) {
    // The smallest count, one between and the largest. Each round's units are destroyed at its
    // end, so the next survey lists only its own.
    for (const int count : {1, 3, kMaxDemoUnits}) {
        SCOPED_TRACE(count);
        SelectAnotherBackendIfThereIsOne();
        const std::vector<std::unique_ptr<DemoUnit>> units = PlugInDemoUnits(count);
        ASSERT_EQ(units.size(), static_cast<std::size_t>(count));
        EXPECT_EQ(UsbSelectedBackend(), UsbBackendKind::Simulated);

        std::vector<std::string> expected;
        for (int number = 1; number <= count; ++number) {
            expected.push_back(DemoUnitName(number));
            // Names count from 1 and the vector from 0, so "Demo PBX 1" is units[0].
            EXPECT_EQ(units[static_cast<std::size_t>(number - 1)]->Name(), expected.back());
            EXPECT_TRUE(units[static_cast<std::size_t>(number - 1)]->IsPluggedIn());
        }
        const UnitSurvey survey = SurveyUnits(UnitModelsInForce(), 20s);
        EXPECT_EQ(survey.startFailure, "");
        std::vector<std::string> listed;
        for (const SurveyedUnit& unit : survey.units) {
            EXPECT_EQ(unit.status, kUsbSuccess) << unit.name;
            listed.push_back(unit.name);
        }
        // Both lists are sorted because the test relies on no order of arrival, and as text "Demo
        // PBX 10" comes before "Demo PBX 2".
        std::sort(listed.begin(), listed.end());
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(listed, expected);
    }
}

TEST_F(DemoUnitsTest, RefusesACountOutsideTheLimitsAndChangesNothing) {
    // Takes the nearest value beyond each limit and the extremes of int, where arithmetic on the
    // count before the check could overflow.
    for (const int count : {0, -1, kMaxDemoUnits + 1, INT_MIN, INT_MAX}) {
        SCOPED_TRACE(count);
        // Taken before the call: a refused count must leave the backend alone, whereas a good one
        // switches to the simulated one.
        const UsbBackendKind before = SelectAnotherBackendIfThereIsOne();
        EXPECT_TRUE(PlugInDemoUnits(count).empty());
        EXPECT_EQ(UsbSelectedBackend(), before);
    }
}

// Both programs serve both unit models in a demo, whatever models are in force.
TEST_F(DemoUnitsTest, TheFirstTwoModelsInForceTakeTurns) {
    const UnitModel a{0x1209, 0x0001};
    const UnitModel b{0x1209, 0x0002};
    const UnitModel c{0xabcd, 0x0042};
    struct Case {
        std::vector<UnitModel> inForce;
        std::vector<UnitModel> expected;  // unit by unit
    };
    // With a single model each unit gets it. With three, the third is left out: units 0 to 4 get
    // c, a, c, a, c.
    const Case cases[] = {
        {{a, b}, {a, b, a, b, a}},
        {{c}, {c, c, c, c, c}},
        {{c, a, b}, {c, a, c, a, c}},
    };
    for (const Case& each : cases) {
        // Has to come before the units are made, since their models are taken from the list then
        // in force.
        SetUnitModelsInForce(each.inForce);
        const std::vector<std::unique_ptr<DemoUnit>> units =
            PlugInDemoUnits(static_cast<int>(each.expected.size()));
        ASSERT_EQ(units.size(), each.expected.size());
        for (std::size_t i = 0; i < units.size(); ++i) {
            SCOPED_TRACE(units[i]->Name());
            EXPECT_EQ(ModelOf(*units[i]), each.expected[i]);
        }
        // A unit added later (the Simulator's "Add unit") goes on taking turns.
        for (const std::size_t index : {std::size_t{5}, std::size_t{6}}) {
            SCOPED_TRACE(index);
            const std::unique_ptr<DemoUnit> added = MakeDemoUnit("Added", index);
            // The first remainder picks turn 0 or 1, the second keeps it inside a list of one.
            // Index 5 gives 1, so a for {c, a, b}; for {c} the 1 becomes 0 and gives c.
            EXPECT_EQ(ModelOf(*added), each.inForce[index % 2 % each.inForce.size()]);
            // MakeDemoUnit only makes the unit; plugging it in is left to the caller.
            EXPECT_FALSE(added->IsPluggedIn());
        }
    }
}

}  // namespace
