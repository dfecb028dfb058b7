// Arrival and removal of units through the USB callbacks into the registry.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <thread>

#include "DriverFixture.h"
#include "usb/USBConnection.h"

namespace {

// Runs simulated units through the USB driver into the registry and checks what the unit list, the
// terminals' observers and the units themselves receive. The fixtures build on one another: plain
// arrival and removal, then one opened unit with its reader, then lines sent to it, and last a
// reader thread that fails to start. Work goes on in other threads, so the tests poll or wait for
// posts to the window before they check. The number given to WaitForPosts is the total since the
// test began, so adding a plug event shifts the numbers after it.
class UsbDriverTest : public DriverFixture {};

TEST_F(UsbDriverTest, UnitPresentAtStartIsListedUnderItsName) {
    auto unit = MakeUnit("PBX-Front");
    unit->PlugIn();
    EXPECT_TRUE(StartUsbDriver(context));
    const auto id = WaitForSystem("PBX-Front");
    ASSERT_TRUE(id);
    EXPECT_TRUE(registry->IsSystemAttached(*id));
    EXPECT_FALSE(registry->IsSystemOpen(*id));
    EXPECT_TRUE(WaitForPosts(1));
    ASSERT_NE(context.deviceList, nullptr);
    // One unit, so exactly one node is recorded.
    EXPECT_EQ(context.deviceList->next, nullptr);
}

TEST_F(UsbDriverTest, BothUnitModelsAreListedAndOtherDevicesAreNot) {
    auto first = MakeUnit("Model-1", 0);
    auto second = MakeUnit("Model-2", 1);
    SimulatedUnit::Config foreign = UnitConfig(SimulatedUnit::Utf16Name("Mouse"));
    // The foreign device is configured like a unit except for its name and a product id moved by
    // 0x100, so the product id must be what keeps it out.
    foreign.productId = static_cast<std::uint16_t>(foreign.productId + 0x100);
    auto other = MakeUnit(foreign);
    other->PlugIn();
    first->PlugIn();
    ASSERT_TRUE(StartUsbDriver(context));
    // Plugged in after the start, so the two models also cover both ways of arriving: found at
    // start and reported later.
    second->PlugIn();
    EXPECT_TRUE(WaitForSystem("Model-1"));
    EXPECT_TRUE(WaitForSystem("Model-2"));
    // The mouse was plugged in first and arrivals come in plug-in order, so it has already been
    // passed over by now.
    EXPECT_FALSE(FindSystem("Mouse"));
    EXPECT_EQ(registry->GetSystemIds().size(), 2u);
    EXPECT_TRUE(WaitForPosts(2));
}

TEST_F(UsbDriverTest, UnitPluggedInLaterIsListedAndRecorded) {
    auto first = MakeUnit("PBX-1");
    first->PlugIn();
    ASSERT_TRUE(StartUsbDriver(context));
    auto later = MakeUnit("PBX-2");
    later->PlugIn();
    ASSERT_TRUE(WaitForSystem("PBX-2"));
    // The device list is looked at only after both arrivals have posted, not as soon as the
    // registry knows the name.
    ASSERT_TRUE(WaitForPosts(2));
    ASSERT_NE(context.deviceList, nullptr);
    ASSERT_NE(context.deviceList->next, nullptr);
    EXPECT_EQ(context.deviceList->next->next, nullptr);
}

TEST_F(UsbDriverTest, PulledOutUnitStaysListedAndComesBackUnderTheSameId) {
    auto unit = MakeUnit("PBX-1");
    unit->PlugIn();
    ASSERT_TRUE(StartUsbDriver(context));
    const auto id = WaitForSystem("PBX-1");
    ASSERT_TRUE(id);

    unit->PullOut();
    // The arrival made the first post, the removal makes the second and the return below the
    // third.
    ASSERT_TRUE(WaitForPosts(2));
    EXPECT_FALSE(registry->IsSystemAttached(*id));
    EXPECT_EQ(registry->GetSystemIds(), std::vector<SystemId>{*id});
    // The driver forgets the node while the registry keeps the entry, which is how the id survives
    // until the return.
    EXPECT_EQ(context.deviceList, nullptr);

    unit->PlugIn();
    ASSERT_TRUE(WaitForPosts(3));
    EXPECT_TRUE(registry->IsSystemAttached(*id));
    EXPECT_EQ(registry->GetSystemIds(), std::vector<SystemId>{*id});
}

TEST_F(UsbDriverTest, SecondUnitWithTheSameNameStaysInvisible) {
    auto first = MakeUnit("Twin");
    auto second = MakeUnit("Twin");
    first->PlugIn();
    ASSERT_TRUE(StartUsbDriver(context));
    second->PlugIn();
    // The second twin posts too, although the registry adds no entry for it.
    ASSERT_TRUE(WaitForPosts(2));
    const auto id = FindSystem("Twin");
    ASSERT_TRUE(id);
    EXPECT_EQ(registry->GetSystemIds().size(), 1u);

    second->PullOut();
    ASSERT_TRUE(WaitForPosts(3));
    // A removal is matched by device node, not by name, so pulling out the hidden twin leaves the
    // listed one attached.
    EXPECT_TRUE(registry->IsSystemAttached(*id));
}

TEST_F(UsbDriverTest, UnitsWithUnreadableNamesShareOneEntryCalledUsbSystem) {
    auto first = MakeUnit(UnitConfig(std::nullopt));
    auto second = MakeUnit(UnitConfig(std::nullopt, 1));
    first->PlugIn();
    ASSERT_TRUE(StartUsbDriver(context));
    second->PlugIn();
    ASSERT_TRUE(WaitForPosts(2));
    EXPECT_TRUE(FindSystem("USB System"));
    // Both units fall back to the same name, so the second is treated like any other duplicate.
    EXPECT_EQ(registry->GetSystemIds().size(), 1u);
}

TEST_F(UsbDriverTest, UnitWhoseInterfaceCannotBeSelectedIsDeclined) {
    SimulatedUnit::Config config = UnitConfig(SimulatedUnit::Utf16Name("Broken"));
    config.failSetInterface = true;
    auto broken = MakeUnit(config);
    auto good = MakeUnit("Good");
    broken->PlugIn();
    good->PlugIn();
    // Arrivals are reported in plug-in order: once the good unit is listed, the broken one
    // has been dealt with.
    ASSERT_TRUE(StartUsbDriver(context));
    ASSERT_TRUE(WaitForSystem("Good"));
    EXPECT_FALSE(FindSystem("Broken"));
    EXPECT_TRUE(WaitForPosts(1));

    broken->PullOut();  // declined, so its removal is not reported
    good->PullOut();
    // Two posts in all, the good unit's arrival and its removal.
    EXPECT_TRUE(WaitForPosts(2));
}

TEST_F(UsbDriverTest, StopUsbDriverEndsTheCallbacksAndCanBeRepeated) {
    auto unit = MakeUnit("PBX-1");
    unit->PlugIn();
    ASSERT_TRUE(StartUsbDriver(context));
    ASSERT_TRUE(WaitForPosts(1));
    StopUsbDriver(context);
    EXPECT_EQ(context.driverHandle, nullptr);
    EXPECT_EQ(context.attachEvent, nullptr);
    EXPECT_EQ(context.deviceListMutex, nullptr);
    // Plug events after the stop must reach neither the window nor the registry, so the post count
    // below stays at 1.
    unit->PullOut();
    MakeUnit("PBX-2")->PlugIn();
    // The second stop finds the handles already cleared and has to cope with that.
    StopUsbDriver(context);
    EXPECT_EQ(window.Posts(), 1);
    EXPECT_FALSE(FindSystem("PBX-2"));
}

// Opening, reading, writing and closing a unit through the registry.
class OpenUnitTest : public DriverFixture {
protected:
    void SetUp() override {
        DriverFixture::SetUp();
        // The count is shared by the whole process. Taken before this test opens anything, it lets
        // ReadersRunning leave out threads that are not the test's own.
        readersBefore = USBConnection::RunningReaders();
        unit = MakeUnit("PBX-Open");
        unit->PlugIn();
        ASSERT_TRUE(StartUsbDriver(context));
        const auto found = WaitForSystem("PBX-Open");
        ASSERT_TRUE(found);
        id = *found;
    }

