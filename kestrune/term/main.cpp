// kestrune-term: a console terminal to one telephone-system unit, for scripts and a shell.
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "config/SettingsFile.h"
#include "demo/DemoUnits.h"
#include "serial/SerialPorts.h"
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
    TermOptions options = parsed.options;
    // The command line's ids, else the settings file's (the desktop program's), else the build's;
    // the settings file's serial ports.
    {
        SettingsFile settings;
        std::string error;
        const unsigned parts =
            kSerialPortsPart | (options.unitModels.empty() ? kUnitModelsPart : 0U);
        if (!ReadSettingsFile(SettingsFilePath(), settings, error, parts)) {
            PrintMessage(error);
            return kExitUsage;
        }
        if (options.unitModels.empty()) options.unitModels = std::move(settings.unitModels);
        SetSerialPortsInForce(std::move(settings.serialPorts));
    }
    std::vector<std::unique_ptr<DemoUnit>> demoUnits;
    if (options.simulatedUnits > 0) {
        demoUnits = PlugInDemoUnits(options.simulatedUnits);
    } else if (!UsbBackendAvailable(UsbBackendKind::Libusb) && SerialPortsInForce().empty()) {
        PrintMessage("built without libusb, so no real unit can be reached; try --simulate");
        return kExitFailed;
    }
    if (options.serve) return RunServe(options);
    if (!options.logAllDir.empty()) return RunLogAll(options);
    return RunTerm(options);
}
