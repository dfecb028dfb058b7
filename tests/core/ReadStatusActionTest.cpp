/*
 * Feeds sequences of read statuses to a ReadErrorCounter and checks when it ends the reader and
 * what it asks for on the way. Small helpers build the sequences; Feed passes one to Account
 * status by status, stops at the first EndReading and sums up the actions for the tables to
 * compare. Two limits show in the cases: thirty counted errors, and kRepeatLimit reads in a row
 * with the same error. The counter carries state from read to read, so Feed makes a new one for
 * each sequence.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "usb/ReadStatusAction.h"

namespace {

// Two different errors are needed because an error equal to the status before it is not counted
// again. The first is a stall, so it can also bring a ClearHalt.
constexpr UsbStatus kErrorA = kUsbStall;
constexpr UsbStatus kErrorB = kUsbIoError;

std::vector<UsbStatus> Repeat(UsbStatus status, int times) {
    return std::vector<UsbStatus>(static_cast<std::size_t>(times), status);
}

std::vector<UsbStatus> Alternate(UsbStatus first, UsbStatus second, int times) {
    std::vector<UsbStatus> statuses;
    // Even positions take the first status, so an odd length also ends with it.
    for (int i = 0; i < times; ++i) statuses.push_back(i % 2 == 0 ? first : second);
    return statuses;
}

// The first sequence is taken by value, so the caller's own is unchanged and calls can be nested.
std::vector<UsbStatus> Then(std::vector<UsbStatus> statuses, const std::vector<UsbStatus>& more) {
    statuses.insert(statuses.end(), more.begin(), more.end());
    return statuses;
}

struct Outcome {
    int endedAtRead = 0;  // 1-based; 0 when the reader would go on
    int errorCount = 0;
    int delivered = 0;
    int haltsCleared = 0;
};

Outcome Feed(const std::vector<UsbStatus>& statuses) {
    ReadErrorCounter counter;
    Outcome outcome;
    for (std::size_t i = 0; i < statuses.size(); ++i) {
        const ReadStatusAction action = counter.Account(statuses[i]);
        if (action == ReadStatusAction::Deliver) ++outcome.delivered;
        if (action == ReadStatusAction::ClearHalt) ++outcome.haltsCleared;
        if (action == ReadStatusAction::EndReading) {
            // The index starts at 0 and the result at 1, which keeps 0 free for a reader that goes
            // on. Later statuses are not fed: {kUsbDeviceGone, kUsbSuccess} ends at read 1 with
            // nothing delivered.
            outcome.endedAtRead = static_cast<int>(i) + 1;
            break;
        }
    }
    outcome.errorCount = counter.ErrorCount();
    return outcome;
}

struct Case {
    std::string what;
    std::vector<UsbStatus> statuses;
    int endedAtRead;
    int errorCount;
    int delivered;
};

TEST(ReadStatusActionTest, StatusesAndErrorCountingDecideWhenTheReaderEnds) {
    // Success before any error: the previous status starts as success, so a first error counts.
    const std::vector<UsbStatus> errorAfterEachSuccess = [] {
        std::vector<UsbStatus> statuses;
        // Errors fall on the odd reads 1, 3, 5 and so on, so the 30th is read 2 * 30 - 1 = 59,
        // with 29 successes delivered before it.
        for (int i = 0; i < 30; ++i) statuses.insert(statuses.end(), {kErrorA, kUsbSuccess});
        return statuses;
    }();
    const std::vector<UsbStatus> errorAfterEachTimeout = [] {
        std::vector<UsbStatus> statuses;
        // Here the errors fall on the even reads, so the 30th is read 60. A time-out between two
        // equal errors makes the second count, as a success does.
        for (int i = 0; i < 30; ++i) statuses.insert(statuses.end(), {kUsbTimeout, kErrorA});
        return statuses;
    }();
    // A repeated error counts once while its run grows: kRepeatLimit - 1 reads go on and one more
    // ends the reader. Aborted reads have no such limit. Device statuses end it without being
    // counted: after five errors kUsbDeviceGone ends at read 6 with a count of 5. A success keeps
    // the count: 29 errors, a success as read 30 and one more error end at read 31 with a count of
    // 30.
    const Case cases[] = {
        {"successes are delivered and never end", Repeat(kUsbSuccess, 100), 0, 0, 100},
        {"time-outs deliver nothing and count nothing", Repeat(kUsbTimeout, 100), 0, 0, 0},
        {"one error repeated up to the repeat limit counts once",
         Repeat(kErrorA, ReadErrorCounter::kRepeatLimit - 1), 0, 1, 0},
        {"one error repeated 1000 times ends at the repeat limit", Repeat(kErrorB, 1000),
         ReadErrorCounter::kRepeatLimit, 1, 0},
        {"a halted pipe that stays halted ends at the repeat limit", Repeat(kUsbStall, 1000),
         ReadErrorCounter::kRepeatLimit, 1, 0},
        {"a repeat run starts again after another status",
         Then(Repeat(kErrorB, ReadErrorCounter::kRepeatLimit - 1),
              Then({kUsbSuccess}, Repeat(kErrorB, ReadErrorCounter::kRepeatLimit - 1))),
         0, 2, 1},
        {"aborted reads (a stop) count nothing", Repeat(kUsbAborted, 1000), 0, 0, 0},
        {"two alternating errors end on the 30th read", Alternate(kErrorA, kErrorB, 40), 30, 30, 0},
        {"29 alternating errors go on", Alternate(kErrorA, kErrorB, 29), 0, 29, 0},
        {"an error after a success counts again", errorAfterEachSuccess, 59, 30, 29},
        {"an error after a time-out counts again", errorAfterEachTimeout, 60, 30, 0},
        {"a success does not reset the count",
         Then(Alternate(kErrorA, kErrorB, 29), {kUsbSuccess, kErrorA}), 31, 30, 1},
        {"device not found ends at once", {kUsbDeviceNotFound, kUsbSuccess}, 1, 0, 0},
        {"device gone ends at once", {kUsbDeviceGone, kUsbSuccess}, 1, 0, 0},
        {"device not responding ends at once", {kUsbDeviceNotResponding, kUsbSuccess}, 1, 0, 0},
        {"device not connected ends at once", {kUsbDeviceNotConnected, kUsbSuccess}, 1, 0, 0},
        {"a device status ends whatever the count",
         Then(Alternate(kErrorA, kErrorB, 5), {kUsbDeviceGone}), 6, 5, 0},
        {"a device status repeated after itself still ends",
         {kUsbSuccess, kUsbDeviceGone},
         2,
         0,
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Outcome outcome = Feed(c.statuses);
        EXPECT_EQ(outcome.endedAtRead, c.endedAtRead);
        EXPECT_EQ(outcome.errorCount, c.errorCount);
        EXPECT_EQ(outcome.delivered, c.delivered);
    }
}

// The request is made once in a counter's life, not once per run of stalls: in the last row a
// success separates two stalls, yet the second asks for nothing.
TEST(ReadStatusActionTest, OnlyTheFirstStallAsksForTheHaltToBeCleared) {
    const struct {
        std::string what;
        std::vector<UsbStatus> statuses;
        int haltsCleared;
    } cases[] = {
        {"no stall", Alternate(kUsbIoError, kUsbOverflow, 10), 0},
        {"a stall", {kUsbStall}, 1},
        {"a stall repeated", Repeat(kUsbStall, 50), 1},
        {"stalls between successes", Then({kUsbStall, kUsbSuccess}, {kUsbStall, kUsbSuccess}), 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Feed(c.statuses).haltsCleared, c.haltsCleared);
    }
}

}  // namespace
