// A pasted block of numbered lines goes from a terminal window to a simulated unit, unpaced and
// paced by the unit's echo. Prints, per row: lines, lines per second until the unit had the last
// one, and the longest gap between ticks of a 10 ms timer on the user-interface thread meanwhile.
// Run: <build>/benchmarks/ui/ui_line_send_benchmark [LINES]   (default 10000)
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QEventLoop>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "EventLoopGaps.h"
#include "support/HandleEvents.h"
#include "support/NextModal.h"
#include "support/PrivateRuntimeDir.h"
#include "support/QuietOffscreen.h"
#include "support/VisibleTerminals.h"
#include "ui/CKestruneApp.h"
#include "ui/CKestruneDlg.h"
#include "ui/DeviceTerminal.h"
#include "ui/Resource.h"
#include "ui/SendLinesDialog.h"
#include "usb/UnitModels.h"
#include "usblib/SimulatedUsb.h"
#include "usblib/UsbBackend.h"

namespace {

using Clock = std::chrono::steady_clock;

// A Run that gives up early returns these defaults, so its row prints zeros and, as `complete` is
// still false, the note that it did not finish.
struct Figures {
    double linesPerSecond = 0;
    double longestGapMs = 0;
    bool complete = false;
};

// `wait`: the question's choice, 0 nothing, 1 the echo.
Figures Run(int lines, int wait) {
    Figures figures;
    SimulatedUnit::Config config;
    config.vendorId = kUnitModels[0].vendorId;
    config.productId = kUnitModels[0].productId;
    config.nameDescriptor = SimulatedUnit::Utf16Name("Bench");
    auto unit = SimulatedUsb::CreateUnit(config);
    // The responder keeps its own copy of this pointer, so the count stays valid however long the
    // unit holds the responder.
    auto received = std::make_shared<std::atomic<int>>(0);
    unit->SetResponder([received, wait](SimulatedUnit& self, std::string_view written) {
        // This counts writes, not line ends. The finish test below compares it with `lines`, so it
        // depends on each line reaching the unit in a write of its own.
        received->fetch_add(1);
        if (wait == 1) {
            // The echo is the line without its last byte, the terminator, followed by CR LF: a
            // 30-byte write comes back as 29 bytes plus two.
            self.QueueData(std::string(written.substr(0, written.size() - 1)) + "\r\n");
        }
    });
    unit->PlugIn();

    auto dialog = std::make_unique<CKestruneDlg>();
    theApp.m_pMainWnd = dialog.get();
    dialog->Create(IDD_UNIT_LIST, nullptr);
    auto* list = dialog->Item<QListWidget>(IDC_UNIT_LIST);
    // The list fills while events are handled, so row 0 can be selected only after this wait.
    if (!HandleEventsUntil([&] { return list->count() == 1; })) {
        std::fprintf(stderr, "the unit was not listed\n");
        return figures;
    }
    list->setCurrentRow(0);
    dialog->Item<QPushButton>(IDC_CONNECT)->click();
    const std::vector<DeviceTerminal*> terminals = VisibleTerminalsOf(*dialog);
    if (terminals.empty()) {
        std::fprintf(stderr, "no terminal opened\n");
        return figures;
    }
    DeviceTerminal* terminal = terminals.front();

    std::string block;
    for (int i = 0; i < lines; ++i) {
        // Each line ends in LF, so the block holds exactly `lines` of them. Numbering starts at
        // 1000: the first line reads "set extension 1000 name Bench".
        block += "set extension " + std::to_string(1000 + i) + " name Bench\n";
    }
    QApplication::clipboard()->setText(QString::fromLatin1(block));

    EventLoopGaps gaps;
    Clock::time_point start;
    // The handler must be in place before the key press below, which brings up the question. It
    // starts the clock and the gap count just before accepting, so neither filling the clipboard
    // nor opening the question is timed.
    OnNextModal<SendLinesDialog>([&](SendLinesDialog& question) {
        auto* choice = question.findChild<QComboBox*>(QStringLiteral("wait"));
        // The choice is looked up by its data value, not by its position in the box, so reordering
        // the entries does not change what is measured.
        choice->setCurrentIndex(choice->findData(wait));
        start = Clock::now();
        gaps.Start(start);
        question.accept();
    });
    QTest::keyClick(terminal->Item<QLineEdit>(IDC_INPUT), Qt::Key_V, Qt::ControlModifier);
    // A default time point means that the handler has not run yet; it doubles as the flag for the
    // question having appeared.
    if (!HandleEventsUntil([&] { return start != Clock::time_point{}; })) {
        std::fprintf(stderr, "the question did not come\n");
        return figures;
    }
    // The program's own event loop, not a test's poll with naps between looks: a paced send
    // moves on as soon as the writer's report is handled.
    QEventLoop loop;
    Clock::time_point end;
    // The count is looked at every 5 ms, so `end` can be that much late, more if the thread is
    // busy. After ten minutes the loop ends anyway, so that a stalled send cannot hang the
    // benchmark.
    QTimer check;
    QObject::connect(&check, &QTimer::timeout, [&] {
        if (received->load() == lines || Clock::now() - start > std::chrono::minutes(10)) {
            end = Clock::now();
            loop.quit();
        }
    });
    check.start(5);
    loop.exec();
    // After a timeout this is false, which marks the row in the output.
    figures.complete = received->load() == lines;
    gaps.Stop();
    // For example, 10000 lines in 2 s give 5000 lines per second.
    figures.linesPerSecond = lines / std::chrono::duration<double>(end - start).count();
    figures.longestGapMs = gaps.LongestMs();

    // The window goes before the application's pointer to it is cleared and before the simulated
    // side is reset. The next Run waits for exactly one listed unit, so nothing may be left over
    // from this one.
    dialog->Item<QPushButton>(IDC_EXIT)->click();
    dialog.reset();
    theApp.m_pMainWnd = nullptr;
    SimulatedUsb::Reset();
    return figures;
}

}  // namespace

int main(int argc, char** argv) {
    const int lines = argc > 1 ? std::atoi(argv[1]) : 10000;
    // atoi gives 0 for text that is not a number, so such an argument ends here too, like zero or
    // a negative count.
    if (lines <= 0) {
        std::fprintf(stderr, "usage: %s [LINES]\n", argv[0]);
        return 2;
    }
    // Qt picks its platform when the QApplication is constructed, so the default has to be set
    // before that. A value already set by the user is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    const PrivateRuntimeDir runtimeDir;
    DropOffscreenSizeHintsWarning();
    QApplication application(argc, argv);
    // Every finished Run closes its windows, and the application has to stay up for the next row.
    QApplication::setQuitOnLastWindowClosed(false);
    UsbSelectBackend(UsbBackendKind::Simulated);
    std::printf("%-8s %8s %10s %9s\n", "pace", "lines", "lines/s", "gap ms");
    for (const auto& [name, wait] : {std::pair{"none", 0}, std::pair{"echo", 1}}) {
        const Figures f = Run(lines, wait);
        std::printf("%-8s %8d %10.0f %9.1f%s\n", name, lines, f.linesPerSecond, f.longestGapMs,
                    f.complete ? "" : "  (did not finish)");
        std::fflush(stdout);
    }
    return 0;
}
