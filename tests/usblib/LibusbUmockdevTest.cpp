// The libusb backend against units emulated by umockdev: libusb's real Linux backend, its udev
// hot-plug and usbdevfs requests, answered by EmulatedUsbUnit. Runs under umockdev-wrapper.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <list>
#include <map>
#include <mutex>
#include <string>
#include <thread>

#include "AttachRecorder.h"
#include "EmulatedBus.h"
#include "protocol/UnitProtocol.h"
#include "usblib/LibusbBackend.h"
#include "usblib/UsbBackend.h"
#include "usblib/UsbLib.h"

namespace {

constexpr std::uint16_t kVendor = 0x1209;
constexpr std::uint16_t kProduct = 0x0001;
using UnitProtocol::kNameDescriptorIndex;
using UnitProtocol::kReadPipe;
using UnitProtocol::kWritePipe;
// The emulated node always looks ready, so libusb polls busily while a read waits: keep waits
// short.
constexpr std::uint32_t kShortWaitMs = 200;
// A generous limit for a reader thread to block in the unit, on a loaded machine.
constexpr int kReaderBlocksWithinMs = 10000;

// How the driver learns of units: libusb's hot-plug, or polling the device list every 500 ms.
enum class DeviceWatch { HotPlug, Polling };

// Runs each test once for each way of watching devices. Tests start the driver themselves, so a
// unit can be plugged in before or after the start. Units in present are pulled out by TearDown; a
// test that pulls one out earlier uses RemoveUnit, so that it is not removed twice.
class LibusbUmockdevTest : public ::testing::TestWithParam<DeviceWatch> {
protected:
    void SetUp() override {
        ASSERT_TRUE(UsbSelectBackend(UsbBackendKind::Libusb));
        LibusbBackend::ForceDeviceListPolling(GetParam() == DeviceWatch::Polling);
        bus = EmulatedBus::instance;
        // The environment is set up before the first test, so a null pointer here means that it
        // was not registered in this program.
        ASSERT_NE(bus, nullptr);
    }

    void TearDown() override {
        // The driver stops first, so the removals below happen with no driver listening. Polling
        // and the backend are settings outside the fixture and would carry over into the next test
        // if they were not put back.
        StopDriver();
        for (EmulatedUsbUnit* unit : present) bus->Remove(unit);
        LibusbBackend::ForceDeviceListPolling(false);
        UsbSelectBackend(UsbBackendKind::Simulated);
    }

    EmulatedUsbUnit* AddUnit(const std::string& name) {
        EmulatedUsbUnit* unit = bus->Add({kVendor, kProduct, name});
        if (unit != nullptr) present.push_back(unit);
        return unit;
    }

    void RemoveUnit(EmulatedUsbUnit* unit) {
        // The bus keeps the object until the end of the process's tests, so a test may go on using
        // the pointer after this.
        present.remove(unit);
        bus->Remove(unit);
    }

    // The event table carries a pointer to recorder, which must therefore outlive the driver;
    // TearDown stops the driver before the members are destroyed.
    UsbStatus StartDriver() {
        const UsbMatchEntry matchTable[] = {{kVendor, kProduct, 0, 0, 0, 0, 0}};
        const UsbEventTable events = recorder.Table();
        return UsbInit(&driver, matchTable, 1, &events, kUsbAcceptControl);
    }

    void StopDriver() {
        if (driver != nullptr) UsbUninit(driver);
        // Cleared so that TearDown does nothing more after a test has stopped the driver itself.
        driver = nullptr;
    }

    // Waits for the report at `index` and returns its device if it is an attach.
    UsbDeviceHandle AttachedDevice(std::size_t index) {
        // Attaches and detaches are numbered together: after an attach (0) and a detach (1), the
        // unit plugged in again is report 2. A time-out and a detach at this index both give
        // nullptr.
        if (!recorder.WaitForReports(index + 1)) return nullptr;
        const AttachRecorder::Report report = recorder.Reports()[index];
        return report.kind == AttachRecorder::Kind::Attach ? report.device : nullptr;
    }

    // The text comes as UTF-16 without the descriptor's two header bytes, and count is in bytes:
    // "PBX" gives 6, and the loop takes bytes 0, 2 and 4. An odd last byte is ignored. The text
    // returned on failure differs from the unit names used here, so a comparison fails visibly.
    static std::string Name(UsbDeviceHandle device) {
        std::uint8_t buffer[64];
        std::uint32_t count = 0;
        if (UsbGetStringDescriptor(device, kNameDescriptorIndex, buffer, sizeof buffer, 0,
                                   &count) != kUsbSuccess)
            return "<failed>";
        std::string name;
        for (std::uint32_t i = 0; i + 1 < count; i += 2)
            name.push_back(static_cast<char>(buffer[i]));
        return name;
    }

