// Events and mutexes of the USB library layer.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "usblib/UsbBackend.h"
#include "usblib/UsbLib.h"

namespace {

// Checks the library's events, its mutexes, its refusal of null arguments and its choice of
// backend. Event tests get a fresh event each from the fixture, so no signal carries over from one
// to the next. The backend test changes a selection that outlives it, and so ends by putting the
// earlier one back.
class UsbEventTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(UsbEventCreate(&event), kUsbSuccess); }
    void TearDown() override { UsbEventClose(event); }
    UsbEventHandle event = nullptr;
};

TEST_F(UsbEventTest, WaitWithoutSignalEndsAfterItsTimeOut) {
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(UsbEventWait(event, 1), kUsbWaitTimeout);
    // The time-out counts in seconds. Only the lower bound is checked, so a slow machine cannot
    // fail the test.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
}

TEST_F(UsbEventTest, SignalStaysUntilReset) {
    EXPECT_EQ(UsbEventWait(event, 0), kUsbWaitTimeout);
    ASSERT_EQ(UsbEventSignal(event), kUsbSuccess);
    EXPECT_EQ(UsbEventWait(event, 0), kUsbSuccess);
    // The second wait shows that a successful wait does not use up the signal; only the reset
    // below ends it.
    EXPECT_EQ(UsbEventWait(event, 0), kUsbSuccess);
    ASSERT_EQ(UsbEventReset(event), kUsbSuccess);
    EXPECT_EQ(UsbEventWait(event, 0), kUsbWaitTimeout);
}

TEST(UsbMutexTest, KeepsOutOtherThreads) {
    UsbMutexHandle mutex = nullptr;
    ASSERT_EQ(UsbMutexCreate(&mutex), kUsbSuccess);
    long counter = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 10000; ++i) {
                UsbMutexLock(mutex);
                // A plain long on purpose: without the lock, two threads could read the same value
                // and lose an increment, leaving less than 4 * 10000 = 40000.
                counter = counter + 1;
                UsbMutexUnlock(mutex);
            }
        });
    }
    // Joining first means no thread still uses the mutex when it is closed, and the counter is
    // final when read.
    for (auto& thread : threads) thread.join();
    UsbMutexClose(mutex);
    EXPECT_EQ(counter, 40000);
}

TEST(UsbSyncArguments, NullPlacesAreRefused) {
    EXPECT_EQ(UsbEventCreate(nullptr), kUsbInvalidParameter);
    EXPECT_EQ(UsbMutexCreate(nullptr), kUsbInvalidParameter);
    EXPECT_EQ(UsbEventWait(nullptr, 0), kUsbInvalidParameter);
    EXPECT_EQ(UsbEventSignal(nullptr), kUsbInvalidParameter);
}

TEST(UsbBackendChoice, SimulatedIsAlwaysThereAndLibusbOnlyWhenBuilt) {
    const UsbBackendKind before = UsbSelectedBackend();
    EXPECT_TRUE(UsbBackendAvailable(UsbBackendKind::Simulated));
#ifdef KESTRUNE_HAVE_LIBUSB
    EXPECT_TRUE(UsbBackendAvailable(UsbBackendKind::Libusb));
    EXPECT_TRUE(UsbSelectBackend(UsbBackendKind::Libusb));
    EXPECT_EQ(UsbSelectedBackend(), UsbBackendKind::Libusb);
#else
    EXPECT_FALSE(UsbSelectBackend(UsbBackendKind::Libusb));
    // A refused choice must leave the selection as it was.
    EXPECT_EQ(UsbSelectedBackend(), UsbBackendKind::Simulated);
#endif
    EXPECT_TRUE(UsbSelectBackend(UsbBackendKind::Simulated));
    EXPECT_EQ(UsbSelectedBackend(), UsbBackendKind::Simulated);
    UsbSelectBackend(before);
}

}  // namespace
