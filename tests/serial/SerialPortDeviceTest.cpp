// A serial port as a device of the USB library layer, on a pseudo-terminal: every byte value
// passes unchanged both ways, a read waits at most its time-out, a close's abort ends a pending
// read at once, and a far end that goes makes the port's reads say the device has gone.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <future>
#include <memory>
#include <string>

#include "FarEnd.h"
#include "protocol/UnitProtocol.h"
#include "serial/SerialPortDevice.h"
#include "usblib/DeviceArchive.h"

namespace {

// Gives 521 bytes: all 256 values in order, the same again, and 9 more. The zero byte is among
// them, so the text must be handled by its size.
std::string EveryByteValue() {
    std::string bytes;
    for (int value = 0; value < 256; ++value) bytes.push_back(static_cast<char>(value));
    // Twice, and the line ends and flow-control bytes a cooked tty would act on among them.
    return bytes + bytes + "\r\n\n\r\x11\x13\x03\x04\x7f";
}

// Gives each test a far end already plugged in behind a link in a folder of its own. The device is
// opened by the test itself, through OpenDevice, so a test of Open can use the same link.
class SerialPortDeviceTest : public testing::Test {
protected:
    void SetUp() override {
        char name[] = "/tmp/kestrune-serial.XXXXXX";
        ASSERT_NE(mkdtemp(name), nullptr);
        folder = name;
        farEnd = std::make_unique<FarEnd>((folder / "port").string());
        ASSERT_TRUE(farEnd->PlugIn());
        setting.path = farEnd->Link();
        setting.speed = 115200;
        setting.name = "Office 3";
    }
    void TearDown() override {
        // Null in tests that only try Open. Disconnect ends the calls under way, so it comes
        // before the reference is dropped.
        if (device != nullptr) {
            device->Disconnect();
            device->DropLayerReference();
        }
        farEnd.reset();
        std::filesystem::remove_all(folder);
    }

    void OpenDevice() {
        std::string error;
        std::unique_ptr<SerialPortDevice> opened = SerialPortDevice::Open(setting, error);
        ASSERT_NE(opened, nullptr) << error;
        // Keep takes over the unique_ptr, and device is only a plain pointer to what it returns;
        // TearDown gives the reference back.
        device = static_cast<SerialPortDevice*>(DeviceArchive::Keep(std::move(opened)));
    }

    // One transfer of at most kPacketSize bytes, appended to what is there whatever the status, so
    // several calls can gather one message. A time-out of 0 sets no limit.
    UsbStatus Read(std::string& into, std::uint32_t timeoutMs) {
        std::string buffer(SerialPortDevice::kPacketSize, '\0');
        std::uint32_t transferred = 0;
        const UsbStatus status =
            UsbTransfer(device, UnitProtocol::kReadPipe, true, 0, buffer.data(),
                        SerialPortDevice::kPacketSize, &transferred, nullptr, timeoutMs);
        into.append(buffer.data(), transferred);
        return status;
    }

    UsbStatus Write(const std::string& bytes, std::uint32_t timeoutMs = 5000) {
        std::string copy = bytes;
        std::uint32_t transferred = 0;
        return UsbTransfer(device, UnitProtocol::kWritePipe, false, 0, copy.data(),
                           static_cast<std::uint32_t>(copy.size()), &transferred, nullptr,
                           timeoutMs);
    }

