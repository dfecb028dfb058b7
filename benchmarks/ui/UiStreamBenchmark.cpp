// A simulated unit streams numbered text lines into an open terminal with capture on, at a set
// rate or as fast as reads go. Prints, per row: bytes per second offered by the unit, shown and
// captured by the terminal, the longest gap between ticks of a 10 ms timer on the user-interface
// thread, the time from creating the unit list window to it showing its one unit, the process
// CPU time per megabyte captured (whole process and user-interface thread), how long after the
// source stopped the last byte was shown and captured, and the resident memory before the stream,
// when it is drained and a while after the source stopped.
#include <sys/resource.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>
#include <memory>
#include <string>
#include <string_view>
#include <thread>

#include "EventLoopGaps.h"
#include "demo/StreamText.h"
#include "support/ChooseFile.h"
#include "support/HandleEvents.h"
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

// Seconds' worth of bytes a paced source hands out after each pause.
constexpr double kPacingSlice = 0.020;

double Seconds(Clock::duration duration) { return std::chrono::duration<double>(duration).count(); }

// User plus system CPU time of the whole process, in seconds.
double ProcessCpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval& t) {
        return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6;
    };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// CPU time of the calling thread (here: the user-interface thread), in seconds.
double ThreadCpuSeconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

// A field of /proc/self/status in megabytes (VmRSS: now, VmHWM: peak so far); 0 when unreadable.
double StatusMegabytes(const char* field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    const std::size_t length = std::strlen(field);
    while (std::getline(status, line)) {
        if (line.compare(0, length, field) == 0 && line.size() > length && line[length] == ':') {
            return std::atof(line.c_str() + length + 1) / 1024.0;
        }
    }
    return 0;
}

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
    double cpuSecondsPerMb = 0;
    double windowCpuSecondsPerMb = 0;
    double lastByteAfterStopMs = 0;
    double idleRssMb = 0;
    double drainedRssMb = 0;
    double settledRssMb = 0;
};

