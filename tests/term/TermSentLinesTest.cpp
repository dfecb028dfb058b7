// kestrune-term's account of the lines it sent, on the real registry and transport on a demo
// unit: the session's reports through UnitEvents, as the main loop takes them. The lines counted
// as sent are the lines the unit took, also when it drops some, and the lines queued when it goes
// away are known by their text, to be sent again.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "demo/DemoUnits.h"
#include "platform/WaitReady.h"
#include "session/UnitSession.h"
#include "term/UnitEvents.h"
#include "unit/SystemRegistry.h"
#include "usb/UsbDriver.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

class SentLinesOnAUnitTest : public ::testing::Test {
protected:
    void SetUp() override {
        g_pMainDialog = &events;
        units = PlugInDemoUnits(1);
        // Made before the library's thread can reach it.
        registry = SystemRegistry::Instance();
        ASSERT_TRUE(StartUsbDriver(context));
        // The unit is registered on the library's thread, maybe after the start has returned.
        std::vector<SystemId> ids;
        const Clock::time_point deadline = Clock::now() + 60s;
        while (Clock::now() < deadline) {
            ids = registry->GetSystemIds();
            if (ids.size() == 1 && registry->IsSystemAttached(ids.front())) break;
            WaitForWake(10ms);
            UnitEvents::Taken ignored;
            events.Take(ignored);
        }
        ASSERT_EQ(ids.size(), 1u);
        id = ids.front();
        session.emplace(*registry, id, capture, events.SessionWakes());
        session->Attach();
        ASSERT_EQ(registry->OpenSystem(id), OpenResult::Opened);
    }
    void TearDown() override {
        StopUsbDriver(context);
        SystemRegistry::DestroyInstance();
        g_pMainDialog = nullptr;
    }

    void Send(const std::string& line) { session->Send(LineLedger::Source::Typed, line); }

    // Waits (generously) until `count` reports have arrived and hands each to the session, as
    // the main loop does; the reasons of the lines not written, in order.
    std::vector<SendFailure> TakeReports(std::size_t count) {
        std::vector<SendFailure> failures;
        std::size_t taken = 0;
        const Clock::time_point deadline = Clock::now() + 60s;
        UnitEvents::Taken fromUnit;
        while (taken < count && Clock::now() < deadline) {
            WaitForWake(100ms);
            events.Take(fromUnit);
            for (const UnitEvents::LineReport& report : fromUnit.reports) {
                ++taken;
                if (report.written) {
                    session->LineWritten();
                } else {
                    failures.push_back(report.reason);
                    notWritten.push_back(session->LineNotWritten());
                }
            }
            // What the unit answers is released, so that its reader never stops for room.
            session->TakeReceived(SIZE_MAX, [](const auto&, const auto&) { return true; });
            session->RestReceived();
        }
        EXPECT_EQ(taken, count);
        return failures;
    }

    void WaitForWake(std::chrono::milliseconds limit) {
        const Platform::Waitable wake = events.Wake();
        bool woken = false;
        const timespec wait{0, static_cast<long>(limit.count()) * 1000000};
        Platform::WaitReady(&wake, 1, &woken, &wait, nullptr);
    }

    // The lines the unit took: each ends with its CR.
    std::uint64_t LinesTheUnitTook() {
        const std::string written = units[0]->Unit().Written();
        return static_cast<std::uint64_t>(std::count(written.begin(), written.end(), '\r'));
    }

    std::vector<std::unique_ptr<DemoUnit>> units;
    UsbDriverContext context;
    UnitEvents events;
    CaptureFile capture;
    std::optional<UnitSession> session;
    std::vector<LineLedger::Report> notWritten;
    SystemRegistry* registry = nullptr;
    SystemId id{};
};

TEST_F(SentLinesOnAUnitTest, TheLinesSentAreTheLinesTheUnitTookWhenItDropsSome) {
    Send("one\r");
    EXPECT_TRUE(TakeReports(1).empty());
    units[0]->Unit().SetRefuseWrites(true);
    Send("two\r");
    const std::vector<SendFailure> dropped = TakeReports(1);
    ASSERT_EQ(dropped.size(), 1u);
    EXPECT_EQ(dropped[0], SendFailure::TimedOut);
    units[0]->Unit().SetRefuseWrites(false);
    Send("three\r");
    Send("four\r");
    EXPECT_TRUE(TakeReports(2).empty());

    EXPECT_EQ(session->Lines().LinesWritten(), 3u);
    EXPECT_EQ(session->Lines().LinesWritten(), LinesTheUnitTook());
    EXPECT_EQ(session->Lines().LinesNotWritten(), 1u);
    EXPECT_EQ(session->Lines().Open(), 0u);
    ASSERT_EQ(notWritten.size(), 1u);
    EXPECT_EQ(notWritten[0].line, "two\r");
}

TEST_F(SentLinesOnAUnitTest, ARefusedLineIsReportedAndLinesQueuedAtRemovalAreSentAgain) {
    units[0]->Unit().SetRefuseWrites(true);
    const std::vector<std::string> lines = {"one\r", "two\r", "three\r"};
    for (const std::string& line : lines) Send(line);
    // "one" waits out its time-out; "two" is then in flight and "three" queued.
    std::vector<SendFailure> failures = TakeReports(1);
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_EQ(failures[0], SendFailure::TimedOut);
    units[0]->PullOut();
    const std::vector<SendFailure> atRemoval = TakeReports(2);
    ASSERT_EQ(atRemoval.size(), 2u);
    EXPECT_EQ(atRemoval[1], SendFailure::NotConnected);
    ASSERT_EQ(notWritten.size(), 3u);
    EXPECT_EQ(notWritten.back().line, "three\r");
    EXPECT_EQ(notWritten[1].line, "two\r");
    EXPECT_EQ(units[0]->Unit().Written(), "");
    EXPECT_EQ(session->Lines().LinesWritten(), 0u);
    EXPECT_EQ(session->Lines().Open(), 0u);
}

}  // namespace