    void TearDown() override {
        unit->QueueStatus(kUsbDeviceGone);  // a pending read ends at once
        DriverFixture::TearDown();
    }

    // Counts the reads that find the unit's script empty; such a unit always has data.
    void StreamFromUnit() {
        // Hands out one byte per read without waiting, so the reader is kept busy and a test can
        // tell from the count that it is running.
        unit->SetReadSource([this](char* buffer, std::uint32_t capacity) {
            reads.fetch_add(1);
            buffer[0] = 's';
            return std::optional<std::uint32_t>(capacity > 0 ? 1 : 0);
        });
    }

    // Reader threads started by this test that have not ended.
    int ReadersRunning() const { return USBConnection::RunningReaders() - readersBefore; }

    std::shared_ptr<SimulatedUnit> unit;
    SystemId id = 0;
    RecordingSystemObserver data;
    RecordingStateObserver state;
    RecordingSystemObserver nextData;  // a second terminal
    RecordingStateObserver nextState;
    // Raised during reads while the test thread polls it, hence atomic.
    std::atomic<int> reads{0};
    int readersBefore = 0;
};

TEST_F(OpenUnitTest, OpenUnitDeliversItsTextAndTakesWhatIsSent) {
    unit->QueueData("Welcome\r\n");
    Open(id, &data, &state);
    EXPECT_TRUE(registry->IsSystemOpen(id));
    ASSERT_TRUE(PollUntil([&] { return data.Text() == "Welcome\r\n"; }));
    registry->SendToSystem(id, "LIST\r", 5);
    ASSERT_TRUE(PollUntil([&] { return unit->Written() == "LIST\r"; }));
    unit->QueueData("OK");
    ASSERT_TRUE(PollUntil([&] { return data.Text() == "Welcome\r\nOK"; }));
    // Opening a unit that is present is not reported as a connection; the state observer hears
    // only of changes after that.
    EXPECT_TRUE(state.States().empty());
}

TEST_F(OpenUnitTest, CloseEndsTheReaderWithoutTellingTheClosingTerminal) {
    StreamFromUnit();
    Open(id, &data, &state);
    // More than ten reads show that the reader is well into its loop, so the close meets it at
    // work and not while starting.
    ASSERT_TRUE(PollUntil([&] { return reads.load() > 10; }));
    registry->CloseSystem(id);
    EXPECT_FALSE(registry->IsSystemOpen(id));
    EXPECT_TRUE(registry->IsSystemAttached(id));
    // Checked without polling: CloseSystem must not return before the reader has ended.
    EXPECT_EQ(ReadersRunning(), 0);
    EXPECT_TRUE(state.States().empty());
}

TEST_F(OpenUnitTest, CloseWhileAReadIsPendingLeavesLaterDataToTheNextOpen) {
    Open(id, &data, &state);
    registry->CloseSystem(id);  // ends the pending read
    // Queued only after the close. An aborted read that was still alive could swallow this text,
    // and the next terminal would wait for it in vain.
    unit->QueueData("for the next terminal");
    Open(id, &nextData, &nextState);
    ASSERT_TRUE(PollUntil([&] { return nextData.BlockCount() == 1; }));
    EXPECT_EQ(nextData.Text(), "for the next terminal");
    EXPECT_EQ(data.BlockCount(), 0u);
}

TEST_F(OpenUnitTest, PulledOutOpenUnitStaysOpenAndItsTerminalIsToldTwice) {
    Open(id, &data, &state);
    unit->PullOut();
    // Once by the removal, once by the reader's end.
    ASSERT_TRUE(PollUntil([&] { return state.Count() == 2; }));
    EXPECT_EQ(state.States(), (std::vector<bool>{false, false}));
    EXPECT_FALSE(registry->IsSystemAttached(id));
    EXPECT_TRUE(registry->IsSystemOpen(id));
    registry->SendToSystem(id, "lost\r", 5);
    // Checked at once, since a line to a detached unit is not kept for its return.
    EXPECT_EQ(unit->Written(), "");
}

TEST_F(OpenUnitTest, ReturningOpenUnitReadsAndWritesOnItsNewDevice) {
    Open(id, &data, &state);
    unit->PullOut();
    // Waits for both reports of the loss, so that the third one below can only come from the
    // return.
    ASSERT_TRUE(PollUntil([&] { return state.Count() == 2; }));

    unit->PlugIn();
    ASSERT_TRUE(PollUntil([&] { return state.Count() == 3; }));
    EXPECT_EQ(state.States(), (std::vector<bool>{false, false, true}));
    EXPECT_TRUE(registry->IsSystemAttached(id));
    EXPECT_TRUE(registry->IsSystemOpen(id));
    EXPECT_EQ(registry->GetSystemIds(), std::vector<SystemId>{id});

    unit->QueueData("back");
    ASSERT_TRUE(PollUntil([&] { return data.Text() == "back"; }));
    registry->SendToSystem(id, "hi\r", 3);
    EXPECT_TRUE(PollUntil([&] { return unit->Written() == "hi\r"; }));
}

TEST_F(OpenUnitTest, ReturningOpenUnitEndsWithExactlyOneReader) {
    StreamFromUnit();
    Open(id, &data, &state);
    for (int cycle = 0; cycle < 20; ++cycle) {
        // A unit pulled out before its arrival is handled is not reported at all.
        unit->PullOut();
        // SetUp's arrival was post 1, and each cycle adds two: cycle 0 waits for 2 and 3, cycle 19
        // for 40 and 41.
        ASSERT_TRUE(WaitForPosts(2 + 2 * cycle));
        unit->PlugIn();
        ASSERT_TRUE(WaitForPosts(3 + 2 * cycle));
    }
    // Each cycle: the removal and the old reader's end, then the return. The return waits for
    // the old reader, so its "true" always comes last.
    ASSERT_TRUE(PollUntil([&] { return state.Count() == 3 * 20; }));
    const std::vector<bool> states = state.States();
    for (std::size_t i = 0; i < states.size(); ++i) {
        SCOPED_TRACE(i);
        // Reports come in threes, false, false, true, so the true ones stand at 2, 5, 8 and so on
        // up to 59.
        EXPECT_EQ(states[i], i % 3 == 2);
    }
    // A reader left over from one of the 20 cycles would make this more than 1.
    EXPECT_EQ(ReadersRunning(), 1);
    const int readsBefore = reads.load();
    // The one reader left must also be reading from the returned unit, not merely exist.
    ASSERT_TRUE(PollUntil([&] { return reads.load() > readsBefore + 10; }));
    registry->CloseSystem(id);
    EXPECT_EQ(ReadersRunning(), 0);
}

TEST_F(OpenUnitTest, UnitThatReturnsBeforeItsTerminalOpensItIsReadOnlyByThatTerminal) {
    // The terminal has set its observers but not yet opened the unit when it goes and returns.
    registry->SetSystemObserver(id, &data);
    registry->SetConnectionStateObserver(id, &state);
    unit->PullOut();
    ASSERT_TRUE(WaitForPosts(2));
    unit->QueueData("first words");
    unit->PlugIn();
    ASSERT_TRUE(WaitForPosts(3));
    // Only the removal is reported. The unit is not open, so there is no reader whose end could be
    // told, and its return is not announced as a connection.
    EXPECT_EQ(state.States(), std::vector<bool>{false});

    registry->OpenSystem(id);
    ASSERT_TRUE(PollUntil([&] { return data.BlockCount() == 1; }));
    EXPECT_EQ(data.Text(), "first words");
}

TEST_F(OpenUnitTest, DestroyingTheRegistryStopsTheReadersOfOpenUnits) {
    StreamFromUnit();
    Open(id, &data, &state);
    ASSERT_TRUE(PollUntil([&] { return reads.load() > 10; }));
    SystemRegistry::DestroyInstance();
    // Destroying the registry has to wait for the readers, which would otherwise go on using units
    // that are gone.
    EXPECT_EQ(ReadersRunning(), 0);
    EXPECT_TRUE(state.States().empty());
    // The fixture's pointer still refers to the destroyed registry, so it is renewed before the
    // teardown.
    registry = SystemRegistry::Instance();
}

// Lines to a unit: queued, written in order on the connection's writer thread, and each line
// that is not written reported once.
class SendTest : public OpenUnitTest {
protected:
    // The failure observer is set before the open, so no line sent afterwards can fail unnoticed.
    void OpenWithReports() {
        registry->SetSendFailureObserver(id, &failures);
        Open(id, &data, &state);
    }

