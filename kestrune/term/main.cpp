// kestrune-term: a console terminal to one telephone-system unit, for scripts and a shell.
#include <cstdio>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "config/SettingsFile.h"
#include "demo/DemoUnits.h"
#include "platform/ConsoleMode.h"
#include "term/LogAllRun.h"
#include "term/Messages.h"
#include "term/RunOverUnits.h"
#include "term/ServeRun.h"
#include "term/TermOptions.h"
#include "term/TermRun.h"
#include "term/TermSession.h"
#include "transport/UnitSources.h"
#include "usblib/UsbBackend.h"
#ifndef _WIN32
#include "term/site/ServeBridge.h"
#include "term/site/SiteRun.h"
#endif

int main(int argc, char** argv) {
    Platform::UseBinaryStandardStreams();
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
#ifndef _WIN32
    // Where the site service runs, it holds the units: --serve hands the client to it.
    if (options.serve) {
        const std::string socket =
            options.siteSocket.empty() ? kDefaultSiteSocket : options.siteSocket;
        if (const std::optional<int> status = RunServeBridge(socket)) return *status;
    }
#endif
    // The command line's ids, else the settings file's (the desktop program's), else the build's;
    // the settings file's serial ports. A run or a snapshot takes the file's sites too (unless
    // the command line names some), and a snapshot its command and the lines to leave out.
    const bool snapshot = options.snapshot;
    const bool manyUnits = snapshot || !options.runFile.empty();
    {
        SettingsFile settings;
        std::string error;
        const unsigned parts = UnitSources::kSettingsParts |
                               (options.unitModels.empty() ? kUnitModelsPart : 0U) |
                               (snapshot ? kSnapshotsPart : 0U) |
                               (manyUnits && options.sites.empty() ? kSitesPart : 0U);
        if (!ReadSettingsFile(SettingsFilePath(), settings, error, parts)) {
            PrintMessage(error);
            return kExitUsage;
        }
        if (options.unitModels.empty()) options.unitModels = std::move(settings.unitModels);
        UnitSources::TakeSettings(settings);
        if (options.snapshotCommand.empty()) options.snapshotCommand = settings.snapshotCommand;
        options.snapshotModelCommands = std::move(settings.snapshotModelCommands);
        if (options.sites.empty()) options.sites = std::move(settings.sites);
        if (snapshot && options.snapshotDir.empty()) options.snapshotDir = settings.snapshotFolder;
        for (std::string& ignore : settings.snapshotIgnore) {
            options.snapshotIgnore.push_back(std::move(ignore));
        }
    }
    std::vector<std::unique_ptr<DemoUnit>> demoUnits;
    if (options.simulatedUnits > 0) {
        demoUnits = PlugInDemoUnits(options.simulatedUnits);
    } else if (!UsbBackendAvailable(UsbBackendKind::Libusb) && !UnitSources::AnyConfigured()) {
        if (!manyUnits || options.sites.empty()) {
            PrintMessage("built without libusb, so no real unit can be reached; try --simulate");
            return kExitFailed;
        }
        // A run over sites' units only: no local unit, and none missed.
        UsbSelectBackend(UsbBackendKind::Simulated);
    }
    if (options.serve) return RunServe(options);
#ifndef _WIN32
    if (options.site) return RunSite(options);
#endif
    if (snapshot && options.snapshotDir.empty()) options.snapshotDir = DefaultSnapshotFolder();
    if (snapshot && options.snapshotDir.empty()) {
        PrintMessage(
            "--snapshot: no folder (neither HOME nor XDG_DATA_HOME is set): give --snapshot=DIR");
        return kExitUsage;
    }
    if (manyUnits) return RunOverUnits(options);
    if (!options.logAllDir.empty()) return RunLogAll(options);
    return RunTerm(options);
}
