#include "term/ServeRun.h"

#include <unistd.h>

#include "term/Messages.h"
#include "term/ServeEvents.h"
#include "term/ServeSession.h"
#include "term/SignalGate.h"
#include "term/TermSession.h"
#include "term/UsbUnits.h"
#include "unit/SystemRegistry.h"

int RunServe(const TermOptions& options) {
    SignalGate signals;
    ServeEvents events;
    if (!ReadyToWait(signals, events.Valid())) return kExitFailed;
    // Units are told to the client as they arrive: nothing waits for the start to end.
    UsbUnits units(events, options, [&events] { events.PostSystemsChanged(); });

    int status = kExitFailed;
    {
        ServeSession session(units.Registry(), events, signals, STDOUT_FILENO);
        status = session.Run();
    }
    if (const std::string failure = units.Stop(); !failure.empty()) {
        PrintMessage("the USB library could not start: " + failure);
    }
    return status;
}
