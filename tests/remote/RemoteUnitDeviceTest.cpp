// A site's unit as a device of the USB library layer, without a link: what its reads and writes
// send to the site (open, credit, lines), how the site's answers end them, and that a site
// sending beyond its credit is caught instead of filling memory.
#include <gtest/gtest.h>

#include <future>
#include <string>
#include <vector>

#include "PollUntil.h"
#include "protocol/UnitProtocol.h"
#include "remote/FrameCodec.h"
#include "sites/FrameOutbox.h"
#include "sites/RemoteUnitDevice.h"
#include "usblib/DeviceArchive.h"

namespace {

using Remote::Frame;
using Remote::FrameType;

class RemoteUnitDeviceTest : public testing::Test {
protected:
    void SetUp() override {
        outbox = std::make_shared<FrameOutbox>();
        device = static_cast<RemoteUnitDevice*>(
            DeviceArchive::Keep(std::make_unique<RemoteUnitDevice>(7, outbox)));
    }
    void TearDown() override {
        device->Disconnect();
        device->DropLayerReference();
    }

    // The frames the device has queued for the site since the last look.
    std::vector<Frame> Sent() {
        std::string bytes;
        Remote::AppendFrame(Remote::HelloFrame(), bytes);
        outbox->TakeAll(bytes);
        Remote::FrameDecoder decoder;
        decoder.Feed(bytes.data(), bytes.size());
        std::vector<Frame> frames;
        while (auto frame = decoder.Next()) {
            if (frame->type != FrameType::Hello) frames.push_back(*frame);
        }
        return frames;
    }

    UsbStatus Read(std::string& into, std::uint32_t timeoutMs) {
        std::string buffer(RemoteUnitDevice::kPacketSize, '\0');
        std::uint32_t transferred = 0;
        const UsbStatus status =
            UsbTransfer(device, UnitProtocol::kReadPipe, true, 0, buffer.data(),
                        RemoteUnitDevice::kPacketSize, &transferred, nullptr, timeoutMs);
        into.assign(buffer.data(), transferred);
        return status;
    }

    std::future<UsbStatus> WriteAsync(const std::string& line) {
        return std::async(std::launch::async, [this, line] {
            std::string copy = line;
            std::uint32_t transferred = 0;
            return UsbTransfer(device, UnitProtocol::kWritePipe, false, 0, copy.data(),
                               static_cast<std::uint32_t>(copy.size()), &transferred, nullptr,
                               5000);
        });
    }

    std::shared_ptr<FrameOutbox> outbox;
    RemoteUnitDevice* device = nullptr;
};

using Arrival = RemoteUnitDevice::Arrival;

TEST_F(RemoteUnitDeviceTest, TheFirstReadOpensAndEachReadGrantsWhatItTook) {
    // Before the desktop opens the unit, a site has nothing to send for it.
    EXPECT_EQ(device->OnData("early"), Arrival::NotOpened);
    EXPECT_EQ(device->OnState(), Arrival::NotOpened);
    EXPECT_EQ(device->OnWriteResult(Remote::WriteResult::Written), Arrival::NotOpened);
    std::string read;
    EXPECT_EQ(Read(read, 1), kUsbTimeout);
    auto frames = Sent();
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0].type, FrameType::Open);
    EXPECT_EQ(frames[0].unit, 7u);

    // Data before the site's State belongs to an earlier opening.
    EXPECT_EQ(device->OnData("stale"), Arrival::Dropped);
    device->OnState();
    std::string everyByte;
    for (int value = 0; value < 256; ++value) everyByte.push_back(static_cast<char>(value));
    EXPECT_EQ(device->OnData(everyByte), Arrival::Taken);
    ASSERT_EQ(Read(read, 1000), kUsbSuccess);
    EXPECT_EQ(read, everyByte);
    frames = Sent();
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0].type, FrameType::Credit);
    EXPECT_EQ(frames[0].value, 256u);
}

TEST_F(RemoteUnitDeviceTest, ASiteSendingBeyondItsCreditIsCaught) {
    std::string read;
    Read(read, 1);
    device->OnState();
    EXPECT_EQ(device->OnData(std::string(Remote::kInitialCredit, 'x')), Arrival::Taken);
    EXPECT_EQ(device->OnData("y"), Arrival::BeyondCredit);
    // Once some is taken (and granted again), that much more fits.
    ASSERT_EQ(Read(read, 1000), kUsbSuccess);
    EXPECT_EQ(device->OnData(std::string(read.size(), 'z')), Arrival::Taken);
    EXPECT_EQ(device->OnData("y"), Arrival::BeyondCredit);
}

TEST_F(RemoteUnitDeviceTest, AWriteSendsItsLineAndEndsWithTheSitesAnswer) {
    const struct {
        Remote::WriteResult answer;
        UsbStatus status;
    } cases[] = {
        {Remote::WriteResult::Written, kUsbSuccess},
        {Remote::WriteResult::TimedOut, kUsbTimeout},
        {Remote::WriteResult::Stalled, kUsbStall},
        {Remote::WriteResult::NotConnected, kUsbDeviceNotConnected},
        {Remote::WriteResult::Failed, kUsbIoError},
    };
    bool first = true;
    for (const auto& c : cases) {
        auto write = WriteAsync("line\r");
        std::vector<Frame> frames;
        // The line leaves before its answer can come.
        ASSERT_TRUE(PollUntil([&] {
            for (const Frame& frame : Sent()) {
                if (frame.type == FrameType::Data) frames.push_back(frame);
            }
            return !frames.empty();
        }));
        EXPECT_EQ(frames[0].bytes, "line\r");
        if (first) device->OnState();  // the opening the write made
        first = false;
        device->OnWriteResult(c.answer);
        EXPECT_EQ(write.get(), c.status);
    }
}

TEST_F(RemoteUnitDeviceTest, DisconnectEndsAWriteWaitingForItsAnswer) {
    auto write = WriteAsync("line\r");
    ASSERT_TRUE(PollUntil([&] { return !Sent().empty(); }));
    device->Disconnect();
    EXPECT_EQ(write.get(), kUsbDeviceGone);
}

TEST_F(RemoteUnitDeviceTest, AfterLeavingItHoldsNothingOfTheSessionAndComesBackInTheNext) {
    std::string read;
    Read(read, 1);
    device->OnState();
    EXPECT_EQ(device->OnData("before"), Arrival::Taken);
    device->Disconnect();
    Sent();  // the Close
    // The outbox is the session's: the device holds it no more.
    EXPECT_EQ(outbox.use_count(), 1);
    EXPECT_EQ(Read(read, 1), kUsbDeviceGone);

    auto next = std::make_shared<FrameOutbox>();
    device->Attach(9, next, 2);
    EXPECT_EQ(outbox.use_count(), 1);
    // Not yet opened in this session, though it was in the last.
    EXPECT_EQ(device->OnData("early"), Arrival::NotOpened);
    outbox = next;
    EXPECT_EQ(Read(read, 1), kUsbTimeout);
    const auto frames = Sent();
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0].type, FrameType::Open);
    EXPECT_EQ(frames[0].unit, 9u);
    device->OnState();
    EXPECT_EQ(device->OnData("after"), Arrival::Taken);
    ASSERT_EQ(Read(read, 1000), kUsbSuccess);
    EXPECT_EQ(read, "after");
}

}  // namespace
