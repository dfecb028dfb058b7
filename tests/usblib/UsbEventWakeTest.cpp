// An event's waiter, seen blocked through Linux's /proc, is woken by a signal from another
// thread.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

#include "PollUntil.h"
#include "usblib/UsbLib.h"

namespace {

// True while the thread sleeps in the kernel, as one blocked on an event does.
bool ThreadSleeps(pid_t threadId) {
    std::ifstream stat("/proc/self/task/" + std::to_string(threadId) + "/stat");
    const std::string fields((std::istreambuf_iterator<char>(stat)), {});
    // The state follows the command name, which is in parentheses and may hold any character.
    const std::size_t nameEnd = fields.rfind(')');
    return nameEnd != std::string::npos && nameEnd + 2 < fields.size() &&
           fields[nameEnd + 2] == 'S';
}

class UsbEventWakeTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(UsbEventCreate(&event), kUsbSuccess); }
    void TearDown() override { UsbEventClose(event); }
    UsbEventHandle event = nullptr;
};

TEST_F(UsbEventWakeTest, SignalFromAnotherThreadWakesAWaiterThatIsAlreadyBlocked) {
    std::atomic<pid_t> waiterId{0};
    std::atomic<bool> returned{false};
    UsbStatus status = kUsbWaitTimeout;
    std::thread waiter([&] {
        waiterId = ::gettid();
        status = UsbEventWait(event, 60);
        returned = true;
    });
    // Signalled before the wait began, the event would pass the test without waking anyone.
    EXPECT_TRUE(PollUntil([&] { return waiterId != 0 && ThreadSleeps(waiterId); }));
    EXPECT_FALSE(returned.load());
    UsbEventSignal(event);
    waiter.join();
    EXPECT_EQ(status, kUsbSuccess);
}

}  // namespace
