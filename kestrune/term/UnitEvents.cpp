#include "term/UnitEvents.h"

#include <cstdint>

#include "term/Messages.h"

UnitEvents::UnitEvents() = default;

UnitEvents::~UnitEvents() = default;

void UnitEvents::OnSystemData(std::string* text) {
    {
        std::lock_guard lock(m_mutex);
        m_pending.bytes.append(*text);
        WakeLocked();
    }
    delete text;
}

void UnitEvents::OnConnectionStateChanged(bool) {
    std::lock_guard lock(m_mutex);
    m_pending.stateChanged = true;
    WakeLocked();
}

void UnitEvents::PostSystemsChanged() {
    std::lock_guard lock(m_mutex);
    m_pending.systemsChanged = true;
    WakeLocked();
}

void UnitEvents::PostUsbProblem(const std::string& text) { PrintMessage(text); }

void UnitEvents::OnSendFailed(SendFailure reason) {
    std::lock_guard lock(m_mutex);
    m_pending.failures.push_back(reason);
    WakeLocked();
}

void UnitEvents::WakeLocked() {
    if (m_woken) return;
    m_woken = true;
    m_wake.Signal();
}

void UnitEvents::Take(Taken& taken) {
    taken.bytes.clear();
    taken.failures.clear();
    std::lock_guard lock(m_mutex);
    std::swap(taken.bytes, m_pending.bytes);
    std::swap(taken.failures, m_pending.failures);
    taken.stateChanged = m_pending.stateChanged;
    taken.systemsChanged = m_pending.systemsChanged;
    m_pending.stateChanged = false;
    m_pending.systemsChanged = false;
    if (m_woken) {
        m_wake.Clear();
        m_woken = false;
    }
}
