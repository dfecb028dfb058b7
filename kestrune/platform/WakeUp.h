// A wake-up one thread signals and another waits on (WaitReady): an eventfd, or a Win32
// event. Signalling a signalled one changes nothing; Clear makes it unsignalled.
#pragma once

#include "platform/Waitable.h"

namespace Platform {

class WakeUp {
public:
    WakeUp();
    ~WakeUp();
    WakeUp(const WakeUp&) = delete;
    WakeUp& operator=(const WakeUp&) = delete;

    // False when the system gave none.
    bool Valid() const { return !m_waitable.Empty(); }
    void Signal();
    void Clear();
    Waitable Watch() const { return m_waitable; }

private:
    Waitable m_waitable;
};

}  // namespace Platform
