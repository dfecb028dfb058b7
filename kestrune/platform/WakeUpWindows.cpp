#include <windows.h>

#include "platform/WakeUp.h"

namespace Platform {

namespace {

HANDLE AsHandle(Waitable waitable) { return reinterpret_cast<HANDLE>(waitable.value); }

}  // namespace

WakeUp::WakeUp() {
    // Manual reset: it stays signalled until Clear, as an eventfd stays readable.
    const HANDLE event = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (event != nullptr) m_waitable.value = reinterpret_cast<std::intptr_t>(event);
}

WakeUp::~WakeUp() {
    if (Valid()) ::CloseHandle(AsHandle(m_waitable));
}

void WakeUp::Signal() { ::SetEvent(AsHandle(m_waitable)); }

void WakeUp::Clear() { ::ResetEvent(AsHandle(m_waitable)); }

}  // namespace Platform
