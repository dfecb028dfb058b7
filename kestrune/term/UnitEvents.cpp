/*
 * Hands events from the unit's threads to the session's loop through one record guarded by a
 * mutex. Posting sets a flag or queues a report and wakes the loop; Take moves everything out in
 * one go. The callbacks hold this object's address, so it must outlive them.
 */
#include "term/UnitEvents.h"

#include "term/Messages.h"

UnitEvents::UnitEvents() = default;

UnitEvents::~UnitEvents() = default;

UnitSession::Wakes UnitEvents::SessionWakes() {
    UnitSession::Wakes wakes;
    wakes.received = [this] {
        std::lock_guard lock(m_mutex);
        m_pending.received = true;
        WakeLocked();
    };
    wakes.connectionChanged = [this](bool) {
        std::lock_guard lock(m_mutex);
        m_pending.stateChanged = true;
        WakeLocked();
    };
    wakes.notWritten = [this](SendFailure reason) {
        std::lock_guard lock(m_mutex);
        // Queued one by one, not merged like the flags: the session matches each report to its
        // oldest open line, so count and order matter.
        m_pending.reports.push_back({false, reason});
        WakeLocked();
    };
    wakes.written = [this] {
        std::lock_guard lock(m_mutex);
        m_pending.reports.push_back({true, SendFailure{}});
        WakeLocked();
    };
    return wakes;
}

void UnitEvents::PostSystemsChanged() {
    std::lock_guard lock(m_mutex);
    m_pending.systemsChanged = true;
    WakeLocked();
}

void UnitEvents::PostUsbProblem(const std::string& text) { PrintMessage(text); }

void UnitEvents::WakeLocked() {
    if (m_woken) return;
    m_woken = true;
    m_wake.Signal();
}

void UnitEvents::Take(Taken& taken) {
    taken.reports.clear();
    std::lock_guard lock(m_mutex);
    std::swap(taken.reports, m_pending.reports);
    taken.received = m_pending.received;
    taken.stateChanged = m_pending.stateChanged;
    taken.systemsChanged = m_pending.systemsChanged;
    m_pending.received = false;
    m_pending.stateChanged = false;
    m_pending.systemsChanged = false;
    // Cleared under the lock that posting takes, so an event posted after this signals afresh and
    // is not slept through.
    if (m_woken) {
        m_wake.Clear();
        m_woken = false;
    }
}
