// Calls on a virtual unit's handle: reads, writes, descriptors, and what happens once it is gone.
#include <atomic>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "SimulatedUsbFixture.h"
#include "protocol/UnitProtocol.h"

namespace {

using UnitProtocol::kNameDescriptorIndex;
using UnitProtocol::kReadPipe;
using UnitProtocol::kWritePipe;
// A generous limit for a thread to block in the unit, on a loaded machine.
constexpr std::uint32_t kBlocksWithinMs = 10000;

// Reads once from the read pipe into a scratch buffer and replaces the caller's string with the
// bytes counted. The count starts at 0, so a call that leaves it alone yields an empty string, not
// old text. The reported count must not exceed the buffer size.
UsbStatus Read(UsbDeviceHandle device, std::string& out, std::uint32_t bufferSize,
               std::uint32_t timeoutMs) {
    std::vector<char> buffer(bufferSize);
    std::uint32_t count = 0;
    const UsbStatus status = UsbTransfer(device, kReadPipe, true, 0, buffer.data(), bufferSize,
                                         &count, nullptr, timeoutMs);
    out.assign(buffer.data(), count);
    return status;
}

// Sends the bytes in one transfer on the write pipe. The cast is needed because the transfer call
// takes one non-const buffer pointer for both directions; for a write the buffer is only a source.
// The count is handed out only to callers that pass a pointer.
UsbStatus Write(UsbDeviceHandle device, std::string_view bytes, std::uint32_t timeoutMs,
                std::uint32_t* transferred = nullptr) {
    std::uint32_t count = 0;
    const UsbStatus status =
        UsbTransfer(device, kWritePipe, false, 0, const_cast<char*>(bytes.data()),
                    static_cast<std::uint32_t>(bytes.size()), &count, nullptr, timeoutMs);
    if (transferred != nullptr) *transferred = count;
    return status;
}

TEST_F(SimulatedUsbTest, ReadsDeliverQueuedDataInPacketsOfAtMostTheMaximumPacketSize) {
    struct Case {
        std::uint32_t maxPacketSize;
        std::uint32_t bufferSize;
        std::uint32_t expectedLargestRead;
    };
    // The largest read is the smaller of packet size and buffer size: packet 8 with buffer 64
    // gives 8, packet 64 with buffer 10 gives 10, and packet 512 with buffer 513 still gives 512.
    const Case cases[] = {{8, 64, 8}, {64, 64, 64}, {64, 10, 10}, {512, 513, 512}};
    std::string data;
    // A repeating alphabet makes lost, doubled or swapped packets visible when the whole text is
    // compared.
    for (int i = 0; i < 1500; ++i) data.push_back(static_cast<char>('a' + i % 26));

    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "packet " << c.maxPacketSize << ", buffer " << c.bufferSize);
        auto unit = SimulatedUsb::CreateUnit(UnitConfig("Unit", c.maxPacketSize));
        const UsbDeviceHandle device = Attach(unit);
        ASSERT_NE(device, nullptr);
        // The text is queued as blocks of 700 and 800 bytes. 700 is no multiple of 8, 64 or 512,
        // so the seam falls inside a packet's span for those sizes, and the joined result must not
        // show it.
        unit->QueueData(data.substr(0, 700));
        unit->QueueData(data.substr(700));

        std::string received;
        std::uint32_t largest = 0;
        while (received.size() < data.size()) {
            std::string packet;
            ASSERT_EQ(Read(device, packet, c.bufferSize, 1000), kUsbSuccess);
            // An empty packet adds nothing to the received text, so without this check the loop
            // might never end.
            ASSERT_FALSE(packet.empty());
            largest = std::max<std::uint32_t>(largest, static_cast<std::uint32_t>(packet.size()));
            received += packet;
        }
        EXPECT_EQ(received, data);
        EXPECT_EQ(largest, c.expectedLargestRead);
        unit->PullOut();
    }
}

TEST_F(SimulatedUsbTest, ReadWithNothingQueuedWaitsItsTimeOutThenTimesOut) {
    auto unit = SimulatedUsb::CreateUnit(UnitConfig());
    const UsbDeviceHandle device = Attach(unit);
    ASSERT_NE(device, nullptr);

    const auto start = std::chrono::steady_clock::now();
    std::string packet;
    EXPECT_EQ(Read(device, packet, 64, 100), kUsbTimeout);
    // Only the lower bound is checked; a loaded machine may wake the read later than asked.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(100));
    EXPECT_TRUE(packet.empty());
}