    static UsbStatus Read(UsbDeviceHandle device, std::string& out, std::uint32_t timeoutMs) {
        char buffer[64];
        // Starts at 0 so that out becomes empty when the transfer reports no bytes.
        std::uint32_t count = 0;
        const UsbStatus status = UsbTransfer(device, kReadPipe, true, 0, buffer, sizeof buffer,
                                             &count, nullptr, timeoutMs);
        out.assign(buffer, count);
        return status;
    }

    // Takes the line by value because the transfer call uses one writable buffer pointer for both
    // directions.
    static UsbStatus Write(UsbDeviceHandle device, std::string line, std::uint32_t& transferred) {
        transferred = 0;
        return UsbTransfer(device, kWritePipe, false, 0, line.data(),
                           static_cast<std::uint32_t>(line.size()), &transferred, nullptr, 5000);
    }

    EmulatedBus* bus = nullptr;
    std::list<EmulatedUsbUnit*> present;
    AttachRecorder recorder;
    UsbDriverHandle driver = nullptr;
};

TEST_P(LibusbUmockdevTest, ReportsAUnitPresentAtStartWithItsDescription) {
    // Plugged in before the driver starts, so the driver has to find the unit by listing what is
    // there, not from an arrival event.
    ASSERT_NE(AddUnit("Present"), nullptr);
    ASSERT_EQ(StartDriver(), kUsbSuccess);

    const UsbDeviceHandle device = AttachedDevice(0);
    ASSERT_NE(device, nullptr);
    const UsbDeviceDescription description = recorder.Reports()[0].description;
    EXPECT_EQ(description.vendorId, kVendor);
    EXPECT_EQ(description.productId, kProduct);
    EXPECT_EQ(description.interfaceNumber, 0);
    // The pipes follow the order of the endpoint descriptors in DeviceRecord: read first, then
    // write.
    ASSERT_EQ(description.pipes.size(), 2u);
    EXPECT_EQ(description.pipes[0].address, kReadPipe);
    EXPECT_EQ(description.pipes[0].type, UsbPipeType::Bulk);
    EXPECT_EQ(description.pipes[0].maxPacketSize, 64u);
    EXPECT_EQ(description.pipes[1].address, kWritePipe);
    // The report comes from a thread of the layer, not from within UsbInit on the test's thread.
    EXPECT_NE(recorder.Reports()[0].thread, std::this_thread::get_id());
}

TEST_P(LibusbUmockdevTest, ReportsAUnitAddedLaterAndNamesItFromDescriptorFour) {
    ASSERT_EQ(StartDriver(), kUsbSuccess);
    ASSERT_NE(AddUnit("PBX Later"), nullptr);

    const UsbDeviceHandle device = AttachedDevice(0);
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(Name(device), "PBX Later");
    // Room for three characters of a name that needs 18 bytes: the call has to succeed and fill
    // the buffer, not fail. The expected string is given its length, as it would otherwise end at
    // the first zero byte.
    std::uint8_t small[6];
    std::uint32_t count = 0;
    ASSERT_EQ(UsbGetStringDescriptor(device, kNameDescriptorIndex, small, sizeof small, 0, &count),
              kUsbSuccess);
    EXPECT_EQ(count, sizeof small);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(small), count), std::string("P\0B\0X\0", 6));
}

TEST_P(LibusbUmockdevTest, SelectsTheInterfaceReadsAndWrites) {
    EmulatedUsbUnit* unit = AddUnit("Talker");
    ASSERT_NE(unit, nullptr);
    ASSERT_EQ(StartDriver(), kUsbSuccess);
    const UsbDeviceHandle device = AttachedDevice(0);
    ASSERT_NE(device, nullptr);
    ASSERT_EQ(UsbSetInterface(device, 0, 0), kUsbSuccess);

    unit->QueueData("hello from the unit");
    std::string received;
    ASSERT_EQ(Read(device, received, kShortWaitMs), kUsbSuccess);
    EXPECT_EQ(received, "hello from the unit");

    std::uint32_t transferred = 0;
    ASSERT_EQ(Write(device, "dir\r", transferred), kUsbSuccess);
    EXPECT_EQ(transferred, 4u);
    // No wait is needed, since the unit records the bytes while the write is being submitted,
    // before the transfer can complete.
    EXPECT_EQ(unit->Written(), "dir\r");
}

