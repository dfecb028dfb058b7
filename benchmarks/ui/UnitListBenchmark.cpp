// Units arriving by the thousand, as a hostile or very large site would send them: a thread adds
// each unit to the registry and posts the change, as a site's link does. Prints, per row: units,
// milliseconds until the list shows them all, list rebuilds, the longest gap between ticks of a
// 10 ms timer on the user-interface thread meanwhile, and how long one rebuild of that many takes.
// Run: <build>/benchmarks/ui/ui_unit_list_benchmark [UNITS...]   (default 1000 10000)
#include <QApplication>
#include <QEventLoop>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "EventLoopGaps.h"
#include "support/PrivateRuntimeDir.h"
#include "support/QuietOffscreen.h"
#include "ui/CKestruneApp.h"
#include "ui/CKestruneDlg.h"
#include "ui/Resource.h"
#include "unit/System.h"
#include "unit/SystemRegistry.h"
#include "usblib/SimulatedUsb.h"
#include "usblib/UsbBackend.h"

namespace {

using Clock = std::chrono::steady_clock;

double MsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Handles events until `done`; false after a minute.
bool RunUntil(const std::function<bool()>& done) {
    QEventLoop loop;
    QTimer check;
    const Clock::time_point limit = Clock::now() + std::chrono::minutes(1);
    QObject::connect(&check, &QTimer::timeout, [&] {
        if (done() || Clock::now() > limit) loop.quit();
    });
    check.start(1);
    loop.exec();
    return done();
}

struct Figures {
    double listedMs = 0;
    int rebuilds = 0;
    double longestGapMs = 0;
    double oneRebuildMs = 0;
    bool complete = false;
};

Figures Run(int units) {
    Figures figures;
    auto dialog = std::make_unique<CKestruneDlg>();
    theApp.m_pMainWnd = dialog.get();
    dialog->Create(IDD_UNIT_LIST, nullptr);
    auto* list = dialog->Item<QListWidget>(IDC_UNIT_LIST);
    RunUntil([&] { return dialog->RebuildCount() > 0 || dialog->WaitingForFirstUnit(); });

    EventLoopGaps gaps;
    const int rebuildsBefore = dialog->RebuildCount();
    const Clock::time_point start = Clock::now();
    gaps.Start(start);
    CKestruneDlg* window = dialog.get();
    std::thread site([units, window] {
        for (int n = 0; n < units; ++n) {
            auto* system = new System;
            system->name = "Unit " + std::to_string(n) + " @ bench";
            SystemRegistry::Instance()->AddSystem(system);
            window->PostSystemsChanged();
        }
    });
    figures.complete = RunUntil([&] { return list->count() == units; });
    figures.listedMs = MsSince(start);
    site.join();
    // A tick after the last rebuild, so that its stretch is counted too.
    const Clock::time_point settled = Clock::now() + std::chrono::milliseconds(30);
    RunUntil([&] { return Clock::now() > settled; });
    gaps.Stop();
    figures.rebuilds = dialog->RebuildCount() - rebuildsBefore;
    figures.longestGapMs = gaps.LongestMs();

    const int before = dialog->RebuildCount();
    const Clock::time_point one = Clock::now();
    window->PostSystemsChanged();
    RunUntil([&] { return dialog->RebuildCount() > before; });
    figures.oneRebuildMs = MsSince(one);

    dialog->Item<QPushButton>(IDC_EXIT)->click();
    dialog.reset();
    theApp.m_pMainWnd = nullptr;
    SystemRegistry::DestroyInstance();
    SimulatedUsb::Reset();
    return figures;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<int> rows;
    for (int i = 1; i < argc; ++i) rows.push_back(std::atoi(argv[i]));
    if (rows.empty()) rows = {1000, 10000};
    for (const int units : rows) {
        if (units <= 0) {
            std::fprintf(stderr, "usage: %s [UNITS...]\n", argv[0]);
            return 2;
        }
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    const PrivateRuntimeDir runtimeDir;
    DropOffscreenSizeHintsWarning();
    QApplication application(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    UsbSelectBackend(UsbBackendKind::Simulated);
    std::printf("%8s %10s %9s %9s %12s\n", "units", "listed ms", "rebuilds", "gap ms",
                "rebuild ms");
    for (const int units : rows) {
        const Figures f = Run(units);
        std::printf("%8d %10.1f %9d %9.1f %12.1f%s\n", units, f.listedMs, f.rebuilds,
                    f.longestGapMs, f.oneRebuildMs, f.complete ? "" : "  (did not finish)");
        std::fflush(stdout);
    }
    return 0;
}