TEST_F(SimulatedUsbTest, DataQueuedWhileAReadWaitsIsDeliveredToIt) {
    auto unit = SimulatedUsb::CreateUnit(UnitConfig());
    const UsbDeviceHandle device = Attach(unit);
    ASSERT_NE(device, nullptr);

    std::string packet;
    // Starts as a failure, so success can only come from the read itself.
    UsbStatus status = kUsbTimeout;
    std::thread reader([&] { status = Read(device, packet, 64, kUsbNoTimeLimit); });
    // Queuing before the read has blocked would test the plain case of data already present.
    // Waiting for one pending read makes sure the data has to wake it.
    EXPECT_TRUE(unit->WaitForPendingReads(1, kBlocksWithinMs));
    unit->QueueData("late");
    reader.join();

    EXPECT_EQ(status, kUsbSuccess);
    EXPECT_EQ(packet, "late");
}

TEST_F(SimulatedUsbTest, QueuedStatusesAndEmptyBlocksComeInScriptOrder) {
    auto unit = SimulatedUsb::CreateUnit(UnitConfig());
    const UsbDeviceHandle device = Attach(unit);
    ASSERT_NE(device, nullptr);
    unit->QueueData("one");
    unit->QueueStatus(kUsbStall);
    // An empty block is an entry of its own: one read takes it and succeeds with zero bytes,
    // unlike a time-out.
    unit->QueueData("");
    unit->QueueStatus(kUsbTimeout);
    unit->QueueData("two");

    struct Expected {
        UsbStatus status;
        std::string data;
    };
    const Expected expected[] = {{kUsbSuccess, "one"},
                                 {kUsbStall, ""},
                                 {kUsbSuccess, ""},
                                 {kUsbTimeout, ""},
                                 {kUsbSuccess, "two"}};
    for (const Expected& e : expected) {
        // The preset text must be gone after each read, including those that end with a status and
        // no data. The scripted time-out is returned although the read itself has no time limit.
        std::string packet = "stale";
        EXPECT_EQ(Read(device, packet, 64, kUsbNoTimeLimit), e.status);
        EXPECT_EQ(packet, e.data);
    }
}

TEST_F(SimulatedUsbTest, ReadSourceFillsPacketsWhenTheScriptIsEmpty) {
    auto unit = SimulatedUsb::CreateUnit(UnitConfig("Unit", 16));
    std::atomic<int> calls{0};
    std::uint32_t offeredCapacity = 0;
    // Fills two packets and then returns no value, which means it has nothing to offer. It notes
    // the capacity it was given so that the packet limit can be checked.
    unit->SetReadSource([&](char* buffer, std::uint32_t capacity) -> std::optional<std::uint32_t> {
        offeredCapacity = capacity;
        if (++calls > 2) return std::nullopt;
        std::memset(buffer, 'z', capacity);
        return capacity;
    });
    const UsbDeviceHandle device = Attach(unit);
    ASSERT_NE(device, nullptr);
    unit->QueueData("script first");

    std::string packet;
    // The script's 12 bytes come alone, although a packet holds 16: the source does not top up a
    // scripted block.
    ASSERT_EQ(Read(device, packet, 64, 100), kUsbSuccess);
    EXPECT_EQ(packet, "script first");
    ASSERT_EQ(Read(device, packet, 64, 100), kUsbSuccess);
    EXPECT_EQ(packet, std::string(16, 'z'));
    // The buffer holds 64 bytes but the packet size is 16, so the source is offered just 16.
    EXPECT_EQ(offeredCapacity, 16u);
    ASSERT_EQ(Read(device, packet, 64, 100), kUsbSuccess);
    // The third and later calls to the source yield nothing, so the read runs into its 50 ms
    // limit.
    EXPECT_EQ(Read(device, packet, 64, 50), kUsbTimeout);
}

TEST_F(SimulatedUsbTest, ReadPendingWhenTheUnitIsPulledOutReturnsDeviceGone) {
    auto unit = SimulatedUsb::CreateUnit(UnitConfig());
    const UsbDeviceHandle device = Attach(unit);
    ASSERT_NE(device, nullptr);

    UsbStatus status = kUsbSuccess;
    std::thread reader([&] {
        std::string packet;
        status = Read(device, packet, 64, kUsbNoTimeLimit);  // only the pull-out can end it
    });
    // Makes sure the pull-out meets a blocked read and not one that has yet to start.
    EXPECT_TRUE(unit->WaitForPendingReads(1, kBlocksWithinMs));
    unit->PullOut();
    reader.join();

    EXPECT_EQ(status, kUsbDeviceGone);
}

