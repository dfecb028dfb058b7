// A child that has ended takes no more input: writing to it is a failure the caller sees (EPIPE),
// never a SIGPIPE that ends this program, which leaves the signal as the system sets it.
#include <gtest/gtest.h>
#include <signal.h>

#include <cerrno>
#include <chrono>
#include <string>

#include "platform/ChildProcess.h"
#include "platform/WaitReady.h"

namespace {

TEST(ChildProcessPosixTest, WritingToAChildThatHasEndedIsAFailureNotTheProgramsEnd) {
    struct sigaction before {};
    struct sigaction plain {};
    plain.sa_handler = SIG_DFL;
    sigemptyset(&plain.sa_mask);
    ASSERT_EQ(::sigaction(SIGPIPE, &plain, &before), 0);

    Platform::ChildProcess child;
    std::string failure;
    ASSERT_TRUE(child.Start({"true"}, failure)) << failure;
    // Its output's end: the child has gone, and with it the reading end of its input.
    char byte = 0;
    for (int tries = 0; tries < 100; ++tries) {
        const Platform::Waitable output = child.WatchOutput();
        bool ready = false;
        const timespec limit{1, 0};
        Platform::WaitReady(&output, 1, &ready, &limit, nullptr);
        if (ready && child.ReadOutput(&byte, 1) == 0) break;
    }
    long wrote = 0;
    // The child's end of the pipe closes as it exits; a write after that fails.
    for (int tries = 0; tries < 100 && wrote >= 0; ++tries) wrote = child.WriteInput("x\n", 2);
    const int error = errno;
    EXPECT_EQ(wrote, -1);
    EXPECT_EQ(error, EPIPE);
    EXPECT_EQ(child.End(), 0);
    ::sigaction(SIGPIPE, &before, nullptr);
}

}  // namespace
