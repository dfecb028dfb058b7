// The units of one kestrune-term run: its log, the unit models in force, the registry and the
// USB library started on a thread of its own; all of it taken down again in the order the
// readers need.
#pragma once

#include <functional>
#include <string>

#include "term/SignalGate.h"
#include "term/TermOptions.h"
#include "term/UsbStart.h"
#include "transport/UnitSources.h"
#include "usb/UsbDriverContext.h"

class SystemRegistry;
class UnitListWindow;

// Installs `signals` (before any thread starts) and says on standard error what could not be set
// up. False: the run cannot wait for its events.
bool ReadyToWait(SignalGate& signals, bool wakeFdValid);

class UsbUnits {
public:
    // `window` hears of units coming and going until Stop; `started` runs on the start's thread
    // once the start has returned.
    UsbUnits(UnitListWindow& window, const TermOptions& options, std::function<void()> started);
    ~UsbUnits();  // Stop
    UsbUnits(const UsbUnits&) = delete;
    UsbUnits& operator=(const UsbUnits&) = delete;

    SystemRegistry& Registry() { return *m_registry; }
    UsbStart& Start() { return m_start; }

    // Waits for the start, then stops every reader and every callback and drops the registry:
    // nothing reaches the window afterwards. Returns why the start failed, empty if it did not.
    std::string Stop();

private:
    SystemRegistry* m_registry;
    UsbDriverContext m_context;
    UnitSources m_unitSources;  // beside the USB units, so that --serve serves them too
    UsbStart m_start;
    bool m_stopped = false;
};
