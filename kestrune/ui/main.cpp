#include <cstdio>
#include <cstring>
#include <memory>

#include <QApplication>

#include "ui/CKestruneApp.h"
#include "ui/CommandLine.h"
#include "ui/demo/SimulatorWindow.h"
#include "usblib/UsbBackend.h"

int main(int argc, char** argv) {
    // Help needs no display: answer it before Qt looks for one.
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            std::fputs(qPrintable(UsageText()), stdout);
            return 0;
        }
    }
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Kestrune"));
    QApplication::setApplicationVersion(QStringLiteral("1.0"));
    // The unit list window alone decides when the program ends.
    QApplication::setQuitOnLastWindowClosed(false);

    const CommandLine commandLine = ParseCommandLine(QCoreApplication::arguments());
    if (!commandLine.valid) {
        std::fprintf(stderr, "Kestrune: %s\n%s", qPrintable(commandLine.error), qPrintable(UsageText()));
        return 2;
    }

    std::unique_ptr<SimulatorWindow> simulator;
    if (commandLine.simulatedUnits > 0) {
        UsbSelectBackend(UsbBackendKind::Simulated);
        // Units present before the USB library starts: the unit list fills at once.
        simulator = std::make_unique<SimulatorWindow>(commandLine.simulatedUnits);
        simulator->show();
    } else if (!UsbBackendAvailable(UsbBackendKind::Libusb)) {
        std::fputs("Kestrune: built without libusb, so no real unit can be listed; "
                   "try Kestrune --simulate\n", stderr);
    }

    theApp.InitInstance();
    simulator.reset();
    return theApp.ExitInstance();
}
