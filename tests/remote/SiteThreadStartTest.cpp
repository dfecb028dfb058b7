// A site whose thread cannot be started: reported as a site not reached, and the program goes on
// (an escaped exception would end it). Run in a child process whose user may start no thread.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <mutex>
#include <string>
#include <vector>

#include "PollUntil.h"
#include "ProblemWindow.h"
#include "sites/RemoteSite.h"

namespace {

constexpr int kNoLimit = 77;

// In the child: 0 when the failed start was reported and nothing else happened. An exception
// that escapes the start ends the child, as it would end the program.
int StartWithoutThreads() noexcept {
    // Root is not held to RLIMIT_NPROC: a user without other processes is.
    if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) return kNoLimit;
    const rlimit one{1, 1};
    if (::setrlimit(RLIMIT_NPROC, &one) != 0) return kNoLimit;
    ProblemWindow window;
    g_pMainDialog = &window;
    RemoteSite site(SiteAddress{"ops", "site-a", 0});
    site.Start();
    const std::vector<std::string> problems = window.Problems();
    const bool reported = problems.size() == 1 &&
                          problems.front().find("site-a") != std::string::npos &&
                          problems.front().find("no thread") != std::string::npos;
    const bool noted = site.LastProblem().find("no thread") != std::string::npos;
    const bool untried = site.Attempts() == 0 && !site.Connected();
    site.Stop();
    g_pMainDialog = nullptr;
    return reported && noted && untried ? 0 : 1;
}

TEST(SiteThreadStartTest, AFailedStartIsReportedAndTheProgramGoesOn) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) ::_exit(StartWithoutThreads());
    int status = 0;
    const bool ended = PollUntil([&] { return ::waitpid(child, &status, WNOHANG) == child; },
                                 std::chrono::seconds(60));
    if (!ended) {
        ::kill(child, SIGKILL);
        ::waitpid(child, &status, 0);
        FAIL() << "the child did not end";
    }
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
    if (WEXITSTATUS(status) == kNoLimit) GTEST_SKIP() << "no user to limit the threads of";
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