TEST_F(SimulatedUsbTest, EveryCallWithAHandleOfAPulledOutUnitReturnsDeviceGone) {
    auto unit = SimulatedUsb::CreateUnit(UnitConfig());
    const UsbDeviceHandle device = Attach(unit);
    ASSERT_NE(device, nullptr);
    // Data still queued at the pull-out must not be delivered through the old handle.
    unit->QueueData("never read");
    unit->PullOut();
    ASSERT_TRUE(recorder.WaitForReports(2));
    unit.reset();  // the handle must not depend on the unit being alive

    std::uint8_t buffer[64];
    // Preset to a value no call here would report, so the zero checked after the descriptor call
    // shows that a failing call clears the count.
    std::uint32_t count = 99;
    UsbDeviceDescription description;
    EXPECT_EQ(UsbSetInterface(device, 0, 0), kUsbDeviceGone);
    EXPECT_EQ(
        UsbGetStringDescriptor(device, kNameDescriptorIndex, buffer, sizeof buffer, 0, &count),
        kUsbDeviceGone);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(UsbGetDeviceInfo(device, &description), kUsbDeviceGone);
    EXPECT_EQ(UsbTransfer(device, kReadPipe, true, 0, buffer, sizeof buffer, &count, nullptr, 0),
              kUsbDeviceGone);
    EXPECT_EQ(UsbTransfer(device, kWritePipe, false, 0, buffer, 4, &count, nullptr, 0),
              kUsbDeviceGone);
    EXPECT_EQ(count, 0u);
}

TEST_F(SimulatedUsbTest, WritesAreRecordedAndAnsweredByTheResponder) {
    auto unit = SimulatedUsb::CreateUnit(UnitConfig());
    std::vector<std::string> seen;
    // The responder gets the unit and the bytes of one write, and queues its answer on that same
    // unit from inside the call. It must therefore be able to call back into the unit without
    // blocking.
    unit->SetResponder([&](SimulatedUnit& self, std::string_view written) {
        seen.emplace_back(written);
        self.QueueData("ack:" + std::string(written));
    });
    const UsbDeviceHandle device = Attach(unit);
    ASSERT_NE(device, nullptr);

    std::uint32_t transferred = 0;
    EXPECT_EQ(Write(device, "dir\r", 5000, &transferred), kUsbSuccess);
    EXPECT_EQ(transferred, 4u);
    EXPECT_EQ(Write(device, "ver\r", 5000), kUsbSuccess);

    EXPECT_EQ(unit->Written(), "dir\rver\r");
    // One responder call per write, in order, while the unit's record joins both writes into one
    // text.
    EXPECT_EQ(seen, (std::vector<std::string>{"dir\r", "ver\r"}));
    std::string packet;
    ASSERT_EQ(Read(device, packet, 64, 100), kUsbSuccess);
    // Both answers are queued by now and would fit the 64-byte buffer together, yet one read
    // returns just the first: separate blocks are not merged.
    EXPECT_EQ(packet, "ack:dir\r");
}

TEST_F(SimulatedUsbTest, RefusedWriteStallsUntilItsTimeOutAndRecordsNothing) {
    auto unit = SimulatedUsb::CreateUnit(UnitConfig());
    const UsbDeviceHandle device = Attach(unit);
    ASSERT_NE(device, nullptr);
    unit->SetRefuseWrites(true);

    const auto start = std::chrono::steady_clock::now();
    std::uint32_t transferred = 99;
    // The write has to wait out its full limit and report zero bytes sent, replacing the preset
    // 99. The unit's record stays empty, so a timed-out write leaves no partial text.
    EXPECT_EQ(Write(device, "lost", 100, &transferred), kUsbTimeout);
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(100));
    EXPECT_EQ(transferred, 0u);
    EXPECT_EQ(unit->Written(), "");
}

TEST_F(SimulatedUsbTest, StalledWriteGoesThroughWhenTheUnitAcceptsAgain) {
    auto unit = SimulatedUsb::CreateUnit(UnitConfig());
    const UsbDeviceHandle device = Attach(unit);
    ASSERT_NE(device, nullptr);
    unit->SetRefuseWrites(true);

    UsbStatus status = kUsbTimeout;
    std::thread writer([&] { status = Write(device, "late", kUsbNoTimeLimit); });
    // The write must be stalled before the unit accepts again, or it would simply succeed without
    // having waited.
    EXPECT_TRUE(unit->WaitForPendingWrites(1, kBlocksWithinMs));
    unit->SetRefuseWrites(false);
    writer.join();

    EXPECT_EQ(status, kUsbSuccess);
    EXPECT_EQ(unit->Written(), "late");
}