    void Send(const std::string& line) {
        registry->SendToSystem(id, line.data(), static_cast<int>(line.size()));
    }

    RecordingSendFailures failures;
};

TEST_F(SendTest, LinesToAUnitThatAcceptsNothingWaitAndThenGoOutInOrder) {
    OpenWithReports();
    unit->SetRefuseWrites(true);
    // A send that waited for the unit would time out here and lose the line.
    Send("one\r");
    Send("two\r");
    Send("three\r");
    // While the unit refuses, the lines stay queued and the sends above have already returned.
    EXPECT_EQ(unit->Written(), "");
    unit->SetRefuseWrites(false);
    ASSERT_TRUE(PollUntil([&] { return unit->Written() == "one\rtwo\rthree\r"; }));
    EXPECT_EQ(failures.Count(), 0u);
}

TEST_F(SendTest, ManyLinesArriveWholeAndInOrder) {
    OpenWithReports();
    std::string expected;
    for (int i = 0; i < 500; ++i) {
        // Every line carries its own number, so a lost, doubled or swapped line changes the text.
        const std::string line = "line " + std::to_string(i) + "\r";
        Send(line);
        expected += line;
    }
    // Polls on the length alone and compares the whole text once, when it has all arrived.
    ASSERT_TRUE(PollUntil([&] { return unit->Written().size() == expected.size(); }));
    EXPECT_EQ(unit->Written(), expected);
    EXPECT_EQ(failures.Count(), 0u);
}

TEST_F(SendTest, LineToADetachedUnitIsReportedNotConnected) {
    OpenWithReports();
    unit->PullOut();
    ASSERT_TRUE(WaitForPosts(2));
    Send("lost\r");
    // Read without polling: with no device the line is refused during the send itself, not later
    // by the writer.
    EXPECT_EQ(failures.Reasons(), std::vector<SendFailure>{SendFailure::NotConnected});
    EXPECT_EQ(unit->Written(), "");
}

TEST_F(SendTest, PullingOutReportsTheWriteInFlightAndEveryQueuedLineOnce) {
    OpenWithReports();
    // With writes refused none of the three lines can leave. Whether or not the writer has already
    // taken the first, the removal must account for each of them, which makes three reports.
    unit->SetRefuseWrites(true);
    Send("a\r");
    Send("b\r");
    Send("c\r");
    unit->PullOut();
    ASSERT_TRUE(WaitForPosts(2));
    // The removal has reported every line by the time it is done.
    EXPECT_EQ(failures.Reasons(), std::vector<SendFailure>(3, SendFailure::NotConnected));
    EXPECT_EQ(unit->Written(), "");
}

TEST_F(SendTest, CloseAbortsTheWriteInFlightAndDropsTheQueuedLinesWithoutReport) {
    OpenWithReports();
    unit->SetRefuseWrites(true);
    Send("a\r");
    Send("b\r");
    registry->CloseSystem(id);
    // Dropping lines on a close is the terminal's own doing, so it is not a failure to report.
    EXPECT_EQ(failures.Count(), 0u);
    unit->SetRefuseWrites(false);

    // The next terminal's first line is the first to arrive.
    RecordingSendFailures nextFailures;
    // A separate observer would show it if the dropped lines were reported to the next terminal
    // instead.
    registry->SetSendFailureObserver(id, &nextFailures);
    Open(id, &nextData, &nextState);
    Send("next\r");
    // Until its report has come: the writer reports to the observer after the unit took the
    // line, and the observer ends with this test.
    ASSERT_TRUE(PollUntil([&] { return nextFailures.Course() == "W"; }));
    EXPECT_EQ(unit->Written(), "next\r");
    EXPECT_EQ(failures.Count(), 0u);
    EXPECT_EQ(nextFailures.Count(), 0u);
}

TEST_F(SendTest, EveryLineIsWrittenOrReportedExactlyOnceWhileTheUnitComesAndGoes) {
    OpenWithReports();
    std::atomic<bool> sending{true};
    std::thread plugging([&] {
        // Pulls and plugs without waiting for the registry, so that lines meet the unit in
        // whatever state it happens to be. Each round ends with a plug-in, which leaves the unit
        // present when the loop stops.
        while (sending.load()) {
            unit->PullOut();
            unit->PlugIn();
        }
    });
    constexpr int kLines = 2000;
    for (int i = 0; i < kLines; ++i) Send("L" + std::to_string(i) + "\r");
    sending = false;
    plugging.join();
    const auto linesWritten = [&] {
        const std::string written = unit->Written();
        // Each line ends in exactly one '\r', so counting these counts the lines.
        return static_cast<std::size_t>(std::count(written.begin(), written.end(), '\r'));
    };
    // For example, 1700 lines written and 300 reported make 2000. A line that vanished would keep
    // the sum below that, and one both written and reported would push it above.
    ASSERT_TRUE(PollUntil([&] { return linesWritten() + failures.Count() == kLines; }));
    EXPECT_EQ(linesWritten() + failures.Count(), static_cast<std::size_t>(kLines));
    for (const SendFailure reason : failures.Reasons())
        EXPECT_EQ(reason, SendFailure::NotConnected);
}

// The reader thread of an open does not start (the system is out of threads, say).
class FailedReaderStartTest : public SendTest {
protected:
    void TearDown() override {
        // The setting is static and would carry over into later tests. Resetting it here works
        // even when an assertion ends the test early.
        USBConnection::FailReaderStarts(0);
        SendTest::TearDown();
    }
};

TEST_F(FailedReaderStartTest, OpenSaysWhyAndLeavesTheUnitClosed) {
    const struct {
        int error;
        // EAGAIN, the error for too few resources to create a thread, has a result of its own;
        // EPERM stands for the other errors, which share Failed.
        OpenResult result;
    } cases[] = {{EAGAIN, OpenResult::NoThreadLeft}, {EPERM, OpenResult::Failed}};
    for (const auto& failure : cases) {
        SCOPED_TRACE(failure.error);
        USBConnection::FailReaderStarts(failure.error);
        registry->SetSystemObserver(id, &data);
        registry->SetConnectionStateObserver(id, &state);
        registry->SetSendFailureObserver(id, &failures);
        EXPECT_EQ(registry->OpenSystem(id), failure.result);
        // A failed start must take back the open mark, or the unit would count as in use with
        // nothing reading it.
        EXPECT_FALSE(registry->IsSystemOpen(id));
        EXPECT_TRUE(registry->IsSystemAttached(id));
        EXPECT_EQ(ReadersRunning(), 0);
    }
    // Its connection let go of the device: a line is refused at once, not queued for it.
    registry->SetSendFailureObserver(id, &failures);
    Send("lost\r");
    EXPECT_EQ(failures.Reasons(), std::vector<SendFailure>{SendFailure::NotConnected});

    // Closed, not half-open: no terminal is told of the unit going and coming back, and its
    // return starts no reader.
    unit->PullOut();
    ASSERT_TRUE(WaitForPosts(2));
    unit->PlugIn();
    ASSERT_TRUE(WaitForPosts(3));
    EXPECT_TRUE(state.States().empty());
    EXPECT_EQ(ReadersRunning(), 0);
    EXPECT_FALSE(registry->IsSystemOpen(id));

    // The same unit then opens normally, which shows that the two failed attempts left nothing
    // behind that blocks a later one.
    USBConnection::FailReaderStarts(0);
    unit->QueueData("opened at last");
    Open(id, &data, &state);
    EXPECT_TRUE(registry->IsSystemOpen(id));
    ASSERT_TRUE(PollUntil([&] { return data.Text() == "opened at last"; }));
    Send("hi\r");
    EXPECT_TRUE(PollUntil([&] { return unit->Written() == "hi\r"; }));
}

TEST_F(FailedReaderStartTest, ReturningUnitWithoutAReaderStaysDisconnectedUntilItsNextReturn) {
    Open(id, &data, &state);
    unit->PullOut();
    ASSERT_TRUE(PollUntil([&] { return state.Count() == 2; }));

    USBConnection::FailReaderStarts(EAGAIN);
    unit->PlugIn();
    ASSERT_TRUE(WaitForPosts(3));
    // Not told "connected" for a unit nothing reads.
    EXPECT_EQ(state.States(), (std::vector<bool>{false, false}));
    // The unit stays open although its reader did not start, so its next return tries again
    // without the terminal having to reopen it.
    EXPECT_TRUE(registry->IsSystemOpen(id));
    EXPECT_EQ(ReadersRunning(), 0);

    USBConnection::FailReaderStarts(0);
    unit->PullOut();
    ASSERT_TRUE(WaitForPosts(4));
    unit->PlugIn();
    // This loss adds one report instead of two, because no reader was running whose end could be
    // told. With the return that makes 2 + 1 + 1 = 4.
    ASSERT_TRUE(PollUntil([&] { return state.Count() == 4; }));
    EXPECT_EQ(state.States(), (std::vector<bool>{false, false, false, true}));
    unit->QueueData("reading again");
    EXPECT_TRUE(PollUntil([&] { return data.Text() == "reading again"; }));
    EXPECT_EQ(ReadersRunning(), 1);
}

}  // namespace