TEST_P(LibusbUmockdevTest, ReadWithoutDataTimesOutAndTheNextReadStillWorks) {
    EmulatedUsbUnit* unit = AddUnit("Quiet");
    ASSERT_NE(unit, nullptr);
    ASSERT_EQ(StartDriver(), kUsbSuccess);
    const UsbDeviceHandle device = AttachedDevice(0);
    ASSERT_NE(device, nullptr);
    ASSERT_EQ(UsbSetInterface(device, 0, 0), kUsbSuccess);

    std::string received;
    // On the time-out libusb discards the URB, and the unit takes it off its pending list. If it
    // stayed there, QueueData would put "after" into the abandoned read and the next one would
    // find nothing.
    EXPECT_EQ(Read(device, received, kShortWaitMs), kUsbTimeout);
    EXPECT_TRUE(received.empty());
    unit->QueueData("after");
    ASSERT_EQ(Read(device, received, kShortWaitMs), kUsbSuccess);
    EXPECT_EQ(received, "after");
}

TEST_P(LibusbUmockdevTest, RemovalEndsAPendingReadAndIsReported) {
    EmulatedUsbUnit* unit = AddUnit("Leaving");
    ASSERT_NE(unit, nullptr);
    ASSERT_EQ(StartDriver(), kUsbSuccess);
    const UsbDeviceHandle device = AttachedDevice(0);
    ASSERT_NE(device, nullptr);
    ASSERT_EQ(UsbSetInterface(device, 0, 0), kUsbSuccess);

    // A reader like the transport's: reads until a status other than success or time-out.
    UsbStatus ended = kUsbSuccess;
    std::thread reader([&] {
        std::string received;
        do {
            ended = Read(device, received, kShortWaitMs);
        } while (ended == kUsbSuccess || ended == kUsbTimeout);
    });
    // EXPECT and not ASSERT: returning here with the reader still joinable would terminate the
    // process. The wait makes sure that the removal hits a read in progress and not the gap
    // between two reads.
    EXPECT_TRUE(unit->WaitForPendingRead(kReaderBlocksWithinMs));
    RemoveUnit(unit);
    reader.join();

    EXPECT_EQ(ended, kUsbDeviceGone);
    ASSERT_TRUE(recorder.WaitForReports(2));
    EXPECT_EQ(recorder.Reports()[1].kind, AttachRecorder::Kind::Detach);
    EXPECT_EQ(recorder.Reports()[1].device, device);
    // The handle may still be passed in after the detach report; calls with it have to return the
    // gone status.
    std::string received;
    EXPECT_EQ(Read(device, received, kShortWaitMs), kUsbDeviceGone);
    UsbDeviceDescription description;
    EXPECT_EQ(UsbGetDeviceInfo(device, &description), kUsbDeviceGone);
}

TEST_P(LibusbUmockdevTest, ReplugUnderTheSameNameArrivesAsANewDevice) {
    EmulatedUsbUnit* first = AddUnit("Same Name");
    ASSERT_NE(first, nullptr);
    ASSERT_EQ(StartDriver(), kUsbSuccess);
    const UsbDeviceHandle before = AttachedDevice(0);
    ASSERT_NE(before, nullptr);
    RemoveUnit(first);
    // The detach has to be reported before the second unit is added, so that the new attach is
    // report 2.
    ASSERT_TRUE(recorder.WaitForReports(2));

    EmulatedUsbUnit* second = AddUnit("Same Name");
    ASSERT_NE(second, nullptr);
    const UsbDeviceHandle after = AttachedDevice(2);
    ASSERT_NE(after, nullptr);

    EXPECT_NE(after, before);
    EXPECT_EQ(Name(after), "Same Name");
    ASSERT_EQ(UsbSetInterface(after, 0, 0), kUsbSuccess);
    second->QueueData("back");
    std::string received;
    ASSERT_EQ(Read(after, received, kShortWaitMs), kUsbSuccess);
    EXPECT_EQ(received, "back");
    // The old handle stays gone although a unit of the same name is present, so late calls from
    // its user do not reach the new unit.
    EXPECT_EQ(UsbSetInterface(before, 0, 0), kUsbDeviceGone);
}