TEST_F(SimulatedUsbTest, StalledWriteEndsWithDeviceGoneWhenTheUnitIsPulledOut) {
    auto unit = SimulatedUsb::CreateUnit(UnitConfig());
    const UsbDeviceHandle device = Attach(unit);
    ASSERT_NE(device, nullptr);
    unit->SetRefuseWrites(true);

    // Starts as success so that only a returned status can satisfy the check; with no time limit,
    // the pull-out is what ends the write.
    UsbStatus status = kUsbSuccess;
    std::thread writer([&] { status = Write(device, "lost", kUsbNoTimeLimit); });
    EXPECT_TRUE(unit->WaitForPendingWrites(1, kBlocksWithinMs));
    unit->PullOut();
    writer.join();

    EXPECT_EQ(status, kUsbDeviceGone);
    EXPECT_EQ(unit->Written(), "");
}

TEST_F(SimulatedUsbTest, TransfersOnOtherPipesOrDirectionsAreRefused) {
    auto unit = SimulatedUsb::CreateUnit(UnitConfig());
    const UsbDeviceHandle device = Attach(unit);
    ASSERT_NE(device, nullptr);
    // Queued first to show that the refused calls below consume nothing: the last read still gets
    // the whole text.
    unit->QueueData("kept");
    char buffer[8];
    std::uint32_t count = 0;

    // The refusals cover the read pipe used for writing, the write pipe used for reading, a pipe
    // address the unit does not have, and a correct read without a place for the count.
    EXPECT_EQ(UsbTransfer(device, kReadPipe, false, 0, buffer, 4, &count, nullptr, 10),
              kUsbInvalidParameter);
    EXPECT_EQ(UsbTransfer(device, kWritePipe, true, 0, buffer, 4, &count, nullptr, 10),
              kUsbInvalidParameter);
    EXPECT_EQ(UsbTransfer(device, 0x83, true, 0, buffer, 4, &count, nullptr, 10),
              kUsbInvalidParameter);
    EXPECT_EQ(UsbTransfer(device, kReadPipe, true, 0, buffer, sizeof buffer, nullptr, nullptr, 10),
              kUsbInvalidParameter);
    EXPECT_EQ(unit->Written(), "");
    std::string packet;
    EXPECT_EQ(Read(device, packet, 8, 10), kUsbSuccess);
    EXPECT_EQ(packet, "kept");
}

TEST_F(SimulatedUsbTest, StringDescriptorCountNeverExceedsTheBuffer) {
    struct Case {
        std::optional<std::string> descriptor;
        std::uint32_t bufferSize;
        UsbStatus status;
        std::string expected;
    };
    const std::string longName = SimulatedUnit::Utf16Name(std::string(40, 'L'));  // 80 bytes
    // The 80-byte name is cut to 64 bytes and then to 7. Seven is odd, so the cut is made by bytes
    // and may split a two-byte character. An empty descriptor succeeds with a count of 0, whereas
    // an absent one fails.
    const Case cases[] = {
        {SimulatedUnit::Utf16Name("PBX-1"), 64, kUsbSuccess, SimulatedUnit::Utf16Name("PBX-1")},
        {longName, 64, kUsbSuccess, longName.substr(0, 64)},
        {longName, 7, kUsbSuccess, longName.substr(0, 7)},
        {std::string(), 64, kUsbSuccess, ""},
        {std::nullopt, 64, kUsbOperationFailed, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "buffer " << c.bufferSize << ", expected " << c.expected.size());
        SimulatedUnit::Config config = UnitConfig();
        config.nameDescriptor = c.descriptor;
        auto unit = SimulatedUsb::CreateUnit(config);
        const UsbDeviceHandle device = Attach(unit);
        ASSERT_NE(device, nullptr);

        // Eight extra bytes hold a marker value behind the size that the call is told about. A
        // write past the stated size changes a marker and is caught by the loop at the end.
        std::vector<std::uint8_t> buffer(c.bufferSize + 8, 0xEE);
        std::uint32_t count = 12345;
        EXPECT_EQ(UsbGetStringDescriptor(device, kNameDescriptorIndex, buffer.data(), c.bufferSize,
                                         0, &count),
                  c.status);
        EXPECT_EQ(count, c.expected.size());
        // Built from the reported count, so both the length and the content must match, also in
        // the failing case, where the count has to be 0.
        EXPECT_EQ(std::string(buffer.begin(), buffer.begin() + count), c.expected);
        for (std::size_t i = c.bufferSize; i < buffer.size(); ++i) EXPECT_EQ(buffer[i], 0xEE) << i;
        unit->PullOut();
    }
}

