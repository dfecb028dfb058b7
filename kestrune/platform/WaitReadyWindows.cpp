/*
 * Collects the handles of the non-empty waitables and the gate's own, sleeps until one is
 * signalled or the time is up, then asks each item for its state. An end caught by the gate
 * outranks ready items.
 */
#include <windows.h>

#include <cerrno>
#include <vector>

#include "platform/WaitReady.h"

namespace Platform {

namespace {

HANDLE AsHandle(Waitable waitable) { return reinterpret_cast<HANDLE>(waitable.value); }

// Rounded up: a wait that ended a little early would only be made again at once.
DWORD Milliseconds(const timespec* timeout) {
    if (timeout == nullptr) return INFINITE;
    // 1 s and 1 ns gives 1000 + (1 + 999999) / 1000000 = 1001 ms.
    const long long ms =
        static_cast<long long>(timeout->tv_sec) * 1000 + (timeout->tv_nsec + 999999) / 1000000;
    // INFINITE itself would mean no limit, so a long finite wait is capped one below it.
    if (ms >= static_cast<long long>(INFINITE)) return INFINITE - 1;
    return static_cast<DWORD>(ms);
}

}  // namespace

WaitOutcome WaitReady(const Waitable* items, std::size_t count, bool* ready,
                      const timespec* timeout, const SignalGate* gate) {
    std::vector<HANDLE> handles;
    for (std::size_t i = 0; i < count; ++i) {
        ready[i] = false;
        if (!items[i].Empty()) handles.push_back(AsHandle(items[i]));
    }
    if (gate != nullptr && !gate->Watch().Empty()) handles.push_back(AsHandle(gate->Watch()));
    if (handles.size() > MAXIMUM_WAIT_OBJECTS) {
        errno = EINVAL;
        return WaitOutcome::Failed;
    }
    // A wait on zero handles fails, so an empty list sleeps instead, for good when `timeout` is
    // null.
    const DWORD result =
        handles.empty() ? (::Sleep(Milliseconds(timeout)), WAIT_TIMEOUT)
                        : ::WaitForMultipleObjects(static_cast<DWORD>(handles.size()),
                                                   handles.data(), FALSE, Milliseconds(timeout));
    if (result == WAIT_FAILED) {
        errno = EIO;
        return WaitOutcome::Failed;
    }
    if (gate != nullptr && gate->Caught() != 0) return WaitOutcome::Ended;
    if (result == WAIT_TIMEOUT) return WaitOutcome::TimedOut;
    // The wait names only the first one ready; each is asked, as poll reports them all.
    bool any = false;
    for (std::size_t i = 0; i < count; ++i) {
        if (items[i].Empty()) continue;
        // A zero time-out asks without sleeping; a successful wait would reset an auto-reset
        // event, so items must stay signalled as WakeUp's do.
        ready[i] = ::WaitForSingleObject(AsHandle(items[i]), 0) == WAIT_OBJECT_0;
        any = any || ready[i];
    }
    return any ? WaitOutcome::Ready : WaitOutcome::TimedOut;
}

}  // namespace Platform
