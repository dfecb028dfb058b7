// What the driver reports when the USB library cannot start or a unit cannot be opened, and the
// unit models chosen at run time.
#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include "DriverFixture.h"
#include "usb/UnitListWindow.h"
#include "usb/UnitModels.h"
#include "usb/UsbProblemText.h"

namespace {

// Runs the driver against simulated units that fail to start, open or be claimed, and checks the
// text that reaches the window. ProblemRecordingWindow takes the main window's place: the fixture
// puts it in g_pMainDialog, the driver posts problems to it, and the tests poll a copy of its list
// until enough have come in. Failures are set before the driver starts or before the unit is
// plugged in. The unit models in force outlive a test, so the fixture puts the build's models
// back; the UnitModelsTest cases need no driver.
class ProblemRecordingWindow final : public UnitListWindow {
public:
    void PostSystemsChanged() override {}
    // The lock lets a problem be posted from another thread while the test is polling Problems().
    void PostUsbProblem(const std::string& text) override {
        std::lock_guard lock(m_mutex);
        m_problems.push_back(text);
    }
    // Hands out a copy made under the lock, so a caller can index it while further problems are
    // still being posted.
    std::vector<std::string> Problems() const {
        std::lock_guard lock(m_mutex);
        return m_problems;
    }

private:
    mutable std::mutex m_mutex;
    std::vector<std::string> m_problems;
};

class UsbProblemTest : public DriverFixture {
protected:
    void SetUp() override {
        DriverFixture::SetUp();
        // Set after the base SetUp, so that this window is the one in place when a test starts the
        // driver.
        g_pMainDialog = &problemWindow;
    }
    void TearDown() override {
        DriverFixture::TearDown();
        // An empty list brings back the build's models; without this, the three models one test
        // sets would still select units in the next.
        SetUnitModelsInForce({});
    }
    // Counts every problem since the fixture was made, so callers pass a running total. More than
    // `count` also ends the wait, which is why the tests compare the exact number separately.
    bool WaitForProblems(std::size_t count) {
        return PollUntil([&] { return problemWindow.Problems().size() >= count; });
    }

    // A member of the fixture, so it still exists while TearDown runs and g_pMainDialog points at
    // it.
    ProblemRecordingWindow problemWindow;
};

TEST_F(UsbProblemTest, AFailedStartSaysWhyAndIsNotMistakenForNoUnit) {
    SimulatedUsb::FailStarts(kUsbNotSupported);
    EXPECT_FALSE(StartUsbDriver(context));
    EXPECT_EQ(context.startFailure, "simulated USB start failure: not supported");
    EXPECT_EQ(UsbStartFailureText(context.startFailure),
              "The USB library could not start (simulated USB start failure: not supported), so "
              "no unit can be listed.");
}

TEST_F(UsbProblemTest, AStartThatSucceedsLeavesNoFailureBehind) {
    SimulatedUsb::FailStarts(kUsbSuccess);
    auto unit = MakeUnit("PBX-1");
    unit->PlugIn();
    EXPECT_TRUE(StartUsbDriver(context));
    EXPECT_TRUE(context.startFailure.empty());
}

TEST_F(UsbProblemTest, AUnitThatCannotBeOpenedOrClaimedIsReportedWithWhereItIsAndWhy) {
    // A unit fails either in the open itself or, with an open that succeeds, when its interface is
    // set; both must read "cannot be opened". Only a denied permission brings the advice about a
    // udev rule.
    const struct {
        UsbStatus openFailure;
        bool failClaim;
        const char* reason;
        bool advisesUdevRule;
    } cases[] = {
        {kUsbAccessDenied, false, "cannot be opened: permission denied.", true},
        {kUsbBusy, false, "cannot be opened: busy", false},
        {kUsbSuccess, true, "cannot be opened: operation failed.", false},
    };
    auto fine = MakeUnit("Fine");  // ends the wait for a first unit at once
    fine->PlugIn();
    ASSERT_TRUE(StartUsbDriver(context));
    // The program says a problem under its own name; the USB layer only hands it over.
    ::testing::internal::CaptureStderr();
    // Problems pile up over the cases, so the waits are for 1, 2 and 3. Each case sees its own
    // problem in before the next unit is plugged in, which makes back() the right one to read.
    std::size_t reported = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reason);
        SimulatedUnit::Config config = UnitConfig(SimulatedUnit::Utf16Name("Locked"), 1);
        config.openFailure = c.openFailure;
        config.failSetInterface = c.failClaim;
        auto unit = MakeUnit(config);
        unit->PlugIn();
        ASSERT_TRUE(WaitForProblems(++reported));
        const std::string text = problemWindow.Problems().back();
        // rfind from position 0 can match only at the start of the text. The device number that
        // follows is left unchecked.
        EXPECT_EQ(text.rfind("Unit 1209:0002 on bus 001 device ", 0), 0u) << text;
        EXPECT_NE(text.find(c.reason), std::string::npos) << text;
        // Compares two truth values, so advice in the wrong case fails just as missing advice
        // does.
        EXPECT_EQ(text.find("udev rule") != std::string::npos, c.advisesUdevRule) << text;
        EXPECT_FALSE(FindSystem("Locked"));
    }
    // Catches a problem reported twice, which waiting for "at least" that many would let through.
    EXPECT_EQ(problemWindow.Problems().size(), std::size(cases));
    const std::string said = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(said.find("cannot be opened"), std::string::npos) << said;
}

