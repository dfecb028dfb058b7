// Which lines kestrune-term sends again after the unit went away, and when it may close the
// unit: from the transport's reports of lines not written, on their own and on a simulated unit.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "demo/DemoUnits.h"
#include "platform/WaitReady.h"
#include "term/SentLines.h"
#include "term/UnitEvents.h"
#include "unit/SystemRegistry.h"
#include "usb/UsbDriver.h"

namespace {

using namespace std::chrono_literals;
using Clock = SentLines::Clock;

struct ResendCase {
    const char* what;
    std::vector<std::string> sent;
    std::vector<SendFailure> failures;
    bool follow;
    std::vector<std::string> sendAgain;
};

TEST(SentLinesTest, TheNewestLinesNotConnectedAreSentAgainInOrder) {
    const ResendCase cases[] = {
        {"nothing failed", {"a\r", "b\r"}, {}, true, {}},
        {"the last two",
         {"a\r", "b\r", "c\r"},
         {SendFailure::NotConnected, SendFailure::NotConnected},
         true,
         {"b\r", "c\r"}},
        {"a time-out is only reported", {"a\r", "b\r"}, {SendFailure::TimedOut}, true, {}},
        {"the write in flight failed, the queued one is sent again",
         {"a\r", "b\r", "c\r"},
         {SendFailure::Failed, SendFailure::NotConnected},
         true,
         {"c\r"}},
        {"without following nothing is sent again",
         {"a\r", "b\r"},
         {SendFailure::NotConnected, SendFailure::NotConnected},
         false,
         {}},
    };
    for (const ResendCase& c : cases) {
        SCOPED_TRACE(c.what);
        SentLines sent;
        const Clock::time_point now = Clock::now();
        for (const std::string& line : c.sent) sent.OnSent(line, now);
        for (const SendFailure reason : c.failures) {
            EXPECT_TRUE(sent.OnFailed(reason, c.follow, now));
        }
        EXPECT_EQ(sent.TakeToSendAgain(), c.sendAgain);
        EXPECT_TRUE(sent.TakeToSendAgain().empty());
    }
}

TEST(SentLinesTest, ALineSentAgainCanFailAgain) {
    SentLines sent;
    const Clock::time_point now = Clock::now();
    sent.OnSent("a\r", now);
    ASSERT_TRUE(sent.OnFailed(SendFailure::NotConnected, true, now));
    ASSERT_EQ(sent.TakeToSendAgain(), std::vector<std::string>{"a\r"});
    sent.OnSent("a\r", now);
    sent.OnSent("b\r", now);
    ASSERT_TRUE(sent.OnFailed(SendFailure::NotConnected, true, now));
    ASSERT_TRUE(sent.OnFailed(SendFailure::NotConnected, true, now));
    EXPECT_EQ(sent.TakeToSendAgain(), (std::vector<std::string>{"a\r", "b\r"}));
    EXPECT_FALSE(sent.OnFailed(SendFailure::NotConnected, true, now));
}

struct SettleCase {
    const char* what;
    std::vector<std::string> received;  // blocks after the last line "show alarms\r"
    bool promptSeen;
    bool settled;
};

TEST(SentLinesTest, TheLastLineCountsAsWrittenOnceTheUnitEchoesItOrPrompts) {
    const SettleCase cases[] = {
        {"nothing heard", {}, false, false},
        {"the echo in one block", {"PBX> show alarms\r\nnone\r\n"}, false, true},
        {"the echo across blocks", {"PBX> show al", "arms\r\n"}, false, true},
        {"other bytes only", {"*** 12:00 status ***\r\n"}, false, false},
        {"the prompt after it", {"PBX> "}, true, true},
    };
    for (const SettleCase& c : cases) {
        SCOPED_TRACE(c.what);
        SentLines sent;
        const Clock::time_point now = Clock::now();
        EXPECT_TRUE(sent.Settled(now));
        sent.OnSent("show alarms\r", now);
        for (const std::string& block : c.received) sent.OnReceived(block);
        if (c.promptSeen) sent.OnPromptSeen();
        EXPECT_EQ(sent.Settled(now), c.settled);
        EXPECT_EQ(sent.SettleDeadline().has_value(), !c.settled);
        // Without a word, every line is written or reported once a write's time-out has passed.
        EXPECT_TRUE(sent.Settled(now + SentLines::kWriteSettle));
    }
}

TEST(SentLinesTest, AFailureReportedLaterPutsTheSettlingOff) {
    SentLines sent;
    const Clock::time_point start = Clock::now();
    sent.OnSent("a\r", start);
    sent.OnFailed(SendFailure::TimedOut, true, start + 5s);
    EXPECT_FALSE(sent.Settled(start + SentLines::kWriteSettle));
    EXPECT_TRUE(sent.Settled(start + 5s + SentLines::kWriteSettle));
}

// The real registry and transport on a demo unit: what UnitEvents hears, fed to SentLines.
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
        registry->SetSystemObserver(id, &events);
        registry->SetConnectionStateObserver(id, &events);
        registry->SetSendFailureObserver(id, &events);
        registry->OpenSystem(id);
    }
    void TearDown() override {
        StopUsbDriver(context);
        SystemRegistry::DestroyInstance();
        g_pMainDialog = nullptr;
    }

    // Waits (generously) until `count` reports have arrived; the reasons, in order.
    std::vector<SendFailure> TakeFailures(std::size_t count) {
        std::vector<SendFailure> failures;
        const Clock::time_point deadline = Clock::now() + 60s;
        UnitEvents::Taken taken;
        while (failures.size() < count && Clock::now() < deadline) {
            WaitForWake(100ms);
            events.Take(taken);
            failures.insert(failures.end(), taken.failures.begin(), taken.failures.end());
        }
        return failures;
    }

    void WaitForWake(std::chrono::milliseconds limit) {
        const Platform::Waitable wake = events.Wake();
        bool woken = false;
        const timespec wait{0, static_cast<long>(limit.count()) * 1000000};
        Platform::WaitReady(&wake, 1, &woken, &wait, nullptr);
    }

    std::vector<std::unique_ptr<DemoUnit>> units;
    UsbDriverContext context;
    UnitEvents events;
    SystemRegistry* registry = nullptr;
    SystemId id{};
};

TEST_F(SentLinesOnAUnitTest, ARefusedLineIsReportedAndLinesQueuedAtRemovalAreSentAgain) {
    units[0]->Unit().SetRefuseWrites(true);
    SentLines sent;
    const std::vector<std::string> lines = {"one\r", "two\r", "three\r"};
    for (const std::string& line : lines) {
        registry->SendToSystem(id, line.data(), static_cast<int>(line.size()));
        sent.OnSent(line, Clock::now());
    }
    // "one" waits out its time-out; "two" is then in flight and "three" queued.
    std::vector<SendFailure> failures = TakeFailures(1);
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_EQ(failures[0], SendFailure::TimedOut);
    units[0]->PullOut();
    const std::vector<SendFailure> atRemoval = TakeFailures(2);
    ASSERT_EQ(atRemoval.size(), 2u);
    EXPECT_EQ(atRemoval[1], SendFailure::NotConnected);
    failures.insert(failures.end(), atRemoval.begin(), atRemoval.end());
    for (const SendFailure reason : failures) sent.OnFailed(reason, true, Clock::now());
    const std::vector<std::string> again = sent.TakeToSendAgain();
    ASSERT_FALSE(again.empty());
    EXPECT_EQ(again.back(), "three\r");
    EXPECT_EQ(units[0]->Unit().Written(), "");
}

}  // namespace