    std::filesystem::path folder;
    std::unique_ptr<FarEnd> farEnd;
    SerialPortSetting setting;
    SerialPortDevice* device = nullptr;
};

TEST_F(SerialPortDeviceTest, EveryByteValuePassesUnchangedBothWays) {
    OpenDevice();
    const std::string bytes = EveryByteValue();

    ASSERT_EQ(Write(bytes), kUsbSuccess);
    EXPECT_EQ(farEnd->Receive(bytes.size()), bytes);

    ASSERT_TRUE(farEnd->Send(bytes));
    std::string got;
    // A read may bring only part of the 521 bytes, so it goes on until all are there; the 10
    // seconds are per read.
    while (got.size() < bytes.size()) {
        const UsbStatus status = Read(got, 10000);
        ASSERT_EQ(status, kUsbSuccess) << UsbStatusText(status);
    }
    EXPECT_EQ(got, bytes);
}

TEST_F(SerialPortDeviceTest, EveryFormatAndAFewSpeedsCanBeSetUp) {
    for (const std::uint32_t speed : {50u, 9600u, 115200u, 4000000u}) {
        for (const char* format : {"5N1", "6E2", "7O1", "8N2"}) {
            SCOPED_TRACE(std::to_string(speed) + " " + format);
            SerialPortSetting line;
            std::string error;
            ASSERT_TRUE(ParseSerialPortSetting(
                farEnd->Link() + " " + std::to_string(speed) + " " + format, line, error));
            // Not handed to Keep, so the unique_ptr lets go of each port at the end of its round,
            // before the next of the 16 combinations opens the same link.
            const std::unique_ptr<SerialPortDevice> opened = SerialPortDevice::Open(line, error);
            EXPECT_NE(opened, nullptr) << error;
        }
    }
}

TEST_F(SerialPortDeviceTest, AQuietReadTimesOutAndAnAbortEndsAPendingReadUntilResumed) {
    OpenDevice();
    std::string got;
    EXPECT_EQ(Read(got, 20), kUsbTimeout);
    EXPECT_TRUE(got.empty());

    auto pending = std::async(std::launch::async, [&] {
        std::string ignored;
        return Read(ignored, 0);  // no time limit: only the abort ends it
    });
    // Gives the thread time to be inside the read. Should it be later than that, the abort still
    // holds for it, so the result is the same.
    EXPECT_EQ(pending.wait_for(std::chrono::milliseconds(50)), std::future_status::timeout);
    EXPECT_EQ(UsbAbortPipe(device, UnitProtocol::kReadPipe), kUsbSuccess);
    EXPECT_EQ(pending.get(), kUsbAborted);
    // The abort holds for a read started after it, and ends with the resume.
    EXPECT_EQ(Read(got, 0), kUsbAborted);
    EXPECT_EQ(UsbResumePipe(device, UnitProtocol::kReadPipe), kUsbSuccess);
    ASSERT_TRUE(farEnd->Send("back"));
    EXPECT_EQ(Read(got, 10000), kUsbSuccess);
    // Only the first byte is checked, for one read need not bring all four.
    EXPECT_EQ(got.substr(0, 1), "b");
}

TEST_F(SerialPortDeviceTest, AWriteTheFarEndDoesNotTakeTimesOutAndAnAbortEndsIt) {
    OpenDevice();
    // The far end never reads: the port's buffers fill and the rest of the line waits.
    const std::string big(std::size_t{1} << 20, 'x');
    EXPECT_EQ(Write(big, 100), kUsbTimeout);
    // No time limit this time, so the abort has to end it.
    auto pending = std::async(std::launch::async, [&] { return Write(big, 0); });
    EXPECT_EQ(pending.wait_for(std::chrono::milliseconds(50)), std::future_status::timeout);
    EXPECT_EQ(UsbAbortPipe(device, UnitProtocol::kWritePipe), kUsbSuccess);
    EXPECT_EQ(pending.get(), kUsbAborted);
}

TEST_F(SerialPortDeviceTest, TheFarEndGoneEndsAPendingReadAsGoneAndThePortSaysItHungUp) {
    OpenDevice();
    EXPECT_FALSE(device->HungUp());
    auto pending = std::async(std::launch::async, [&] {
        std::string ignored;
        return Read(ignored, 0);
    });
    EXPECT_EQ(pending.wait_for(std::chrono::milliseconds(50)), std::future_status::timeout);
    // Closes the master while the read is still waiting on another thread, so the read itself has
    // to notice the hang-up.
    farEnd->Unplug();
    EXPECT_EQ(pending.get(), kUsbDeviceGone);
    EXPECT_TRUE(device->HungUp());
    std::string got;
    // Gone stays gone: with a 10 ms limit a later read still reports the device and not a
    // time-out.
    EXPECT_EQ(Read(got, 10), kUsbDeviceGone);
    EXPECT_EQ(Write("line\r"), kUsbDeviceGone);
}

TEST_F(SerialPortDeviceTest, DisconnectEndsEveryCallAndLaterOnesAreGone) {
    OpenDevice();
    auto pending = std::async(std::launch::async, [&] {
        std::string ignored;
        return Read(ignored, 0);
    });
    EXPECT_EQ(pending.wait_for(std::chrono::milliseconds(50)), std::future_status::timeout);
    // The far end stays plugged in here, so the gone status comes from the device's own side.
    // TearDown calls Disconnect once more, so a second call must do no harm.
    device->Disconnect();
    EXPECT_EQ(pending.get(), kUsbDeviceGone);
    EXPECT_EQ(Write("line\r"), kUsbDeviceGone);
    EXPECT_EQ(UsbAbortPipe(device, UnitProtocol::kReadPipe), kUsbDeviceGone);
}

TEST_F(SerialPortDeviceTest, WhatIsNoSerialPortIsRefusedWithTheReason) {
    const std::string file = (folder / "file").string();
    ASSERT_EQ(::close(::creat(file.c_str(), 0600)), 0);
    const struct {
        std::string path;
        const char* reason;
    } cases[] = {
        {(folder / "missing").string(), "No such file or directory"},
        {file, "not a serial port (no character device)"},
        {folder.string(), "not a serial port (no character device)"},
        // A character device that is no terminal.
        {"/dev/null", "not a serial port: "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        // Starts from the fixture's valid setting, so the path alone can be the cause.
        SerialPortSetting line = setting;
        line.path = c.path;
        std::string error;
        EXPECT_EQ(SerialPortDevice::Open(line, error), nullptr);
        // Found at position 0 means the error begins with the reason; what follows, as after "not
        // a serial port: ", is left open.
        EXPECT_EQ(error.rfind(c.reason, 0), 0u) << error;
    }
}

}  // namespace