TEST_F(UsbProblemTest, AUnitThatWentAwayWhileBeingOpenedIsNoProblemToReport) {
    auto fine = MakeUnit("Fine");
    fine->PlugIn();
    ASSERT_TRUE(StartUsbDriver(context));
    SimulatedUnit::Config gone = UnitConfig(SimulatedUnit::Utf16Name("Gone"));
    gone.openFailure = kUsbDeviceGone;
    auto vanished = MakeUnit(gone);
    vanished->PlugIn();
    // Reports keep their order: once the locked unit's is in, the vanished one's would be too.
    SimulatedUnit::Config locked = UnitConfig(SimulatedUnit::Utf16Name("Locked"));
    locked.openFailure = kUsbAccessDenied;
    auto lockedUnit = MakeUnit(locked);
    lockedUnit->PlugIn();
    ASSERT_TRUE(WaitForProblems(1));
    ASSERT_EQ(problemWindow.Problems().size(), 1u);
    EXPECT_NE(problemWindow.Problems()[0].find("permission denied"), std::string::npos);
}

TEST_F(UsbProblemTest, TheModelsInForceSelectTheUnitsWhateverTheirNumber) {
    // Set before the driver starts; the three entries are what matchTable is expected to hold at
    // the end.
    SetUnitModelsInForce({{0x1234, 0x0001}, {0x1234, 0x0002}, {0xabcd, 0xef01}});
    std::vector<std::shared_ptr<SimulatedUnit>> units;
    const struct {
        std::uint16_t vendorId, productId;
        const char* name;
    } plugged[] = {{0x1234, 0x0001, "A"},
                   {0x1234, 0x0002, "B"},
                   {0xabcd, 0xef01, "C"},
                   {kUnitModels[0].vendorId, kUnitModels[0].productId, "Build default"}};
    for (const auto& p : plugged) {
        SimulatedUnit::Config config = UnitConfig(SimulatedUnit::Utf16Name(p.name));
        config.vendorId = p.vendorId;
        config.productId = p.productId;
        units.push_back(MakeUnit(config));
        units.back()->PlugIn();
    }
    ASSERT_TRUE(StartUsbDriver(context));
    EXPECT_TRUE(WaitForSystem("A"));
    EXPECT_TRUE(WaitForSystem("B"));
    EXPECT_TRUE(WaitForSystem("C"));
    // Looked up once the other three are listed, so that the check is not made on a list that is
    // still empty.
    EXPECT_FALSE(FindSystem("Build default"));
    EXPECT_EQ(context.matchTable.size(), 3u);
}

TEST(UnitModelsTest, AnEmptyChoiceRestoresTheBuildsModels) {
    SetUnitModelsInForce({{1, 2}});
    EXPECT_EQ(UnitModelsInForce(), (std::vector<UnitModel>{{1, 2}}));
    SetUnitModelsInForce({});
    EXPECT_EQ(UnitModelsInForce(), (std::vector<UnitModel>{kUnitModels[0], kUnitModels[1]}));
}

TEST(UnitModelsTest, TheUdevRuleHasOneLineForEachModel) {
    // The second model has leading zeros: 0x00ab must come out as the four digits 00ab, not as ab.
    const std::string rule = UdevRuleText({{0x1234, 0x5678}, {0x00ab, 0x0001}});
    EXPECT_NE(rule.find("ATTR{idVendor}==\"1234\", ATTR{idProduct}==\"5678\", TAG+=\"uaccess\"\n"),
              std::string::npos);
    EXPECT_NE(rule.find("ATTR{idVendor}==\"00ab\", ATTR{idProduct}==\"0001\", TAG+=\"uaccess\"\n"),
              std::string::npos);
    std::size_t rules = 0;
    for (std::size_t at = rule.find("SUBSYSTEM=="); at != std::string::npos;
         at = rule.find("SUBSYSTEM==", at + 1))
        ++rules;
    EXPECT_EQ(rules, 2u);
}

TEST(UnitModelsTest, AConsoleNameShowsControlCharactersAsQuestionMarksAndLatin1AsUtf8) {
    // Carriage return, line feed and escape give the first three question marks, "[2J" stays as it
    // is, 0x7f and 0x85 give two more, and the single byte 0xe9 becomes the two bytes c3 a9.
    EXPECT_EQ(PrintableUnitName(std::string("PBX\r\n\x1b[2J\x7f\x85") + "\xe9"),
              "PBX???[2J??\xc3\xa9");
}

}  // namespace
