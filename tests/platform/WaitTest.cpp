// The platform layer's waits: a wake-up from another thread ends a wait, a cleared one does
// not, a time-out is waited out, and a program that cannot be run is reported.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "platform/ChildProcess.h"
#include "platform/WaitReady.h"
#include "platform/WakeUp.h"

namespace {

using Clock = std::chrono::steady_clock;

// A null `limit` waits without end and a zero one only looks and returns. `ready` is written by
// WaitReady, not read.
Platform::WaitOutcome WaitFor(const Platform::WakeUp& wake, const timespec* limit, bool& ready) {
    const Platform::Waitable watched = wake.Watch();
    return Platform::WaitReady(&watched, 1, &ready, limit, nullptr);
}

// The signal may come before the wait begins or during it, and both must end it. If an early
// signal were lost, this test would hang instead of failing.
TEST(WakeUpTest, ASignalFromAnotherThreadEndsAWaitWithoutLimit) {
    Platform::WakeUp wake;
    ASSERT_TRUE(wake.Valid());
    std::thread signaller([&wake] { wake.Signal(); });
    bool ready = false;
    EXPECT_EQ(WaitFor(wake, nullptr, ready), Platform::WaitOutcome::Ready);
    EXPECT_TRUE(ready);
    signaller.join();
}

// A wait does not use the signal up, so the second look still finds it, and a single Clear undoes
// both signals. `ready` starts as true so that finding false proves WaitReady wrote it.
TEST(WakeUpTest, StaysSignalledUntilClearedWhateverTheSignalCount) {
    Platform::WakeUp wake;
    const timespec now{0, 0};
    bool ready = true;
    EXPECT_EQ(WaitFor(wake, &now, ready), Platform::WaitOutcome::TimedOut);
    EXPECT_FALSE(ready);
    wake.Signal();
    wake.Signal();
    EXPECT_EQ(WaitFor(wake, &now, ready), Platform::WaitOutcome::Ready);
    EXPECT_EQ(WaitFor(wake, &now, ready), Platform::WaitOutcome::Ready);
    wake.Clear();
    EXPECT_EQ(WaitFor(wake, &now, ready), Platform::WaitOutcome::TimedOut);
}

// Results keep the positions of what is watched: the empty entry at index 0 stays in the array and
// is reported as not ready, while the signal shows at index 1. Both flags start as true to prove
// they are overwritten on a time-out too.
TEST(WaitReadyTest, ATimeOutIsWaitedOutAndEmptyWaitablesAreNeverReady) {
    Platform::WakeUp wake;
    const Platform::Waitable watched[2] = {Platform::Waitable{}, wake.Watch()};
    bool ready[2] = {true, true};
    const timespec limit{0, 200 * 1000 * 1000};
    const Clock::time_point start = Clock::now();
    EXPECT_EQ(Platform::WaitReady(watched, 2, ready, &limit, nullptr),
              Platform::WaitOutcome::TimedOut);
    EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(200));
    EXPECT_FALSE(ready[0]);
    EXPECT_FALSE(ready[1]);
    wake.Signal();
    EXPECT_EQ(Platform::WaitReady(watched, 2, ready, &limit, nullptr),
              Platform::WaitOutcome::Ready);
    EXPECT_FALSE(ready[0]);
    EXPECT_TRUE(ready[1]);
}

// Start itself must report the failure, naming the program and the system's reason, instead of
// leaving it to be found later as an exit code. End then gives -1, as no child was started.
TEST(ChildProcessTest, AProgramThatIsNotThereIsReportedWithTheReason) {
    Platform::ChildProcess child;
    std::string failure;
    EXPECT_FALSE(child.Start({"kestrune-no-such-program", "--version"}, failure));
    EXPECT_EQ(failure, "kestrune-no-such-program cannot be run: No such file or directory");
    EXPECT_EQ(child.End(), -1);
}

}  // namespace