TEST_P(LibusbUmockdevTest, UninitEndsAPendingReadAndLeavesTheHandleGone) {
    EmulatedUsbUnit* unit = AddUnit("Stays");
    ASSERT_NE(unit, nullptr);
    ASSERT_EQ(StartDriver(), kUsbSuccess);
    const UsbDeviceHandle device = AttachedDevice(0);
    ASSERT_NE(device, nullptr);
    ASSERT_EQ(UsbSetInterface(device, 0, 0), kUsbSuccess);

    UsbStatus status = kUsbSuccess;
    std::thread reader([&] {
        std::string received;
        status = Read(device, received, kUsbNoTimeLimit);  // only UsbUninit can end it
    });
    EXPECT_TRUE(unit->WaitForPendingRead(kReaderBlocksWithinMs));
    // Stopping comes before join, because the reader has no time limit and join would otherwise
    // wait for ever. As above, a failed wait must not return before the join.
    StopDriver();
    reader.join();

    // The read ends as if the device had gone although the unit is still plugged in. UsbUninit
    // itself reports no detach, so the count stays at the one attach.
    EXPECT_EQ(status, kUsbDeviceGone);
    EXPECT_EQ(recorder.Count(), 1u);
}

// What the transport does on an arrival (select the interface, read the name), with a place
// at which the test may pull the unit out while the arrival is being handled.
class AttachUnderRemoval {
public:
    // NoPause is passed to no Pause call, so with it set arrivals run straight through.
    enum Point { BeforeSelect, AfterSelect, AfterName, NoPause };

    // Sets where the next arrival pauses until Resume.
    void PauseAt(Point point) {
        // Call this before plugging the unit in. It arms one pause, while m_handled keeps counting
        // over the whole test.
        std::lock_guard lock(m_mutex);
        m_pauseAt = point;
        m_reached = false;
        m_resumed = false;
    }
    bool WaitUntilPaused() {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, std::chrono::seconds(20), [&] { return m_reached; });
    }
    // Waits until `count` arrivals in all have been handled to the end.
    bool WaitUntilHandled(int count) {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, std::chrono::seconds(20),
                                  [&] { return m_handled >= count; });
    }
    void Resume() {
        {
            std::lock_guard lock(m_mutex);
            m_resumed = true;
        }
        m_changed.notify_all();
    }
    // The device of the first arrival that was named `name`, once there is one.
    UsbDeviceHandle WaitForNamed(const std::string& name) {
        std::unique_lock lock(m_mutex);
        m_changed.wait_for(lock, std::chrono::seconds(20), [&] { return m_named.count(name) > 0; });
        // Looks the name up again before indexing, because operator[] would insert a null entry
        // after a time-out and a later wait for that name would then end at once.
        return m_named.count(name) > 0 ? m_named[name] : nullptr;
    }

    // Runs on the layer's thread through the recorder while the test's thread changes the bus. It
    // carries on after a failed step, so each pause point is reached even when the unit has gone.
    // Whether the interface could be selected decides if the arrival is accepted.
    bool Attach(UsbDeviceHandle device, const UsbDeviceDescription& description) {
        Pause(BeforeSelect);
        const bool selected =
            UsbSetInterface(device, description.interfaceNumber, 0) == kUsbSuccess;
        Pause(AfterSelect);
        std::uint8_t buffer[64];
        std::uint32_t count = 0;
        const bool hasName = UsbGetStringDescriptor(device, kNameDescriptorIndex, buffer,
                                                    sizeof buffer, 0, &count) == kUsbSuccess;
        Pause(AfterName);
        std::string name;
        for (std::uint32_t i = 0; hasName && i + 1 < count; i += 2)
            name.push_back(static_cast<char>(buffer[i]));
        {
            std::lock_guard lock(m_mutex);
            // Only an arrival in which both steps worked gets a name, and emplace keeps the first
            // device for it. m_handled grows either way, so the test can also wait for arrivals
            // that failed.
            if (selected && hasName) m_named.emplace(name, device);
            ++m_handled;
        }
        m_changed.notify_all();
        return selected;
    }

private:
    void Pause(Point point) {
        std::unique_lock lock(m_mutex);
        // Stops the first arrival that gets to the chosen point; later ones pass until PauseAt
        // arms it again.
        if (point != m_pauseAt || m_reached) return;
        m_reached = true;
        m_changed.notify_all();
        // The wait is bounded so that the layer's thread goes on even if the test gives up without
        // calling Resume. The mutex is free meanwhile, which Resume needs.
        m_changed.wait_for(lock, std::chrono::seconds(20), [&] { return m_resumed; });
    }

    std::mutex m_mutex;
    std::condition_variable m_changed;
    Point m_pauseAt = NoPause;
    bool m_reached = false;
    bool m_resumed = false;
    int m_handled = 0;
    std::map<std::string, UsbDeviceHandle> m_named;
};

