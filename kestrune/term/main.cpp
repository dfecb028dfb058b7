// kestrune-term: a console terminal to one telephone-system unit, for scripts and a shell.
#include <cstdio>
#include <string>
#include <vector>

#include "term/DemoUnits.h"
#include "term/LogAllRun.h"
#include "term/Messages.h"
#include "term/ServeRun.h"
#include "term/TermOptions.h"
#include "term/TermRun.h"
#include "term/TermSession.h"
#include "usblib/UsbBackend.h"

int main(int argc, char** argv) {
    const TermOptionsResult parsed =
        ParseTermOptions(std::vector<std::string>(argv + 1, argv + argc));
    if (!parsed.error.empty()) {
        PrintMessage(parsed.error + " (kestrune-term --help shows the options)");
        return kExitUsage;
    }
    if (parsed.options.help) {
        std::fputs(TermUsageText().c_str(), stdout);
        return kExitDone;
    }
    std::vector<std::unique_ptr<DemoUnit>> demoUnits;
    if (parsed.options.simulatedUnits > 0) {
        demoUnits = PlugInDemoUnits(parsed.options.simulatedUnits);
    } else if (!UsbBackendAvailable(UsbBackendKind::Libusb)) {
        PrintMessage("built without libusb, so no real unit can be reached; try --simulate");
        return kExitFailed;
    }
    if (parsed.options.serve) return RunServe(parsed.options);
    if (!parsed.options.logAllDir.empty()) return RunLogAll(parsed.options);
    return RunTerm(parsed.options);
}
