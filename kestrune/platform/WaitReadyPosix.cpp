/*
 * Sleeps once in ppoll over an array parallel to `items` and maps the result, an end request
 * outranking ready items.
 */
#include <poll.h>
#include <signal.h>

#include <cerrno>
#include <vector>

#include "platform/WaitReady.h"

namespace Platform {

WaitOutcome WaitReady(const Waitable* items, std::size_t count, bool* ready,
                      const timespec* timeout, const SignalGate* gate) {
    std::vector<pollfd> fds(count);
    for (std::size_t i = 0; i < count; ++i) {
        // A negative descriptor is skipped with revents 0, so indexes still match `items`.
        fds[i].fd = items[i].Empty() ? -1 : static_cast<int>(items[i].value);
        fds[i].events = items[i].forWriting ? POLLOUT : POLLIN;
        ready[i] = false;
    }
    const auto* mask = gate != nullptr ? static_cast<const sigset_t*>(gate->WaitMask()) : nullptr;
    // ppoll swaps the mask in atomically, so a signal cannot slip in between unmasking and
    // sleeping.
    const int result = ::ppoll(fds.data(), fds.size(), timeout, mask);
    if (result < 0) return errno == EINTR ? WaitOutcome::Ended : WaitOutcome::Failed;
    if (gate != nullptr && gate->Caught() != 0) return WaitOutcome::Ended;
    if (result == 0) return WaitOutcome::TimedOut;
    for (std::size_t i = 0; i < count; ++i) ready[i] = fds[i].revents != 0;
    return WaitOutcome::Ready;
}

}  // namespace Platform