// A unit pulled out while its arrival is handled must never bring the layer down (libusb 1.0.26
// aborted the process when the device vanished during the alternate-setting request).
TEST_P(LibusbUmockdevTest, UnitsPulledOutDuringTheirAttachLeaveTheLayerWorking) {
    AttachUnderRemoval attach;
    recorder.decide = [&](UsbDeviceHandle device, const UsbDeviceDescription& description) {
        return attach.Attach(device, description);
    };
    ASSERT_EQ(StartDriver(), kUsbSuccess);

    // Pulled out at each point of the arrival in turn.
    const AttachUnderRemoval::Point points[] = {AttachUnderRemoval::BeforeSelect,
                                                AttachUnderRemoval::AfterSelect,
                                                AttachUnderRemoval::AfterName};
    int paused = 0;
    for (int cycle = 0; cycle < 6; ++cycle) {
        for (const AttachUnderRemoval::Point point : points) {
            SCOPED_TRACE(point);
            attach.PauseAt(point);
            // Added through the bus and not through AddUnit, since the unit is pulled out within
            // this cycle and TearDown must not remove it again.
            EmulatedUsbUnit* unit = bus->Add({kVendor, kProduct, "Bounce"});
            ASSERT_NE(unit, nullptr);
            ASSERT_TRUE(attach.WaitUntilPaused());
            // The removal is complete before Resume, so the rest of the arrival runs against a
            // unit that has gone.
            bus->Remove(unit);
            attach.Resume();
            // Waits for the arrival to end before the next pause is armed, or its remaining steps
            // could trip that pause. The count is a running total: six cycles of three points
            // reach 18.
            ASSERT_TRUE(attach.WaitUntilHandled(++paused));
        }
    }
    attach.PauseAt(AttachUnderRemoval::NoPause);
    // umockdev gives up when its events are not taken fast enough: after each round, a marker
    // unit that arrives shows that the layer has taken every event before it.
    int markers = 0;
    const auto layerCaughtUp = [&] {
        // Each marker has a new number, because m_named keeps old names and a repeated one would
        // be found without waiting.
        const std::string name = "Marker " + std::to_string(++markers);
        EmulatedUsbUnit* marker = bus->Add({kVendor, kProduct, name});
        const bool arrived = marker != nullptr && attach.WaitForNamed(name) != nullptr;
        if (marker != nullptr) bus->Remove(marker);
        return arrived;
    };
    // Plugged in and pulled out at once, again and again.
    for (int round = 0; round < 6; ++round) {
        for (int cycle = 0; cycle < 5; ++cycle) {
            // Nothing is asked of these units themselves, as one may be gone before its arrival is
            // handled. What counts is that the marker after each five still gets through.
            EmulatedUsbUnit* unit = bus->Add({kVendor, kProduct, "Flicker"});
            ASSERT_NE(unit, nullptr);
            bus->Remove(unit);
        }
        ASSERT_TRUE(layerCaughtUp());
    }
    // A storm of three units.
    for (int round = 0; round < 10; ++round) {
        // The three are present together before the first is pulled out, so arrivals and removals
        // of different units can overlap in the layer.
        EmulatedUsbUnit* storm[3];
        for (EmulatedUsbUnit*& unit : storm) {
            unit = bus->Add({kVendor, kProduct, "Storm"});
            ASSERT_NE(unit, nullptr);
        }
        for (EmulatedUsbUnit* unit : storm) bus->Remove(unit);
        ASSERT_TRUE(layerCaughtUp());
    }

    // The layer still lists, connects and sends.
    EmulatedUsbUnit* survivor = AddUnit("Survivor");
    ASSERT_NE(survivor, nullptr);
    // Found by name and not by report index, because the number of reports made during the flicker
    // and the storm is not known.
    const UsbDeviceHandle device = attach.WaitForNamed("Survivor");
    ASSERT_NE(device, nullptr);
    ASSERT_EQ(UsbSetInterface(device, 0, 0), kUsbSuccess);
    survivor->QueueData("still here");
    std::string received;
    ASSERT_EQ(Read(device, received, kShortWaitMs), kUsbSuccess);
    EXPECT_EQ(received, "still here");
    std::uint32_t transferred = 0;
    ASSERT_EQ(Write(device, "dir\r", transferred), kUsbSuccess);
    EXPECT_EQ(survivor->Written(), "dir\r");
}

INSTANTIATE_TEST_SUITE_P(DeviceWatches, LibusbUmockdevTest,
                         ::testing::Values(DeviceWatch::HotPlug, DeviceWatch::Polling),
                         [](const ::testing::TestParamInfo<DeviceWatch>& watch) {
                             // Gives the two runs readable endings in place of the indices 0 and
                             // 1. GoogleTest requires such names to be unique and made of letters,
                             // digits or underscores.
                             return watch.param == DeviceWatch::HotPlug ? "HotPlug" : "Polling";
                         });

}  // namespace
