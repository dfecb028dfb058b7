// A simulated unit streams numbered text lines into an open terminal with capture on, at a set
// rate or as fast as reads go. Prints, per packet size: bytes per second offered by the unit, shown and captured
// by the terminal, and the longest gap between ticks of a 10 ms timer on the user-interface
// thread. Also prints the time from creating the unit list window to it being shown with its
// one unit listed.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <string_view>
#include <thread>
#include <memory>

#include <QApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QFileDialog>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include "demo/StreamText.h"
#include "support/ChooseFile.h"
#include "support/NextModal.h"
#include "support/PrivateRuntimeDir.h"
#include "support/QuietOffscreen.h"
#include "support/VisibleTerminals.h"
#include "ui/CKestruneApp.h"
#include "ui/CKestruneDlg.h"
#include "ui/DeviceTerminal.h"
#include "ui/Resource.h"
#include "unit/SystemRegistry.h"
#include "usb/UnitModels.h"
#include "usblib/SimulatedUsb.h"
#include "usblib/UsbBackend.h"

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::duration duration) { return std::chrono::duration<double>(duration).count(); }

struct Stream {
    double bytesPerSecond = 0;  // 0: as fast as reads go
    Clock::time_point start;
    std::atomic<bool> on{false};
    std::atomic<std::uint64_t> produced{0};
    StreamText text;  // used by the reader thread only
};

DeviceTerminal* VisibleTerminal(CKestruneDlg& dialog) {
    const std::vector<DeviceTerminal*> terminals = VisibleTerminalsOf(dialog);
    return terminals.empty() ? nullptr : terminals.front();
}

void StartCapture(DeviceTerminal& terminal, const QString& path) {
    OnNextModal<QFileDialog>([path](QFileDialog& dialog) { ChooseFile(dialog, path); });
    terminal.Item<QPushButton>(IDC_CAPTURE)->click();
}

struct Figures {
    double offered = 0;
    double shown = 0;
    double captured = 0;
    double longestGapMs = 0;
    double startupMs = 0;
};

Figures Run(std::uint32_t packetSize, double bytesPerSecond, double seconds, const QString& folder) {
    Figures figures;
    auto stream = std::make_shared<Stream>();
    stream->bytesPerSecond = bytesPerSecond;
    SimulatedUnit::Config config;
    config.vendorId = kUnitModels[0].vendorId;
    config.productId = kUnitModels[0].productId;
    config.nameDescriptor = SimulatedUnit::Utf16Name("Bench");
    config.maxPacketSize = packetSize;
    auto unit = SimulatedUsb::CreateUnit(config);
    unit->SetReadSource([stream](char* buffer, std::uint32_t capacity) -> std::optional<std::uint32_t> {
        if (!stream->on.load()) {
            return std::nullopt;
        }
        if (stream->bytesPerSecond > 0) {
            // Hold the packet back until the rate allows it, as the bus would.
            const double due = static_cast<double>(stream->produced.load() + capacity) / stream->bytesPerSecond;
            std::this_thread::sleep_until(stream->start + std::chrono::duration_cast<Clock::duration>(
                                                              std::chrono::duration<double>(due)));
        }
        stream->text.Fill(buffer, capacity);
        stream->produced += capacity;
        return capacity;
    });
    unit->PlugIn();

    const Clock::time_point created = Clock::now();
    auto dialog = std::make_unique<CKestruneDlg>();
    theApp.m_pMainWnd = dialog.get();
    dialog->Create(IDD_UNIT_LIST, nullptr);
    auto* list = dialog->Item<QListWidget>(IDC_UNIT_LIST);
    if (!QTest::qWaitForWindowExposed(dialog.get()) || !QTest::qWaitFor([&] { return list->count() == 1; })) {
        std::fprintf(stderr, "the unit was not listed\n");
        return figures;
    }
    figures.startupMs = Seconds(Clock::now() - created) * 1000;

    list->setCurrentRow(0);
    dialog->Item<QPushButton>(IDC_CONNECT)->click();
    DeviceTerminal* terminal = VisibleTerminal(*dialog);
    const QString path = folder + QStringLiteral("/capture-%1-%2.txt").arg(packetSize).arg(bytesPerSecond);
    StartCapture(*terminal, path);

    Clock::time_point lastTick = Clock::now();
    Clock::duration longestGap{};
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        const Clock::time_point now = Clock::now();
        longestGap = std::max(longestGap, now - lastTick);
        lastTick = now;
    });
    ticker.start(10);

    const Clock::time_point start = Clock::now();
    lastTick = start;
    stream->start = start;
    stream->on = true;
    QTest::qWait(static_cast<int>(seconds * 1000));
    stream->on = false;
    const Clock::time_point stopped = Clock::now();
    const std::uint64_t produced = stream->produced.load();

    // Drained when the file holds every byte produced, each LF stored as CR LF. The stream's
    // lines all have one length while their numbers have eight digits.
    char line[128];
    StreamText sample;
    sample.Fill(line, sizeof line);
    const auto lineLength = static_cast<std::uint64_t>(std::string_view(line, sizeof line).find('\n') + 1);
    const std::uint64_t expected = produced + produced / lineLength;
    Clock::time_point drained = stopped;
    const bool complete = QTest::qWaitFor(
        [&] {
            drained = Clock::now();
            return static_cast<std::uint64_t>(QFileInfo(path).size()) >= expected;
        },
        120000);
    ticker.stop();
    if (!complete) {
        std::fprintf(stderr, "the terminal did not catch up within two minutes\n");
    }
    const auto fileSize = static_cast<std::uint64_t>(QFileInfo(path).size());
    const std::uint64_t handled = fileSize - fileSize / (lineLength + 1);

    figures.offered = static_cast<double>(produced) / Seconds(stopped - start);
    figures.shown = static_cast<double>(handled) / Seconds(drained - start);
    figures.captured = static_cast<double>(fileSize) / Seconds(drained - start);
    figures.longestGapMs = Seconds(longestGap) * 1000;

    dialog->Item<QPushButton>(IDC_EXIT)->click();
    dialog.reset();
    theApp.m_pMainWnd = nullptr;
    SimulatedUsb::Reset();
    SystemRegistry::DestroyInstance();
    return figures;
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    const PrivateRuntimeDir runtimeDir;
    DropOffscreenSizeHintsWarning();
    const Clock::time_point processStart = Clock::now();
    QApplication application(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    const double applicationMs = Seconds(Clock::now() - processStart) * 1000;
    const double seconds = argc > 1 ? std::atof(argv[1]) : 3.0;
    UsbSelectBackend(UsbBackendKind::Simulated);
    QTemporaryDir folder;

    std::printf("QApplication constructed in %.1f ms\n", applicationMs);
    std::printf("%-8s %-14s %14s %14s %14s %16s %14s\n", "packet", "unit rate", "offered B/s", "shown B/s",
                "captured B/s", "longest gap ms", "window up ms");
    const struct {
        std::uint32_t packet;
        double rate;
        const char* label;
    } runs[] = {
        {64, 1216000, "1216000 B/s"},  // the full-speed bulk limit
        {64, 0, "unlimited"},
        {512, 20000000, "20 MB/s"},
        {512, 0, "unlimited"},
    };
    for (const auto& run : runs) {
        const Figures f = Run(run.packet, run.rate, seconds, folder.path());
        std::printf("%-8u %-14s %14.0f %14.0f %14.0f %16.1f %14.1f\n", run.packet, run.label, f.offered, f.shown,
                    f.captured, f.longestGapMs, f.startupMs);
        std::fflush(stdout);
    }
    return 0;
}
