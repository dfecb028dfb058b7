/*
 * Runs a connection's reader and writer threads against a simulated unit. A test queues data and
 * statuses on the unit, starts the reader, and polls the recorders until the expected callbacks
 * have come. Most reader tests queue a device status last, which ends the reader and gives a fixed
 * point for comparing. The write tests send lines and compare the bytes that reached the unit with
 * the reports made for them.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "Recorders.h"
#include "SimulatedBus.h"
#include "usb/ReadStatusAction.h"
#include "usb/USBConnection.h"

namespace {

using namespace std::chrono_literals;

// Two different statuses that count as errors but do not end the reader at once, unlike the device
// statuses.
constexpr UsbStatus kErrorA = kUsbStall;
constexpr UsbStatus kErrorB = kUsbIoError;

class USBConnectionTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(bus.Started());
        Plug(SimulatedBus::MakeUnit(SimulatedUnit::Utf16Name("PBX"), 64));
    }

    void TearDown() override {
        // A device status ends a pending read at once, so tear-down does not wait a time-out.
        unit->QueueStatus(kUsbDeviceGone);
        connection.Stop();
    }

    // Makes the given unit the current one and points the connection and its observers back at the
    // fixture's members. It changes the node and the connection without a lock, so it is called
    // only while no reader runs.
    void Plug(std::shared_ptr<SimulatedUnit> newUnit) {
        unit = std::move(newUnit);
        node.handle = bus.PlugIn(*unit);
        ASSERT_NE(node.handle, nullptr);
        connection.device = &node;
        connection.SetReceiveObserver(&received);
        connection.connectionStateObserver = &state;
    }

    // Waits until the reader has reported its end.
    bool ReaderEnded() {
        // Wants exactly one report, and that one false. It cannot be used for a second reader in
        // the same test, where the list already holds an entry; those tests wait for a count of 2.
        return PollUntil([&] { return state.Count() > 0; }) &&
               state.States() == std::vector<bool>{false};
    }

    // The order of the members matters: the connection is declared last and so destroyed first,
    // while the observers, the node and the bus it points to still exist.
    SimulatedBus bus;
    std::shared_ptr<SimulatedUnit> unit;
    DeviceNode node;
    RecordingReceiveObserver received;
    RecordingStateObserver state;
    USBConnection connection;
};

TEST_F(USBConnectionTest, DeliversEachPacketTerminatedAndInOrder) {
    // Everything is queued before the start, so the reader meets it in a fixed order. The 100
    // bytes exceed the packet size of 64 and arrive as blocks of 64 and 36.
    unit->QueueData("hello");
    unit->QueueData(std::string(100, 'x'));  // more than a packet: two reads
    unit->QueueData(std::string("a\0b", 3));
    unit->QueueStatus(kUsbDeviceGone);
    ASSERT_EQ(connection.Start(), 0);
    ASSERT_TRUE(ReaderEnded());
    EXPECT_EQ(received.Blocks(),
              (std::vector<std::string>{"hello", std::string(64, 'x'), std::string(36, 'x'),
                                        std::string("a\0b", 3)}));
    EXPECT_TRUE(received.AllTerminated());
}

#if defined(__linux__)
// The names of this process's threads, as top -H and the benchmarks' per-thread figures see them.
std::vector<std::string> ThreadNames() {
    std::vector<std::string> names;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        std::ifstream comm(task.path() / "comm");
        std::string name;
        // A thread can end between the listing and the opening of its file; the read then fails
        // and the thread is left out.
        if (std::getline(comm, name)) names.push_back(name);
    }
    return names;
}

bool HasThread(const std::string& name) {
    const std::vector<std::string> names = ThreadNames();
    return std::find(names.begin(), names.end(), name) != names.end();
}

TEST_F(USBConnectionTest, TheReaderAndTheWriterAreNamedForTheSystemsTools) {
    // A thread left over from elsewhere with this name would let the check below pass without the
    // new reader.
    ASSERT_FALSE(HasThread("unit reader"));
    ASSERT_EQ(connection.Start(), 0);
    // Polled, because the new thread may get its name only after Start has returned.
    EXPECT_TRUE(PollUntil([] { return HasThread("unit reader"); }));
    connection.Send("x\r", 2);
    EXPECT_TRUE(PollUntil([] { return HasThread("unit writer"); }));
}
#endif

// The empty reads stand on both sides of "x", so the test shows that they neither reach the
// observer nor stop the reader.
TEST_F(USBConnectionTest, EmptyReadHandsNothingOn) {
    unit->QueueData("");
    unit->QueueData("x");
    unit->QueueData("");
    unit->QueueStatus(kUsbDeviceGone);
    connection.Start();
    ASSERT_TRUE(ReaderEnded());
    EXPECT_EQ(received.Blocks(), std::vector<std::string>{"x"});
}

TEST_F(USBConnectionTest, StalledReadPipeIsClearedOnceAndReadsOn) {
    // With true the halt goes away on the clear request, and with false, as in the next test, it
    // stays. In both cases the reader may ask only once.
    unit->HaltReadPipe(true);
    unit->QueueData("after the halt");
    connection.Start();
    ASSERT_TRUE(PollUntil([&] { return received.BlockCount() == 1; }));
    EXPECT_EQ(received.Blocks(), std::vector<std::string>{"after the halt"});
    EXPECT_EQ(unit->ClearHaltRequests(), 1);
    // No end was reported, so the reader is still running here and TearDown ends it.
    EXPECT_EQ(state.Count(), 0u);
}

TEST_F(USBConnectionTest, ReadPipeThatStaysHaltedEndsTheReaderAsNotConnected) {
    unit->HaltReadPipe(false);
    unit->QueueData("never read");
    connection.Start();
    ASSERT_TRUE(ReaderEnded());
    EXPECT_EQ(unit->ClearHaltRequests(), 1);
    EXPECT_EQ(received.BlockCount(), 0u);
}

TEST_F(USBConnectionTest, ReadPipeWithPacketSizeZeroEndsTheReaderAtOnce) {
    Plug(SimulatedBus::MakeUnit(SimulatedUnit::Utf16Name("Empty"), 0));
    unit->QueueData("never read");
    ASSERT_EQ(connection.Start(), 0);
    ASSERT_TRUE(ReaderEnded());
    EXPECT_EQ(received.BlockCount(), 0u);
}

TEST_F(USBConnectionTest, FullPacketOfTheLargestSizeFitsWithItsTerminator) {
    Plug(SimulatedBus::MakeUnit(SimulatedUnit::Utf16Name("Big"), 512));
    // A full packet of 512 bytes needs a buffer of at least 513, because the zero byte goes behind
    // the data.
    unit->QueueData(std::string(512, 'z'));
    unit->QueueStatus(kUsbDeviceGone);
    connection.Start();
    ASSERT_TRUE(ReaderEnded());
    EXPECT_EQ(received.Blocks(), std::vector<std::string>{std::string(512, 'z')});
    EXPECT_TRUE(received.AllTerminated());
}

TEST_F(USBConnectionTest, WithoutReceiveObserverBlocksAreDropped) {
    connection.SetReceiveObserver(nullptr);
    unit->QueueData("dropped");
    unit->QueueStatus(kUsbDeviceGone);
    connection.Start();
    ASSERT_TRUE(ReaderEnded());
    EXPECT_EQ(received.BlockCount(), 0u);
}

// Starts with the first error and switches at each step, so no status follows itself and the limit
// on repeats is never what ends the reader.
std::vector<UsbStatus> Alternating(int count) {
    std::vector<UsbStatus> statuses;
    for (int i = 0; i < count; ++i) statuses.push_back(i % 2 == 0 ? kErrorA : kErrorB);
    return statuses;
}

TEST_F(USBConnectionTest, ErrorStatusesEndTheReaderOnlyAtTheLimitOrOnADeviceStatus) {
    // A run of one error counts once until it reaches the repeat limit, while each change of error
    // counts anew. So 29 alternating errors are survived and the 30th ends the reader, though 40
    // time-outs do nothing.
    struct Case {
        std::string what;
        std::vector<UsbStatus> statuses;
        bool readsOn;  // the data queued after the statuses is still read
    };
    const Case cases[] = {
        {"one error repeated below the repeat limit counts once",
         std::vector<UsbStatus>(ReadErrorCounter::kRepeatLimit - 1, kErrorB), true},
        {"one error 1000 times in a row ends at the repeat limit",
         std::vector<UsbStatus>(1000, kErrorB), false},
        {"29 alternating errors", Alternating(29), true},
        {"30 alternating errors", Alternating(30), false},
        {"time-outs count nothing", std::vector<UsbStatus>(40, kUsbTimeout), true},
        {"device not found", {kUsbDeviceNotFound}, false},
        {"device gone", {kUsbDeviceGone}, false},
        {"device not responding", {kUsbDeviceNotResponding}, false},
        {"device not connected", {kUsbDeviceNotConnected}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A reader that ends early leaves statuses and data queued on its unit. A new unit for
        // each case keeps them out of the next one.
        unit->PullOut();
        Plug(SimulatedBus::MakeUnit(SimulatedUnit::Utf16Name("PBX"), 64));
        RecordingReceiveObserver caseReceived;
        RecordingStateObserver caseState;
        // Has to follow Plug, which sets the fixture's observers. The recorders are new for each
        // case, so their counts start at zero.
        connection.SetReceiveObserver(&caseReceived);
        connection.connectionStateObserver = &caseState;
        for (const UsbStatus status : c.statuses) unit->QueueStatus(status);
        unit->QueueData("after");
        unit->QueueStatus(kUsbDeviceGone);  // ends the reader that reads on
        connection.Start();
        ASSERT_TRUE(PollUntil([&] { return caseState.Count() > 0; }));
        // Stops the reader before the case's recorders go out of scope, since the connection still
        // points to them.
        connection.Stop();
        EXPECT_EQ(caseState.States(), std::vector<bool>{false});
        EXPECT_EQ(caseReceived.Blocks(),
                  c.readsOn ? std::vector<std::string>{"after"} : std::vector<std::string>{});
    }
    // The recorders of the last case are gone, so the connection must not keep their addresses for
    // the stop in TearDown.
    connection.SetReceiveObserver(&received);
    connection.connectionStateObserver = &state;
}

TEST_F(USBConnectionTest, StopNeverStartedReturnsAtOnce) {
    connection.Stop();
    EXPECT_FALSE(connection.readerStarted);
    // Without a reader there is no end to report, so the observer hears nothing.
    EXPECT_EQ(state.Count(), 0u);
}

TEST_F(USBConnectionTest, StopWhileAReadIsPendingEndsTheReader) {
    connection.Start();
    ASSERT_TRUE(connection.readerStarted);
    connection.Stop();  // the stop ends the pending read at once
    EXPECT_FALSE(connection.readerStarted);
    // The request has to be reset, or the reader started below would see it and end before
    // reading.
    EXPECT_FALSE(connection.stopRequested);
    EXPECT_EQ(state.States(), std::vector<bool>{false});
    // The stopped reader is gone: what is queued now is read once, by the next reader.
    unit->QueueData("later");
    unit->QueueStatus(kUsbDeviceGone);
    connection.Start();
    // The first report came from the stop and the second comes from the new reader when it meets
    // the device status.
    ASSERT_TRUE(PollUntil([&] { return state.Count() == 2; }));
    EXPECT_EQ(received.Blocks(), std::vector<std::string>{"later"});
}

TEST_F(USBConnectionTest, ReaderThatEndedByItselfStartsAgainWithoutAStop) {
    unit->QueueData("one");
    unit->QueueStatus(kUsbDeviceGone);
    connection.Start();
    ASSERT_TRUE(ReaderEnded());

    unit->QueueData("two");
    unit->QueueStatus(kUsbDeviceGone);
    // The earlier reader ended without a Stop, so Start itself has to cope with what that run left
    // behind.
    ASSERT_EQ(connection.Start(), 0);
    ASSERT_TRUE(PollUntil([&] { return state.Count() == 2; }));
    EXPECT_EQ(received.Blocks(), (std::vector<std::string>{"one", "two"}));
    EXPECT_EQ(state.States(), (std::vector<bool>{false, false}));
}

TEST_F(USBConnectionTest, PullingTheUnitOutEndsAPendingRead) {
    connection.Start();
    unit->QueueData("seen");
    // Waiting for the block shows that the reader is running before the unit goes. No status is
    // queued, so only the removal can end the next read.
    ASSERT_TRUE(PollUntil([&] { return received.BlockCount() == 1; }));
    unit->PullOut();
    ASSERT_TRUE(ReaderEnded());
}

TEST_F(USBConnectionTest, ReaderWithoutDeviceDescriptionEndsAtOnceAsNotConnected) {
    SimulatedUnit::Config config =
        SimulatedBus::MakeUnit(SimulatedUnit::Utf16Name("x"))->GetConfig();
    config.noDeviceInfo = true;
    Plug(SimulatedUsb::CreateUnit(config));
    unit->QueueData("never read");
    ASSERT_EQ(connection.Start(), 0);
    ASSERT_TRUE(ReaderEnded());
    EXPECT_EQ(received.BlockCount(), 0u);
}

TEST_F(USBConnectionTest, StartWithoutDeviceStartsNothing) {
    connection.device = nullptr;
    // A failed start must also leave readerStarted false, so that the Stop in TearDown has no
    // thread to wait for.
    EXPECT_NE(connection.Start(), 0);
    EXPECT_FALSE(connection.readerStarted);
}

TEST_F(USBConnectionTest, SendWritesEachLineInOneTransferInOrder) {
    connection.Send("ATZ\r", 4);
    // The string is a temporary that is gone after this statement, so Send has to copy the bytes
    // before the writer thread uses them. The length is passed because the zero byte would end the
    // text early.
    connection.Send(std::string("a\0b", 3).c_str(), 3);
    // The two lines make 4 + 3 = 7 bytes. The writes happen on another thread, so the test waits
    // for the full number before it compares.
    ASSERT_TRUE(PollUntil([&] { return unit->Written().size() == 7; }));
    EXPECT_EQ(unit->Written(), std::string("ATZ\ra\0b", 7));
}

TEST_F(USBConnectionTest, SendWithoutDeviceOrBytesWritesNothing) {
    struct Case {
        const char* what;
        DeviceNode* device;
        int length;
        std::vector<SendFailure> reported;
    };
    DeviceNode noHandle;
    // A length of 0 or less is ignored without a report, while a missing device or handle is
    // reported, because there a real line was lost.
    const Case cases[] = {
        {"length 0", &node, 0, {}},
        {"negative length", &node, -1, {}},
        {"no device", nullptr, 3, {SendFailure::NotConnected}},
        {"device without handle", &noHandle, 3, {SendFailure::NotConnected}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RecordingSendFailures failures;
        connection.SetSendFailureObserver(&failures);
        connection.device = c.device;
        connection.Send("abc", c.length);
        // Checked without polling, so the report has to be made before Send returns.
        EXPECT_EQ(failures.Reasons(), c.reported);
        // The recorder ends with this pass of the loop, so the connection must let go of it first.
        connection.SetSendFailureObserver(nullptr);
    }
    // A line sent afterwards is the first that arrives: nothing of the above was queued.
    connection.device = &node;
    connection.Send("ok", 2);
    ASSERT_TRUE(PollUntil([&] { return !unit->Written().empty(); }));
    EXPECT_EQ(unit->Written(), "ok");
}

TEST_F(USBConnectionTest, LineToAUnitThatNeverAcceptsIsReportedAsTimedOutOnce) {
    RecordingSendFailures failures;
    connection.SetSendFailureObserver(&failures);
    connection.Send("first", 5);
    // The first line must be through before writes are refused, or it could be the one that times
    // out.
    ASSERT_TRUE(PollUntil([&] { return failures.Course() == "W"; }));
    unit->SetRefuseWrites(true);
    connection.Send("stuck", 5);  // returns at once: the writer thread waits, not the caller
    // The limit of 15 s leaves room for the write time-out of 5 s to run out first.
    ASSERT_TRUE(PollUntil([&] { return !failures.Reasons().empty(); }, 15s));
    unit->SetRefuseWrites(false);
    connection.Send("next", 4);
    ASSERT_TRUE(PollUntil([&] { return unit->Written() == "firstnext"; }));
    EXPECT_EQ(failures.Reasons(), std::vector<SendFailure>{SendFailure::TimedOut});
    // One report per line, in the order queued: written, not written, written.
    ASSERT_TRUE(PollUntil([&] { return failures.Course().size() == 3; }));
    EXPECT_EQ(failures.Course(), "WFW");
}

// Checks the mapping directly, with nothing sent. The four device statuses that end a reader at
// once all become NotConnected, time-out and stall keep a reason of their own, and the others
// tried here become Failed.
TEST_F(USBConnectionTest, FailedWriteStatusesAreReportedByKind) {
    const struct {
        UsbStatus status;
        SendFailure reported;
    } cases[] = {
        {kUsbTimeout, SendFailure::TimedOut},
        {kUsbStall, SendFailure::Stalled},
        {kUsbDeviceGone, SendFailure::NotConnected},
        {kUsbDeviceNotFound, SendFailure::NotConnected},
        {kUsbDeviceNotConnected, SendFailure::NotConnected},
        {kUsbDeviceNotResponding, SendFailure::NotConnected},
        {kUsbIoError, SendFailure::Failed},
        {kUsbOverflow, SendFailure::Failed},
        {kUsbAborted, SendFailure::Failed},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.status);
        EXPECT_EQ(LineWriter::FailureFromStatus(c.status), c.reported);
    }
}

TEST_F(USBConnectionTest, DropAbortsTheWriteInFlightAndTheQueuedLinesWithoutReport) {
    RecordingSendFailures failures;
    connection.SetSendFailureObserver(&failures);
    unit->SetRefuseWrites(true);
    connection.Send("one", 3);
    connection.Send("two", 3);
    connection.DropQueuedWrites();  // the 5 s time-out is not waited out
    // Lifted only after the drop has returned. Any earlier, the unit could still accept "one" or
    // "two" and they would appear in front of "three".
    unit->SetRefuseWrites(false);
    connection.SetSendFailureObserver(&failures);
    connection.Send("three", 5);
    // Until the writer has reported the line, it may still call on the observer, which the
    // connection outlives.
    ASSERT_TRUE(PollUntil([&] { return !failures.Course().empty(); }));
    EXPECT_EQ(unit->Written(), "three");
    // A single W belongs to "three"; a report for either dropped line would make this text longer.
    EXPECT_EQ(failures.Course(), "W");
    EXPECT_TRUE(failures.Reasons().empty());
}

}  // namespace