TEST_F(SimulatedUsbTest, OnlyStringDescriptorFourExists) {
    auto unit = SimulatedUsb::CreateUnit(UnitConfig());
    const UsbDeviceHandle device = Attach(unit);
    ASSERT_NE(device, nullptr);
    std::uint8_t buffer[64];
    std::uint32_t count = 0;
    // Checked against success alone, so the exact error for a missing descriptor is left open; the
    // count must still be 0.
    EXPECT_NE(UsbGetStringDescriptor(device, 2, buffer, sizeof buffer, 0, &count), kUsbSuccess);
    EXPECT_EQ(count, 0u);
}

TEST_F(SimulatedUsbTest, SelectingTheInterfaceFollowsTheUnitsConfiguration) {
    struct Case {
        bool failSetInterface;
        std::uint32_t interfaceNumber;
        std::uint32_t alternateSetting;
        bool succeeds;
    };
    // The unit is set up with interface 2. Interface 2 with alternate 0 succeeds, interface 1 or
    // alternate 1 is refused, and the right pair fails too once the unit is told to fail.
    const Case cases[] = {
        {false, 2, 0, true}, {false, 1, 0, false}, {false, 2, 1, false}, {true, 2, 0, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "fail " << c.failSetInterface << ", interface " << c.interfaceNumber
                     << ", alternate " << c.alternateSetting);
        SimulatedUnit::Config config = UnitConfig();
        config.interfaceNumber = 2;
        config.failSetInterface = c.failSetInterface;
        auto unit = SimulatedUsb::CreateUnit(config);
        const UsbDeviceHandle device = Attach(unit);
        ASSERT_NE(device, nullptr);
        // Compares success with the expected outcome and not one status with another, so the cases
        // do not fix which error is returned.
        EXPECT_EQ(UsbSetInterface(device, c.interfaceNumber, c.alternateSetting) == kUsbSuccess,
                  c.succeeds);
        // Leaves no unit of this case plugged in when the next one attaches.
        unit->PullOut();
    }
}

TEST_F(SimulatedUsbTest, DeviceInfoDescribesTheUnitUnlessItCannotBeRead) {
    SimulatedUnit::Config config = UnitConfig("Unit", 512);
    auto unit = SimulatedUsb::CreateUnit(config);
    const UsbDeviceHandle device = Attach(unit);
    ASSERT_NE(device, nullptr);
    UsbDeviceDescription description;
    ASSERT_EQ(UsbGetDeviceInfo(device, &description), kUsbSuccess);
    ASSERT_FALSE(description.pipes.empty());
    EXPECT_EQ(description.pipes[0].maxPacketSize, 512u);

    // The same configuration is reused with one flag changed. The unit still arrives and gets a
    // handle; only the later query for its description fails.
    config.noDeviceInfo = true;
    auto silent = SimulatedUsb::CreateUnit(config);
    const UsbDeviceHandle silentDevice = Attach(silent);
    ASSERT_NE(silentDevice, nullptr);
    EXPECT_NE(UsbGetDeviceInfo(silentDevice, &description), kUsbSuccess);
}

// Uses no fixture and starts no driver, so a null handle has to be refused on the argument alone.
TEST(UsbLayerArguments, NullHandlesAreRefused) {
    std::uint8_t buffer[4];
    std::uint32_t count = 0;
    UsbDeviceDescription description;
    EXPECT_EQ(UsbSetInterface(nullptr, 0, 0), kUsbInvalidParameter);
    EXPECT_EQ(UsbGetStringDescriptor(nullptr, kNameDescriptorIndex, buffer, 4, 0, &count),
              kUsbInvalidParameter);
    EXPECT_EQ(UsbGetDeviceInfo(nullptr, &description), kUsbInvalidParameter);
    EXPECT_EQ(UsbTransfer(nullptr, kReadPipe, true, 0, buffer, 4, &count, nullptr, 0),
              kUsbInvalidParameter);
    EXPECT_EQ(UsbInit(nullptr, nullptr, 0, nullptr, 0), kUsbInvalidParameter);
    // A non-null preset that is never used as a handle. The refused start must overwrite it with
    // null, so a caller cannot mistake leftover contents for a running driver.
    UsbDriverHandle driver = reinterpret_cast<UsbDriverHandle>(1);
    EXPECT_EQ(UsbInit(&driver, nullptr, 0, nullptr, 0), kUsbInvalidParameter);
    EXPECT_EQ(driver, nullptr);
}

}  // namespace
