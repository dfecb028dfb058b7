// The libusb backend against units emulated by umockdev: libusb's real Linux backend, its udev
// hot-plug and usbdevfs requests, answered by EmulatedUsbUnit. Runs under umockdev-wrapper.
#include <gtest/gtest.h>

#include <chrono>
#include <list>
#include <string>
#include <thread>

#include "AttachRecorder.h"
#include "EmulatedBus.h"
#include "usblib/LibusbBackend.h"
#include "usblib/UsbBackend.h"
#include "usblib/UsbLib.h"

namespace {

constexpr std::uint16_t kVendor = 0x1209;
constexpr std::uint16_t kProduct = 0x0001;
constexpr std::uint32_t kReadPipe = 0x81;
constexpr std::uint32_t kWritePipe = 0x02;
// The emulated node always looks ready, so libusb polls busily while a read waits: keep waits
// short.
constexpr std::uint32_t kShortWaitMs = 200;

// How the driver learns of units: libusb's hot-plug, or polling the device list every 500 ms.
enum class DeviceWatch { HotPlug, Polling };

class LibusbUmockdevTest : public ::testing::TestWithParam<DeviceWatch> {
protected:
    void SetUp() override {
        ASSERT_TRUE(UsbSelectBackend(UsbBackendKind::Libusb));
        libusb_backend::ForceDeviceListPolling(GetParam() == DeviceWatch::Polling);
        bus = EmulatedBus::instance;
        ASSERT_NE(bus, nullptr);
    }

    void TearDown() override {
        StopDriver();
        for (EmulatedUsbUnit* unit : present) bus->Remove(unit);
        libusb_backend::ForceDeviceListPolling(false);
        UsbSelectBackend(UsbBackendKind::Simulated);
    }

    EmulatedUsbUnit* AddUnit(const std::string& name) {
        EmulatedUsbUnit* unit = bus->Add({kVendor, kProduct, name});
        if (unit != nullptr) present.push_back(unit);
        return unit;
    }

    void RemoveUnit(EmulatedUsbUnit* unit) {
        present.remove(unit);
        bus->Remove(unit);
    }

    UsbStatus StartDriver() {
        const UsbMatchEntry matchTable[] = {{kVendor, kProduct, 0, 0, 0, 0, 0}};
        const UsbEventTable events = recorder.Table();
        return UsbInit(&driver, matchTable, 1, &events, kUsbAcceptControl);
    }

    void StopDriver() {
        if (driver != nullptr) UsbUninit(driver);
        driver = nullptr;
    }

    // Waits for the report at `index` and returns its device if it is an attach.
    UsbDeviceHandle AttachedDevice(std::size_t index) {
        if (!recorder.WaitForReports(index + 1)) return nullptr;
        const AttachRecorder::Report report = recorder.Reports()[index];
        return report.kind == AttachRecorder::Kind::Attach ? report.device : nullptr;
    }

    static std::string Name(UsbDeviceHandle device) {
        std::uint8_t buffer[64];
        std::uint32_t count = 0;
        if (UsbGetStringDescriptor(device, 4, buffer, sizeof buffer, 0, &count) != kUsbSuccess)
            return "<failed>";
        std::string name;
        for (std::uint32_t i = 0; i + 1 < count; i += 2)
            name.push_back(static_cast<char>(buffer[i]));
        return name;
    }

    static UsbStatus Read(UsbDeviceHandle device, std::string& out, std::uint32_t timeoutMs) {
        char buffer[64];
        std::uint32_t count = 0;
        const UsbStatus status = UsbTransfer(device, kReadPipe, true, 0, buffer, sizeof buffer,
                                             &count, nullptr, timeoutMs);
        out.assign(buffer, count);
        return status;
    }

    EmulatedBus* bus = nullptr;
    std::list<EmulatedUsbUnit*> present;
    AttachRecorder recorder;
    UsbDriverHandle driver = nullptr;
};

TEST_P(LibusbUmockdevTest, ReportsAUnitPresentAtStartWithItsDescription) {
    ASSERT_NE(AddUnit("Present"), nullptr);
    ASSERT_EQ(StartDriver(), kUsbSuccess);

    const UsbDeviceHandle device = AttachedDevice(0);
    ASSERT_NE(device, nullptr);
    const UsbDeviceDescription description = recorder.Reports()[0].description;
    EXPECT_EQ(description.vendorId, kVendor);
    EXPECT_EQ(description.productId, kProduct);
    EXPECT_EQ(description.interfaceNumber, 0);
    ASSERT_EQ(description.pipes.size(), 2u);
    EXPECT_EQ(description.pipes[0].address, kReadPipe);
    EXPECT_EQ(description.pipes[0].type, UsbPipeType::Bulk);
    EXPECT_EQ(description.pipes[0].maxPacketSize, 64u);
    EXPECT_EQ(description.pipes[1].address, kWritePipe);
    EXPECT_NE(recorder.Reports()[0].thread, std::this_thread::get_id());
}

TEST_P(LibusbUmockdevTest, ReportsAUnitAddedLaterAndNamesItFromDescriptorFour) {
    ASSERT_EQ(StartDriver(), kUsbSuccess);
    ASSERT_NE(AddUnit("PBX Later"), nullptr);

    const UsbDeviceHandle device = AttachedDevice(0);
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(Name(device), "PBX Later");
    std::uint8_t small[6];
    std::uint32_t count = 0;
    ASSERT_EQ(UsbGetStringDescriptor(device, 4, small, sizeof small, 0, &count), kUsbSuccess);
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

    std::string line = "dir\r";
    std::uint32_t transferred = 0;
    ASSERT_EQ(UsbTransfer(device, kWritePipe, false, 0, line.data(),
                          static_cast<std::uint32_t>(line.size()), &transferred, nullptr, 5000),
              kUsbSuccess);
    EXPECT_EQ(transferred, line.size());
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
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    RemoveUnit(unit);
    reader.join();

    EXPECT_EQ(ended, kUsbDeviceGone);
    ASSERT_TRUE(recorder.WaitForReports(2));
    EXPECT_EQ(recorder.Reports()[1].kind, AttachRecorder::Kind::Detach);
    EXPECT_EQ(recorder.Reports()[1].device, device);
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
    EXPECT_EQ(UsbSetInterface(before, 0, 0), kUsbDeviceGone);
}

TEST_P(LibusbUmockdevTest, UninitEndsAPendingReadAndLeavesTheHandleGone) {
    ASSERT_NE(AddUnit("Stays"), nullptr);
    ASSERT_EQ(StartDriver(), kUsbSuccess);
    const UsbDeviceHandle device = AttachedDevice(0);
    ASSERT_NE(device, nullptr);
    ASSERT_EQ(UsbSetInterface(device, 0, 0), kUsbSuccess);

    UsbStatus status = kUsbSuccess;
    std::thread reader([&] {
        std::string received;
        status = Read(device, received, kUsbNoTimeLimit);  // only UsbUninit can end it
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    StopDriver();
    reader.join();

    EXPECT_EQ(status, kUsbDeviceGone);
    EXPECT_EQ(recorder.Count(), 1u);
}

INSTANTIATE_TEST_SUITE_P(DeviceWatches, LibusbUmockdevTest,
                         ::testing::Values(DeviceWatch::HotPlug, DeviceWatch::Polling),
                         [](const ::testing::TestParamInfo<DeviceWatch>& info) {
                             return info.param == DeviceWatch::HotPlug ? "HotPlug" : "Polling";
                         });

}  // namespace
