#include "term/ServeRun.h"

#include <unistd.h>

#include "term/Messages.h"
#include "term/ServeEvents.h"
#include "term/ServeSession.h"
#include "term/SignalGate.h"
#include "term/TermLog.h"
#include "term/TermSession.h"
#include "term/UsbStart.h"
#include "unit/SystemRegistry.h"
#include "usb/UnitListWindow.h"
#include "usb/UnitModels.h"
#include "usb/UsbDriver.h"

int RunServe(const TermOptions& options) {
    SignalGate signals;
    if (!signals.Install()) {
        PrintMessage("cannot set up signal handling");
        return kExitFailed;
    }
    ServeEvents events;
    if (!events.Valid()) {
        PrintMessage("cannot set up the wake-up descriptor");
        return kExitFailed;
    }
    g_pMainDialog = &events;
    SystemRegistry* registry = SystemRegistry::Instance();
    UsbDriverContext context;
    SetUpTermLog(options.verbose);
    if (!options.unitModels.empty()) SetUnitModelsInForce(options.unitModels);
    // Units are told to the client as they arrive: nothing waits for the start to end.
    UsbStart usbStart(context, [&events] { events.PostSystemsChanged(); });

    int status = kExitFailed;
    {
        ServeSession session(*registry, events, signals, STDIN_FILENO, STDOUT_FILENO);
        status = session.Run();
    }
    usbStart.Finish();
    if (!context.startFailure.empty()) {
        PrintMessage("the USB library could not start: " + context.startFailure);
    }
    StopUsbDriver(context);
    SystemRegistry::DestroyInstance();
    g_pMainDialog = nullptr;
    return status;
}
