// What the unit's threads tell the terminal, handed to the main loop the way the desktop
// program posts window messages: received blocks gather in one batch, state changes set a
// flag, and one wake-up is signalled only when nothing was waiting before.
// The callers only append and signal, so they return at once and never call the registry.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "platform/WakeUp.h"
#include "unit/ConnectionStateObserver.h"
#include "unit/SendFailureObserver.h"
#include "unit/SystemObserver.h"
#include "usb/UnitListWindow.h"

class UnitEvents : public SystemObserver,
                   public ConnectionStateObserver,
                   public SendFailureObserver,
                   public UnitListWindow {
public:
    UnitEvents();
    ~UnitEvents();
    UnitEvents(const UnitEvents&) = delete;
    UnitEvents& operator=(const UnitEvents&) = delete;

    bool Valid() const { return m_wake.Valid(); }
    // Readable while something waits to be taken.
    Platform::Waitable Wake() const { return m_wake.Watch(); }

    void OnSystemData(std::string* text) override;
    void OnConnectionStateChanged(bool connected) override;
    void PostSystemsChanged() override;
    // Said at once on standard error: a refused unit may be the one the run waits for.
    void PostUsbProblem(const std::string& text) override;
    void OnSendFailed(SendFailure reason) override;

    struct Taken {
        std::string bytes;  // every block received since the last Take, in order
        bool stateChanged = false;
        bool systemsChanged = false;
        std::vector<SendFailure> failures;  // one per line not written, in order
    };
    // Main loop: takes everything waiting. `taken.bytes` gives its buffer back for reuse.
    void Take(Taken& taken);

private:
    void WakeLocked();

    Platform::WakeUp m_wake;
    std::mutex m_mutex;  // guards what follows
    Taken m_pending;
    bool m_woken = false;
};
