// What the unit's threads tell kestrune-term's main loop, handed over the way the desktop
// program posts window messages: the unit's session (session/UnitSession) wakes it when its
// batch of received blocks stops resting, state changes set a flag, each line's written or
// not-written report is queued in order, and one wake-up is signalled only when nothing was
// waiting before. The callers only queue and signal, so they return at once and never call the
// registry.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "platform/WakeUp.h"
#include "session/UnitSession.h"
#include "unit/SendFailureObserver.h"
#include "usb/UnitListWindow.h"

class UnitEvents : public UnitListWindow {
public:
    UnitEvents();
    ~UnitEvents();
    UnitEvents(const UnitEvents&) = delete;
    UnitEvents& operator=(const UnitEvents&) = delete;

    bool Valid() const { return m_wake.Valid(); }
    // Readable while something waits to be taken.
    Platform::Waitable Wake() const { return m_wake.Watch(); }

    void PostSystemsChanged() override;
    // Said at once on standard error: a refused unit may be the one the run waits for.
    void PostUsbProblem(const std::string& text) override;
    // The wakes of the unit's session, through this object.
    UnitSession::Wakes SessionWakes();

    // One line's report: written, or not written for `reason`.
    struct LineReport {
        bool written = false;
        SendFailure reason{};
    };
    struct Taken {
        bool received = false;  // the session's batch has blocks waiting
        bool stateChanged = false;
        bool systemsChanged = false;
        std::vector<LineReport> reports;  // one per line, in the order queued
    };
    // Main loop: takes everything waiting. `taken.reports` gives its buffer back for reuse.
    void Take(Taken& taken);

private:
    void WakeLocked();

    Platform::WakeUp m_wake;
    std::mutex m_mutex;  // guards what follows
    Taken m_pending;
    bool m_woken = false;
};
