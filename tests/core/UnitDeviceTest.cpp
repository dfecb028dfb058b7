// The transport seam on the smallest transport there is, a loopback unit that sends back every
// line it is given: a UnitDevice answers the USB-only calls as a stream does and maps the
// connection's pipes to its reads and writes, an abort ends only its own direction, and a unit
// that its source reports through UnitSource joins the registry, talks through its own
// connection, leaves and comes back with its terminal reconnected. A new transport's tests
// start from here (CONTRIBUTING.md, "Adding a transport").
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <optional>
#include <string>

#include "PollUntil.h"
#include "Recorders.h"
#include "protocol/UnitProtocol.h"
#include "transport/UnitDevice.h"
#include "transport/UnitSource.h"
#include "unit/SystemRegistry.h"
#include "usb/DeviceNode.h"
#include "usb/UnitListWindow.h"

namespace {

// Every line written is there to read again.
class LoopbackDevice final : public UnitDevice {
public:
    static constexpr std::uint32_t kPacketSize = 64;

    LoopbackDevice() : UnitDevice(kPacketSize) {}

    // The unit has gone: every call ends, later ones are kUsbDeviceGone.
    void Unplug() {
        std::lock_guard lock(m_mutex);
        MarkGone();
        m_changed.notify_all();
    }
    bool ReadWaits() {
        std::lock_guard lock(m_mutex);
        return m_readWaits;
    }

protected:
    UsbStatus ReadBlock(char* buffer, std::uint32_t size, std::uint32_t* transferred,
                        std::uint32_t timeoutMs) override {
        std::unique_lock lock(m_mutex);
        const auto ready = [&] { return !m_echo.empty() || m_readAborted || IsGone(); };
        m_readWaits = true;
        if (timeoutMs == 0) {
            m_changed.wait(lock, ready);
        } else {
            m_changed.wait_for(lock, std::chrono::milliseconds(timeoutMs), ready);
        }
        m_readWaits = false;
        if (IsGone()) return kUsbDeviceGone;
        if (m_readAborted) return kUsbAborted;
        if (m_echo.empty()) return kUsbTimeout;
        const std::size_t count = std::min<std::size_t>(size, m_echo.size());
        m_echo.copy(buffer, count);
        m_echo.erase(0, count);
        *transferred = static_cast<std::uint32_t>(count);
        return kUsbSuccess;
    }
    UsbStatus WriteLine(const char* line, std::uint32_t size, std::uint32_t* transferred,
                        std::uint32_t /*timeoutMs*/) override {
        std::lock_guard lock(m_mutex);
        if (IsGone()) return kUsbDeviceGone;
        if (m_writeAborted) return kUsbAborted;
        m_echo.append(line, size);
        *transferred = size;
        m_changed.notify_all();
        return kUsbSuccess;
    }
    void SetAborted(Direction direction, bool aborted) override {
        std::lock_guard lock(m_mutex);
        (direction == Direction::Read ? m_readAborted : m_writeAborted) = aborted;
        m_changed.notify_all();
    }
    void ReleaseResources() override {}

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::string m_echo;
    bool m_readAborted = false;
    bool m_writeAborted = false;
    bool m_readWaits = false;
};

UsbStatus Read(UsbDeviceHandle device, std::string& into, std::uint32_t timeoutMs) {
    char buffer[LoopbackDevice::kPacketSize];
    std::uint32_t transferred = 0;
    const UsbStatus status = UsbTransfer(device, UnitProtocol::kReadPipe, true, 0, buffer,
                                         sizeof buffer, &transferred, nullptr, timeoutMs);
    into.append(buffer, transferred);
    return status;
}

UsbStatus Write(UsbDeviceHandle device, std::string line) {
    std::uint32_t transferred = 0;
    return UsbTransfer(device, UnitProtocol::kWritePipe, false, 0, line.data(),
                       static_cast<std::uint32_t>(line.size()), &transferred, nullptr, 1000);
}

TEST(UnitDeviceTest, TheUsbOnlyCallsAnswerAsAStreamAndOnlyTheTwoPipesCarryBytes) {
    LoopbackDevice device;
    EXPECT_EQ(UsbSetInterface(&device, 0, 0), kUsbSuccess);
    EXPECT_EQ(UsbClearHalt(&device, UnitProtocol::kReadPipe), kUsbSuccess);
    std::uint8_t name[64];
    std::uint32_t nameBytes = 99;
    EXPECT_EQ(UsbGetStringDescriptor(&device, 4, name, sizeof name, 0, &nameBytes),
              kUsbNotSupported);
    EXPECT_EQ(nameBytes, 0U);

    UsbDeviceDescription description;
    ASSERT_EQ(UsbGetDeviceInfo(&device, &description), kUsbSuccess);
    // No vendor: the registry knows it for a unit that is not a USB device.
    EXPECT_EQ(description.vendorId, 0);
    ASSERT_EQ(description.pipes.size(), 2U);
    EXPECT_EQ(description.pipes[0].address, UnitProtocol::kReadPipe);
    EXPECT_EQ(description.pipes[1].address, UnitProtocol::kWritePipe);
    for (const UsbPipe& pipe : description.pipes) {
        EXPECT_EQ(pipe.type, UsbPipeType::Bulk);
        EXPECT_EQ(pipe.maxPacketSize, LoopbackDevice::kPacketSize);
    }

    char byte = 'x';
    std::uint32_t transferred = 0;
    const struct {
        std::uint32_t pipe;
        bool read;
    } wrong[] = {{UnitProtocol::kWritePipe, true}, {UnitProtocol::kReadPipe, false}, {0x05, true}};
    for (const auto& call : wrong) {
        SCOPED_TRACE(call.pipe);
        EXPECT_EQ(
            UsbTransfer(&device, call.pipe, call.read, 0, &byte, 1, &transferred, nullptr, 10),
            kUsbInvalidParameter);
    }
    EXPECT_EQ(UsbAbortPipe(&device, 0x05), kUsbInvalidParameter);

    ASSERT_EQ(Write(&device, "ping\r"), kUsbSuccess);
    std::string echo;
    EXPECT_EQ(Read(&device, echo, 1000), kUsbSuccess);
    EXPECT_EQ(echo, "ping\r");
    device.Unplug();
    EXPECT_EQ(Read(&device, echo, 10), kUsbDeviceGone);
}

TEST(UnitDeviceTest, AnAbortEndsAWaitingReadUntilResumedAndLeavesTheWritesAlone) {
    LoopbackDevice device;
    auto pending = std::async(std::launch::async, [&] {
        std::string ignored;
        return Read(&device, ignored, kUsbNoTimeLimit);
    });
    ASSERT_TRUE(PollUntil([&] { return device.ReadWaits(); }));
    ASSERT_EQ(UsbAbortPipe(&device, UnitProtocol::kReadPipe), kUsbSuccess);
    ASSERT_EQ(pending.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    EXPECT_EQ(pending.get(), kUsbAborted);

    std::string echo;
    EXPECT_EQ(Write(&device, "while aborted\r"), kUsbSuccess);
    EXPECT_EQ(Read(&device, echo, 10), kUsbAborted);
    ASSERT_EQ(UsbResumePipe(&device, UnitProtocol::kReadPipe), kUsbSuccess);
    EXPECT_EQ(Read(&device, echo, 1000), kUsbSuccess);
    EXPECT_EQ(echo, "while aborted\r");

    ASSERT_EQ(UsbAbortPipe(&device, UnitProtocol::kWritePipe), kUsbSuccess);
    EXPECT_EQ(Write(&device, "refused\r"), kUsbAborted);
    EXPECT_EQ(Read(&device, echo, 10), kUsbTimeout);
}

// A source's side: it makes a device and a node per unit, and reports through UnitSource.
class UnitSourceTest : public ::testing::Test {
protected:
    void SetUp() override {
        g_pMainDialog = &window;
        registry = SystemRegistry::Instance();
    }
    void TearDown() override {
        SystemRegistry::DestroyInstance();
        g_pMainDialog = nullptr;
    }

    std::optional<SystemId> Find(const std::string& name) {
        for (const SystemListing& listing : registry->GetSystemListings()) {
            if (listing.name == name) return listing.id;
        }
        return std::nullopt;
    }

    RecordingUnitListWindow window;
    SystemRegistry* registry = nullptr;
};

TEST_F(UnitSourceTest, AUnitJoinsTalksThroughItsConnectionLeavesAndComesBackReconnected) {
    // Devices outlive the registry's units that point at them, as DeviceArchive keeps them.
    LoopbackDevice first;
    LoopbackDevice second;
    DeviceNode firstNode{nullptr, &first};
    DeviceNode secondNode{nullptr, &second};

    ASSERT_TRUE(UnitSource::Arrived(firstNode, "Loop 1"));
    UnitSource::TellListChanged();
    EXPECT_EQ(window.Posts(), 1);
    const std::optional<SystemId> id = Find("Loop 1");
    ASSERT_TRUE(id.has_value());
    EXPECT_TRUE(registry->IsSystemAttached(*id));

    RecordingSystemObserver data;
    RecordingStateObserver state;
    RecordingSendFailures lines;
    registry->SetSystemObserver(*id, &data);
    registry->SetConnectionStateObserver(*id, &state);
    registry->SetSendFailureObserver(*id, &lines);
    ASSERT_EQ(registry->OpenSystem(*id), OpenResult::Opened);
    registry->SendToSystem(*id, "status\r", 7);
    ASSERT_TRUE(PollUntil([&] { return data.Text() == "status\r"; })) << data.Text();
    registry->ReleaseReceived(*id, 7);
    EXPECT_EQ(lines.Course(), "W");

    // Gone first, as a source does, then reported: the terminal hears it from the removal and
    // from the reader's end.
    first.Unplug();
    UnitSource::Left(firstNode);
    EXPECT_FALSE(registry->IsSystemAttached(*id));
    EXPECT_TRUE(registry->IsSystemOpen(*id));
    ASSERT_TRUE(PollUntil([&] { return state.Count() == 2; }));
    EXPECT_EQ(state.States(), (std::vector<bool>{false, false}));

    // Back under its name on another device: the same entry, read and written again.
    ASSERT_TRUE(UnitSource::Arrived(secondNode, "Loop 1"));
    EXPECT_EQ(Find("Loop 1"), id);
    EXPECT_EQ(registry->GetSystemListings().size(), 1U);
    EXPECT_TRUE(registry->IsSystemAttached(*id));
    EXPECT_EQ(state.States(), (std::vector<bool>{false, false, true}));
    registry->SendToSystem(*id, "again\r", 6);
    ASSERT_TRUE(PollUntil([&] { return data.Text() == "status\ragain\r"; })) << data.Text();
    // Closing waits for the write in flight, whose report comes before.
    registry->CloseSystem(*id);
    EXPECT_EQ(lines.Course(), "WW");
}

}  // namespace