Figures Run(std::uint32_t packetSize, double bytesPerSecond, double seconds, double settleSeconds,
            const QString& folder) {
    Figures figures;
    auto stream = std::make_shared<Stream>();
    stream->bytesPerSecond = bytesPerSecond;
    SimulatedUnit::Config config;
    config.vendorId = kUnitModels[0].vendorId;
    config.productId = kUnitModels[0].productId;
    config.nameDescriptor = SimulatedUnit::Utf16Name("Bench");
    config.maxPacketSize = packetSize;
    auto unit = SimulatedUsb::CreateUnit(config);
    unit->SetReadSource([stream](char* buffer,
                                 std::uint32_t capacity) -> std::optional<std::uint32_t> {
        if (!stream->on.load()) {
            return std::nullopt;
        }
        if (stream->bytesPerSecond > 0) {
            // Hold the packet back until the rate allows it, as the bus would; an early read
            // sleeps until a slice's worth is due (as the demo unit does), so that the source
            // does not add a sleep per packet to the reader's cost.
            const auto dueAt = [&](std::uint64_t bytes) {
                return stream->start +
                       std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(
                           static_cast<double>(bytes) / stream->bytesPerSecond));
            };
            const std::uint64_t produced = stream->produced.load();
            if (Clock::now() < dueAt(produced + capacity)) {
                const auto slice =
                    static_cast<std::uint64_t>(stream->bytesPerSecond * kPacingSlice);
                std::this_thread::sleep_until(
                    dueAt(produced + std::max<std::uint64_t>(slice, capacity)));
            }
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
    if (!QTest::qWaitForWindowExposed(dialog.get()) ||
        !HandleEventsUntil([&] { return list->count() == 1; })) {
        std::fprintf(stderr, "the unit was not listed\n");
        return figures;
    }
    figures.startupMs = Seconds(Clock::now() - created) * 1000;

    list->setCurrentRow(0);
    dialog->Item<QPushButton>(IDC_CONNECT)->click();
    DeviceTerminal* terminal = VisibleTerminal(*dialog);
    const QString path =
        folder + QStringLiteral("/capture-%1-%2.txt").arg(packetSize).arg(bytesPerSecond);
    StartCapture(*terminal, path);

    EventLoopGaps gaps;
    gaps.Start();

    QTest::qWait(200);
    figures.idleRssMb = StatusMegabytes("VmRSS");
    const double cpuAtStart = ProcessCpuSeconds();
    const double windowCpuAtStart = ThreadCpuSeconds();
    const Clock::time_point start = Clock::now();
    gaps.Start(start);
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
    const auto lineLength =
        static_cast<std::uint64_t>(std::string_view(line, sizeof line).find('\n') + 1);
    const std::uint64_t expected = produced + produced / lineLength;
    Clock::time_point drained = stopped;
    const bool complete = HandleEventsUntil(
        [&] {
            drained = Clock::now();
            return static_cast<std::uint64_t>(QFileInfo(path).size()) >= expected;
        },
        std::chrono::seconds(120));
    const double cpuAtDrain = ProcessCpuSeconds();
    const double windowCpuAtDrain = ThreadCpuSeconds();
    figures.drainedRssMb = StatusMegabytes("VmRSS");
    gaps.Stop();
    if (!complete) {
        std::fprintf(stderr, "the terminal did not catch up within two minutes\n");
    }
    const auto fileSize = static_cast<std::uint64_t>(QFileInfo(path).size());
    const std::uint64_t handled = fileSize - fileSize / (lineLength + 1);

    figures.offered = static_cast<double>(produced) / Seconds(stopped - start);
    figures.shown = static_cast<double>(handled) / Seconds(drained - start);
    figures.captured = static_cast<double>(fileSize) / Seconds(drained - start);
    figures.longestGapMs = gaps.LongestMs();
    figures.cpuSecondsPerMb = (cpuAtDrain - cpuAtStart) / (static_cast<double>(fileSize) / 1e6);
    figures.windowCpuSecondsPerMb =
        (windowCpuAtDrain - windowCpuAtStart) / (static_cast<double>(fileSize) / 1e6);
    figures.lastByteAfterStopMs = Seconds(drained - stopped) * 1000;
    // Memory once the source has been quiet for a while, the window still open and idle.
    const Clock::time_point settleUntil =
        stopped +
        std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(settleSeconds));
    while (Clock::now() < settleUntil) {
        QTest::qWait(50);
    }
    figures.settledRssMb = StatusMegabytes("VmRSS");

    dialog->Item<QPushButton>(IDC_EXIT)->click();
    dialog.reset();
    theApp.m_pMainWnd = nullptr;
    SimulatedUsb::Reset();
    SystemRegistry::DestroyInstance();
    return figures;
}

void PrintHelp(const char* program) {
    std::printf(
        "Usage: %s [options]\n"
        "Streams a simulated unit into a capturing terminal (offscreen unless QT_QPA_PLATFORM is "
        "set).\n"
        "  --seconds S   how long the unit streams in each row (default 3)\n"
        "  --settle S    seconds after the source stops at which the settled RSS is read (default "
        "10)\n"
        "  --rows LIST   comma-separated rows to run, of: 64-rate, 64-unlimited, 512-rate, "
        "512-unlimited\n"
        "                (default: all four)\n"
        "  --help        this text\n",
        program);
}

struct Options {
    double seconds = 3.0;
    double settle = 10.0;
    std::string rows = "64-rate,64-unlimited,512-rate,512-unlimited";
};

// False (after a message) on an unknown option or a missing value.
bool ParseOptions(int argc, char** argv, Options& options, bool& help) {
    for (int i = 1; i < argc; ++i) {
        const std::string_view option = argv[i];
        if (option == "--help" || option == "-h") {
            help = true;
            return true;
        }
        if (i + 1 >= argc) {
            std::fprintf(stderr, "%s: missing value or unknown option %s (see --help)\n", argv[0],
                         argv[i]);
            return false;
        }
        const char* value = argv[++i];
        if (option == "--seconds") {
            options.seconds = std::atof(value);
        } else if (option == "--settle") {
            options.settle = std::atof(value);
        } else if (option == "--rows") {
            options.rows = value;
        } else {
            std::fprintf(stderr, "%s: unknown option %s (see --help)\n", argv[0], argv[i - 1]);
            return false;
        }
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    bool help = false;
    if (!ParseOptions(argc, argv, options, help)) {
        return 2;
    }
    if (help) {
        PrintHelp(argv[0]);
        return 0;
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    const PrivateRuntimeDir runtimeDir;
    DropOffscreenSizeHintsWarning();
    const Clock::time_point processStart = Clock::now();
    QApplication application(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    const double applicationMs = Seconds(Clock::now() - processStart) * 1000;
    UsbSelectBackend(UsbBackendKind::Simulated);
    QTemporaryDir folder;

    std::printf(
        "QApplication constructed in %.1f ms; %.1f s per row, settled RSS read %.1f s after the "
        "stop\n",
        applicationMs, options.seconds, options.settle);
    std::printf("%-6s %-12s %12s %12s %12s %9s %9s %9s %9s %9s %8s %8s %8s\n", "packet",
                "unit rate", "offered B/s", "shown B/s", "capt. B/s", "gap ms", "up ms", "CPU s/MB",
                "UI s/MB", "last ms", "idle MB", "drain MB", "settl MB");
    const struct {
        const char* name;
        std::uint32_t packet;
        double rate;
        const char* label;
    } runs[] = {
        {"64-rate", 64, 1216000, "1216000 B/s"},  // the full-speed bulk limit
        {"64-unlimited", 64, 0, "unlimited"},
        {"512-rate", 512, 20000000, "20 MB/s"},
        {"512-unlimited", 512, 0, "unlimited"},
    };
    const std::string rows = "," + options.rows + ",";
    for (const auto& run : runs) {
        if (rows.find("," + std::string(run.name) + ",") == std::string::npos) {
            continue;
        }
        const Figures f = Run(run.packet, run.rate, options.seconds, options.settle, folder.path());
        std::printf(
            "%-6u %-12s %12.0f %12.0f %12.0f %9.1f %9.1f %9.3f %9.3f %9.1f %8.1f %8.1f %8.1f\n",
            run.packet, run.label, f.offered, f.shown, f.captured, f.longestGapMs, f.startupMs,
            f.cpuSecondsPerMb, f.windowCpuSecondsPerMb, f.lastByteAfterStopMs, f.idleRssMb,
            f.drainedRssMb, f.settledRssMb);
        std::fflush(stdout);
    }
    std::printf("peak RSS of the process: %.1f MB\n", StatusMegabytes("VmHWM"));
    return 0;
}
