#include <QApplication>
#include <QTimer>
#include <QWindow>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "config/SettingsFile.h"
#include "demo/DemoUnits.h"
#include "sites/RemoteSites.h"
#include "sites/SiteSurvey.h"
#include "transport/UnitSources.h"
#include "ui/CKestruneApp.h"
#include "ui/CommandLine.h"
#include "ui/DisplayStart.h"
#include "ui/Logging.h"
#include "ui/ProgramConsole.h"
#include "ui/SnapshotCompare.h"
#include "ui/Translations.h"
#include "ui/UnitSettingsInForce.h"
#include "ui/Version.h"
#include "ui/demo/SimulatorWindow.h"
#include "usb/UnitModels.h"
#include "usb/UnitSurvey.h"
#include "usblib/UsbBackend.h"

namespace {

constexpr int kUsageError = 2;
constexpr std::chrono::seconds kSiteListWait(10);

// The command line's ids, else the settings file's, else the build's; the command line's sites,
// else the settings file's. A part the command line gives is not read from the file.
bool ChooseUnitModelsAndSites(const CommandLine& commandLine) {
    SettingsFile settings;
    std::string error;
    const unsigned parts = (commandLine.unitModels.empty() ? kUnitModelsPart : 0U) |
                           (commandLine.sites.empty() ? kSitesPart : 0U) |
                           UnitSources::kSettingsParts;
    if (!ReadSettingsFile(SettingsFilePath(), settings, error, parts)) {
        std::fprintf(stderr, "Kestrune: %s\n", error.c_str());
        return false;
    }
    SetUnitModelsInForce(commandLine.unitModels.empty() ? settings.unitModels
                                                        : commandLine.unitModels);
    SetSitesInForce(commandLine.sites.empty() ? settings.sites : commandLine.sites);
    UnitSources::TakeSettings(settings);
    // Where kestrune-term keeps snapshots; a bad line there only leaves them unfound.
    SettingsFile snapshots;
    if (!ReadSettingsFile(SettingsFilePath(), snapshots, error, kSnapshotsPart)) {
        std::fprintf(stderr, "Kestrune: %s (snapshots are not compared)\n", error.c_str());
    } else {
        SetSnapshotsInForce(
            {snapshots.snapshotFolder.empty() ? DefaultSnapshotFolder() : snapshots.snapshotFolder,
             std::move(snapshots.snapshotIgnore)});
    }
    return true;
}

// Kestrune --list: no window, no display. The sites are reached side by side with the USB
// survey's wait, and both are printed once both are done.
int ListUnits(const CommandLine& commandLine) {
    // None without --simulate.
    const std::vector<std::unique_ptr<DemoUnit>> demoUnits =
        PlugInDemoUnits(commandLine.simulatedUnits);
    std::string siteLines;
    int siteUnits = 0;
    // A site gets at least ssh's connect time-out to answer.
    std::thread sites([&] {
        siteUnits = ListSiteUnits(
            SitesInForce(), std::max(std::chrono::seconds(commandLine.waitSeconds), kSiteListWait),
            siteLines);
    });
    const UnitSurvey survey =
        SurveyUnits(UnitModelsInForce(), std::chrono::seconds(commandLine.waitSeconds));
    sites.join();
    std::string serialLines;
    const int serialUnits = UnitSources::List(serialLines);
    const int status = PrintSurvey(survey, stdout, siteUnits > 0 || !serialLines.empty());
    std::fputs(siteLines.c_str(), stdout);
    std::fputs(serialLines.c_str(), stdout);
    // A site's unit that is listed, or a serial port opened, counts as a unit opened.
    return siteUnits > 0 || serialUnits > 0 ? 0 : status;
}

}  // namespace

int main(int argc, char** argv) {
    UseStartingConsole();
    // Every answer to the command line comes before the toolkit looks for a display.
    const CommandLine commandLine = ParseCommandLine(argc, argv);
    if (!commandLine.valid) {
        std::fprintf(stderr, "Kestrune: %s\n\n%s", qPrintable(commandLine.error),
                     qPrintable(UsageText()));
        return kUsageError;
    }
    switch (commandLine.mode) {
        case ProgramMode::Help:
            std::fputs(qPrintable(UsageText()), stdout);
            return 0;
        case ProgramMode::Version:
            std::puts("Kestrune " KESTRUNE_VERSION);
            return 0;
        default:
            break;
    }
    SetUpLogging(commandLine.verbose);
    if (!ChooseUnitModelsAndSites(commandLine)) return kUsageError;
    if (commandLine.mode == ProgramMode::UdevRule) {
        std::fputs(UdevRuleText(UnitModelsInForce()).c_str(), stdout);
        return 0;
    }
    if (commandLine.mode == ProgramMode::List) return ListUnits(commandLine);

    QStringList arguments;
    for (int i = 0; i < argc; ++i) arguments.append(QString::fromLocal8Bit(argv[i]));
    // Without a display the program ends in here, with a word on stderr and status 1.
    std::optional<DisplayStart> displayStart(std::in_place, arguments);
    QApplication application(argc, argv);
    displayStart.reset();
    QApplication::setApplicationName(QStringLiteral("Kestrune"));
    QApplication::setApplicationVersion(QStringLiteral(KESTRUNE_VERSION));
    // The windows speak the user's language; --help and the messages on stderr stay English.
    const ProgramTranslations translations;
    // The unit list window alone decides when the program ends.
    QApplication::setQuitOnLastWindowClosed(false);

    std::unique_ptr<SimulatorWindow> simulator;
    if (commandLine.simulatedUnits > 0) {
        // Units present before the USB library starts: the unit list fills at once.
        simulator = std::make_unique<SimulatorWindow>(commandLine.simulatedUnits);
        simulator->show();
        // Beside the unit list, once the list is on the screen (a window manager may have
        // placed it by then).
        auto* placer = new QTimer(simulator.get());
        placer->setInterval(20);
        QObject::connect(placer, &QTimer::timeout, simulator.get(),
                         [placer, window = simulator.get()] {
                             QWidget* list = theApp.m_pMainWnd;
                             if (list == nullptr || list->windowHandle() == nullptr ||
                                 !list->windowHandle()->isExposed()) {
                                 return;
                             }
                             placer->stop();
                             window->PlaceBeside(*list);
                         });
        placer->start();
    } else if (!UsbBackendAvailable(UsbBackendKind::Libusb)) {
        std::fputs(
            "Kestrune: built without libusb, so no real unit can be listed; "
            "try Kestrune --simulate\n",
            stderr);
    }

    // The settings per unit, followed while the program runs; a bad line there is told, never
    // the end of the program.
    UnitSettingsInForce::Instance().Watch(SettingsFilePath());
    theApp.InitInstance();
    simulator.reset();
    return theApp.ExitInstance();
}
