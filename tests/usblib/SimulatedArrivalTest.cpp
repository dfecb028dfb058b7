// Arrival and removal of virtual units as a driver on the simulated backend reports them.
#include <atomic>
#include <chrono>
#include <map>
#include <thread>

#include "PollUntil.h"
#include "SimulatedUsbFixture.h"
#include "protocol/UnitProtocol.h"

namespace {

using Kind = AttachRecorder::Kind;
using UnitProtocol::kReadPipe;
using UnitProtocol::kWritePipe;

TEST_F(SimulatedUsbTest, ReportsUnitsPresentAtStartAndThoseThatComeLaterOnOneThreadOfItsOwn) {
    auto present = SimulatedUsb::CreateUnit(UnitConfig("Present", 64));
    SimulatedUnit::Config laterConfig = UnitConfig("Later", 512);
    laterConfig.productId = kOtherTestProduct;
    laterConfig.interfaceNumber = 3;
    auto later = SimulatedUsb::CreateUnit(laterConfig);
    // One unit is plugged in before the driver starts and the other only after the first report
    // has come. That wait fixes the order, so index 0 below is surely the present unit and index 1
    // the later one.
    present->PlugIn();

    ASSERT_EQ(StartDriver(), kUsbSuccess);
    ASSERT_TRUE(recorder.WaitForReports(1));
    later->PlugIn();
    ASSERT_TRUE(recorder.WaitForReports(2));

    const auto reports = recorder.Reports();
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_EQ(reports[0].kind, Kind::Attach);
    EXPECT_EQ(reports[0].description.productId, kTestProduct);
    EXPECT_EQ(reports[0].description.pipes.at(0).maxPacketSize, 64u);
    EXPECT_EQ(reports[1].kind, Kind::Attach);
    EXPECT_EQ(reports[1].description.vendorId, kTestVendor);
    EXPECT_EQ(reports[1].description.productId, kOtherTestProduct);
    EXPECT_EQ(reports[1].description.interfaceNumber, 3);
    EXPECT_EQ(reports[1].description.alternateSetting, 0);
    ASSERT_EQ(reports[1].description.pipes.size(), 2u);
    EXPECT_EQ(reports[1].description.pipes[0].address, kReadPipe);
    EXPECT_EQ(reports[1].description.pipes[0].type, UsbPipeType::Bulk);
    EXPECT_EQ(reports[1].description.pipes[0].maxPacketSize, 512u);
    EXPECT_EQ(reports[1].description.pipes[1].address, kWritePipe);
    // Two units attached together must have distinct handles, and both callbacks must share one
    // thread that is not the test's own.
    EXPECT_NE(reports[0].device, reports[1].device);
    EXPECT_NE(reports[0].thread, std::this_thread::get_id());
    EXPECT_EQ(reports[0].thread, reports[1].thread);
}

TEST_F(SimulatedUsbTest, IgnoresUnitsOutsideTheMatchTable) {
    SimulatedUnit::Config otherConfig = UnitConfig("Other");
    otherConfig.productId = 0x7777;
    auto other = SimulatedUsb::CreateUnit(otherConfig);
    auto wanted = SimulatedUsb::CreateUnit(UnitConfig("Wanted"));
    ASSERT_EQ(StartDriver(), kUsbSuccess);

    // The unmatched unit goes first both times. A report about it would then take the place of the
    // wanted unit's, and the product or handle checks below would fail.
    other->PlugIn();
    wanted->PlugIn();
    ASSERT_TRUE(recorder.WaitForReports(1));
    other->PullOut();
    wanted->PullOut();
    ASSERT_TRUE(recorder.WaitForReports(2));

    const auto reports = recorder.Reports();
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_EQ(reports[0].description.productId, kTestProduct);
    EXPECT_EQ(reports[1].kind, Kind::Detach);
    EXPECT_EQ(reports[1].device, reports[0].device);
}

TEST_F(SimulatedUsbTest, ReportsRemovalOnlyOfAcceptedUnits) {
    // Declines by interface number, so the two units differ to the callback only in that field. A
    // declined arrival is still recorded, which is why two reports are awaited after the plug-ins.
    recorder.decide = [](UsbDeviceHandle, const UsbDeviceDescription& description) {
        return description.interfaceNumber != 9;
    };
    SimulatedUnit::Config declinedConfig = UnitConfig("Declined");
    declinedConfig.interfaceNumber = 9;
    auto declined = SimulatedUsb::CreateUnit(declinedConfig);
    auto accepted = SimulatedUsb::CreateUnit(UnitConfig("Accepted"));
    ASSERT_EQ(StartDriver(), kUsbSuccess);

    declined->PlugIn();
    accepted->PlugIn();
    ASSERT_TRUE(recorder.WaitForReports(2));
    declined->PullOut();
    accepted->PullOut();
    // Two arrivals plus one removal make three. The declined unit is pulled out first, so a
    // wrongly reported removal of it would show up as the third report, with the wrong handle.
    ASSERT_TRUE(recorder.WaitForReports(3));
    StopDriver();  // every queued report has run once this returns

    const auto reports = recorder.Reports();
    ASSERT_EQ(reports.size(), 3u);
    EXPECT_EQ(reports[2].kind, Kind::Detach);
    EXPECT_EQ(reports[2].device, reports[1].device);
}

TEST_F(SimulatedUsbTest, WithoutAcceptControlEveryArrivalIsTaken) {
    recorder.decide = [](UsbDeviceHandle, const UsbDeviceDescription&) { return false; };
    auto unit = SimulatedUsb::CreateUnit(UnitConfig());
    // Starting with 0 instead of the fixture's default turns the callback's answer into a mere
    // notification: it returns false here, yet the unit counts as taken and its removal is
    // reported.
    ASSERT_EQ(StartDriver(0), kUsbSuccess);

    unit->PlugIn();
    ASSERT_TRUE(recorder.WaitForReports(1));
    unit->PullOut();

    ASSERT_TRUE(recorder.WaitForReports(2));
    EXPECT_EQ(recorder.Reports()[1].kind, Kind::Detach);
}

TEST_F(SimulatedUsbTest, ReplugArrivesAsNewDeviceAndTheOldHandleStaysGone) {
    auto unit = SimulatedUsb::CreateUnit(UnitConfig());
    const UsbDeviceHandle first = Attach(unit);
    ASSERT_NE(first, nullptr);
    unit->PullOut();
    // Attach was the first report and the removal is the second. Waiting for it keeps the old
    // device's detach from mixing with the reports of the second attach.
    ASSERT_TRUE(recorder.WaitForReports(2));
    const UsbDeviceHandle second = Attach(unit);
    ASSERT_NE(second, nullptr);

    EXPECT_NE(first, second);
    // Queued after the replug, so the unit is present and has data when the old handle is tried.
    // The refusal therefore comes from the handle itself, and the byte is still there for the new
    // one.
    unit->QueueData("x");
    char byte = 0;
    std::uint32_t count = 0;
    EXPECT_EQ(UsbTransfer(first, kReadPipe, true, 0, &byte, 1, &count, nullptr, 0), kUsbDeviceGone);
    EXPECT_EQ(UsbTransfer(second, kReadPipe, true, 0, &byte, 1, &count, nullptr, 100), kUsbSuccess);
    EXPECT_EQ(byte, 'x');
}

TEST_F(SimulatedUsbTest, ResetPullsOutEveryUnit) {
    auto first = SimulatedUsb::CreateUnit(UnitConfig("First"));
    auto second = SimulatedUsb::CreateUnit(UnitConfig("Second"));
    ASSERT_NE(Attach(first), nullptr);
    ASSERT_NE(Attach(second), nullptr);

    SimulatedUsb::Reset();

    // Two arrivals and two removals. Which unit is removed first is left open, so only the kinds
    // of the last two reports are checked.
    ASSERT_TRUE(recorder.WaitForReports(4));
    EXPECT_FALSE(first->IsPluggedIn());
    EXPECT_FALSE(second->IsPluggedIn());
    const auto reports = recorder.Reports();
    EXPECT_EQ(reports[2].kind, Kind::Detach);
    EXPECT_EQ(reports[3].kind, Kind::Detach);
}

TEST_F(SimulatedUsbTest, UnitPulledOutBeforeItsArrivalRanIsNotReported) {
    // The first callback holds the layer's thread while the second unit comes and goes.
    std::atomic<bool> entered{false};
    std::atomic<bool> release{false};
    recorder.decide = [&](UsbDeviceHandle, const UsbDeviceDescription&) {
        entered = true;
        EXPECT_TRUE(PollUntil([&] { return release.load(); }));
        return true;
    };
    auto blocker = SimulatedUsb::CreateUnit(UnitConfig("Blocker"));
    auto fleeting = SimulatedUsb::CreateUnit(UnitConfig("Fleeting"));
    ASSERT_EQ(StartDriver(), kUsbSuccess);
    blocker->PlugIn();
    // The blocker's arrival must already be inside the callback before the second unit moves.
    // Otherwise the second arrival might run at once and be reported rightly.
    ASSERT_TRUE(PollUntil([&] { return entered.load(); }));
    fleeting->PlugIn();
    fleeting->PullOut();
    release = true;
    blocker->PullOut();
    ASSERT_TRUE(recorder.WaitForReports(2));
    // Stopping before the reports are read lets a late, unwanted report still be counted.
    StopDriver();

    const auto reports = recorder.Reports();
    // Two reports instead of four: the fleeting unit adds neither an attach nor a lone detach.
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_EQ(reports[0].kind, Kind::Attach);
    EXPECT_EQ(reports[1].kind, Kind::Detach);
    EXPECT_EQ(reports[1].device, reports[0].device);
}

TEST_F(SimulatedUsbTest, NoCallbackRunsAfterUninitReturns) {
    std::atomic<int> inCallback{0};
    std::atomic<int> callsAfterUninit{0};
    std::atomic<bool> uninitReturned{false};
    // The callback counts itself in and out and sleeps for 2 ms in between, which makes it likely
    // that the driver is stopped while a callback is running.
    recorder.decide = [&](UsbDeviceHandle, const UsbDeviceDescription&) {
        ++inCallback;
        if (uninitReturned.load()) ++callsAfterUninit;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        --inCallback;
        return true;
    };
    ASSERT_EQ(StartDriver(), kUsbSuccess);
    std::atomic<bool> stopPlugging{false};
    std::atomic<int> cycles{0};
    std::thread plugger([&] {
        auto unit = SimulatedUsb::CreateUnit(UnitConfig());
        while (!stopPlugging.load()) {
            unit->PlugIn();
            unit->PullOut();
            ++cycles;
        }
    });
    // Three reports prove that callbacks are flowing before the stop; without them the test could
    // pass with nothing to wait for.
    ASSERT_TRUE(recorder.WaitForReports(3));

    StopDriver();
    // Set only once the stop has returned, so a callback that sees it true has certainly run too
    // late.
    uninitReturned = true;
    EXPECT_EQ(inCallback.load(), 0);
    // Units keep coming and going after the driver has stopped; none may reach a callback.
    const int cyclesAtStop = cycles.load();
    // At least 200 further plug cycles give a leftover callback ample chance to show itself. The
    // plugger is joined before the final count is read.
    EXPECT_TRUE(PollUntil([&] { return cycles.load() >= cyclesAtStop + 200; }));
    stopPlugging = true;
    plugger.join();

    EXPECT_EQ(callsAfterUninit.load(), 0);
}

TEST_F(SimulatedUsbTest, UninitMakesTheDriversHandlesGoneAndWakesTheirReads) {
    auto unit = SimulatedUsb::CreateUnit(UnitConfig());
    const UsbDeviceHandle device = Attach(unit);
    ASSERT_NE(device, nullptr);
    // Starts as success, so the check after the join passes only if the read really returned the
    // gone status. The join also makes the plain variable readable here.
    UsbStatus readStatus = kUsbSuccess;
    std::thread reader([&] {
        char buffer[64];
        std::uint32_t count = 0;
        readStatus = UsbTransfer(device, kReadPipe, true, 0, buffer, sizeof buffer, &count, nullptr,
                                 kUsbNoTimeLimit);
    });
    // The driver must be stopped while the read is blocked, since the wake-up is what is under
    // test. The read has no time limit, so it cannot end by timing out.
    EXPECT_TRUE(unit->WaitForPendingReads(1, 10000));

    StopDriver();
    reader.join();

    EXPECT_EQ(readStatus, kUsbDeviceGone);
    // Stopping the driver invalidates its handles but leaves the unit plugged in.
    EXPECT_TRUE(unit->IsPluggedIn());
    UsbDeviceDescription description;
    EXPECT_EQ(UsbGetDeviceInfo(device, &description), kUsbDeviceGone);
}

TEST_F(SimulatedUsbTest, UnitsPluggedFromManyThreadsAreEachReportedInPairs) {
    constexpr int kThreads = 4;
    constexpr int kCycles = 200;
    ASSERT_EQ(StartDriver(), kUsbSuccess);
    std::vector<std::thread> pluggers;
    for (int t = 0; t < kThreads; ++t) {
        // Each thread cycles a unit of its own, so 4 times 200 gives 800 arrivals racing for the
        // driver's queue while each single unit keeps its order.
        pluggers.emplace_back([&] {
            auto unit = SimulatedUsb::CreateUnit(UnitConfig());
            for (int cycle = 0; cycle < kCycles; ++cycle) {
                unit->PlugIn();
                unit->PullOut();
            }
        });
    }
    for (auto& plugger : pluggers) plugger.join();
    // A unit pulled out before its arrival ran is reported not at all, so wait for quiet.
    auto unit = SimulatedUsb::CreateUnit(UnitConfig("Last"));
    const std::size_t before = recorder.Count();
    unit->PlugIn();
    ASSERT_TRUE(recorder.WaitForReports(before + 1));
    StopDriver();

    // Every attach of a device comes before its detach, and each device has at most one of each.
    std::map<UsbDeviceHandle, int> state;  // 1 attached, 2 detached
    for (const auto& report : recorder.Reports()) {
        // A handle not met before starts at 0. Attach moves it from 0 to 1 and detach from 1 to 2,
        // so a repeated attach finds 1 or 2 and a detach without an attach finds 0. The last unit
        // may rest at 1, because the end state is not checked.
        int& seen = state[report.device];
        if (report.kind == Kind::Attach) {
            EXPECT_EQ(seen, 0);
            seen = 1;
        } else {
            EXPECT_EQ(seen, 1);
            seen = 2;
        }
    }
}

}  // namespace
