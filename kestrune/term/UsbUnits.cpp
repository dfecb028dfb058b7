#include "term/UsbUnits.h"

#include "term/Messages.h"
#include "term/SignalGate.h"
#include "term/TermLog.h"
#include "unit/SystemRegistry.h"
#include "usb/UnitListWindow.h"
#include "usb/UnitModels.h"
#include "usb/UsbDriver.h"

bool ReadyToWait(SignalGate& signals, bool wakeFdValid) {
    if (!signals.Install()) {
        PrintMessage("cannot set up signal handling");
        return false;
    }
    if (!wakeFdValid) {
        PrintMessage("cannot set up the wake-up descriptor");
        return false;
    }
    return true;
}

namespace {

// Everything the start's thread reads is in place before it runs.
SystemRegistry* PrepareUnits(UnitListWindow& window, const TermOptions& options) {
    g_pMainDialog = &window;
    SystemRegistry* registry = SystemRegistry::Instance();
    SetUpTermLog(options.verbose);
    if (!options.unitModels.empty()) SetUnitModelsInForce(options.unitModels);
    return registry;
}

}  // namespace

UsbUnits::UsbUnits(UnitListWindow& window, const TermOptions& options,
                   std::function<void()> started)
    : m_registry(PrepareUnits(window, options)), m_start(m_context, std::move(started)) {
    m_unitSources.Start();
}

UsbUnits::~UsbUnits() { Stop(); }

std::string UsbUnits::Stop() {
    if (m_stopped) return {};
    m_stopped = true;
    m_start.Finish();
    std::string startFailure = m_context.startFailure;
    m_unitSources.Stop();
    StopUsbDriver(m_context);
    SystemRegistry::DestroyInstance();
    g_pMainDialog = nullptr;
    return startFailure;
}
