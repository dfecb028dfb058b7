/*
 * Keeps the signal in a non-blocking eventfd counter: Signal adds one, and Clear's single read
 * takes the whole count to zero, or returns at once when nothing was signalled. A failed eventfd
 * gives -1, the empty Waitable.
 */
#include <sys/eventfd.h>
#include <unistd.h>

#include <cstdint>

#include "platform/WakeUp.h"

namespace Platform {

WakeUp::WakeUp() { m_waitable.value = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK); }

WakeUp::~WakeUp() {
    if (Valid()) ::close(static_cast<int>(m_waitable.value));
}

void WakeUp::Signal() {
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t ignored =
        ::write(static_cast<int>(m_waitable.value), &one, sizeof one);
}

void WakeUp::Clear() {
    std::uint64_t count = 0;
    [[maybe_unused]] const ssize_t ignored =
        ::read(static_cast<int>(m_waitable.value), &count, sizeof count);
}

}  // namespace Platform
