// How fast kestrune-term moves a unit's bytes to its standard output when the output is a file:
// a demo unit streams as fast as reads go, the run's standard output is redirected to a file,
// and the figures are the bytes written per second and the process's CPU time per second
// (reader thread and the simulated unit's producer included), beside `cat` of the same bytes
// from a file to a file.
// Run: <build>/benchmarks/term/term_throughput_benchmark [seconds] [folder]
// (a folder on tmpfs, e.g. /dev/shm, keeps the disk of a busy machine out of the figures)
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "demo/DemoUnits.h"
#include "term/TermOptions.h"
#include "term/TermRun.h"
#include "usb/UnitModels.h"
#include "usblib/SimulatedUsb.h"

namespace {

using Clock = std::chrono::steady_clock;

double CpuSeconds() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval& t) { return t.tv_sec + t.tv_usec / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

off_t FileSize(const std::string& path) {
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0 ? status.st_size : 0;
}

struct Figures {
    double bytesPerSecond = 0;
    double cpuPerSecond = 0;
    off_t total = 0;
    int status = -1;
};

// One run of the terminal on the unit named `name`, which streams once `setStreaming(true)`.
Figures Measure(const std::string& name, const std::function<void(bool)>& setStreaming,
                double seconds, const std::string& output) {
    const int savedOutput = ::dup(STDOUT_FILENO);
    const int savedInput = ::dup(STDIN_FILENO);
    const int file = ::open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int empty = ::open("/dev/null", O_RDONLY);
    ::dup2(file, STDOUT_FILENO);
    ::dup2(empty, STDIN_FILENO);
    ::close(file);
    ::close(empty);

    Figures figures;
    setStreaming(true);
    std::thread measure([&] {
        // Waits for the first bytes: the run's start-up is not part of the figure.
        while (FileSize(output) == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        const auto start = Clock::now();
        const off_t startSize = FileSize(output);
        const double startCpu = CpuSeconds();
        std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
        const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
        figures.bytesPerSecond = static_cast<double>(FileSize(output) - startSize) / elapsed;
        figures.cpuPerSecond = (CpuSeconds() - startCpu) / elapsed;
        setStreaming(false);
    });

    TermOptions options;
    options.unitName = name;
    options.idle = std::chrono::milliseconds(200);
    figures.status = RunTerm(options);
    measure.join();

    ::dup2(savedOutput, STDOUT_FILENO);
    ::dup2(savedInput, STDIN_FILENO);
    ::close(savedOutput);
    ::close(savedInput);
    figures.total = FileSize(output);
    return figures;
}

void Print(const char* what, const Figures& figures) {
    std::printf(
        "%s: %.1f MB/s, CPU %.2f s per s (%.2f CPU s per GB), %lld bytes, exit status %d\n", what,
        figures.bytesPerSecond / 1e6, figures.cpuPerSecond,
        figures.bytesPerSecond > 0 ? figures.cpuPerSecond / (figures.bytesPerSecond / 1e9) : 0.0,
        static_cast<long long>(figures.total), figures.status);
}

}  // namespace

int main(int argc, char** argv) {
    const double seconds = argc > 1 ? std::atof(argv[1]) : 3.0;
    const std::string folder = argc > 2 ? argv[2] : "/tmp";
    const std::string output = folder + "/kestrune-term-benchmark.out";
    const std::string copy = folder + "/kestrune-term-benchmark.cat";

    // The demo unit of --simulate: 64-byte packets of numbered text lines.
    auto demoUnits = PlugInDemoUnits(1);
    DemoUnit& demo = *demoUnits.front();
    const Figures demoFigures = Measure(
        demo.Name(),
        [&demo](bool on) {
            demo.SetStreamRate(on ? DemoUnit::kStreamUnlimited : DemoUnit::kStreamOff);
        },
        seconds, output);
    demoUnits.clear();

    // A unit with 512-byte packets (high-speed bulk) whose bytes cost nothing to make, so that
    // the figure is the console path's own.
    SimulatedUnit::Config config;
    config.vendorId = kUnitModels[0].vendorId;
    config.productId = kUnitModels[0].productId;
    config.nameDescriptor = SimulatedUnit::Utf16Name("Fast PBX");
    config.maxPacketSize = 512;
    const std::shared_ptr<SimulatedUnit> fast = SimulatedUsb::CreateUnit(config);
    std::string pattern;
    while (pattern.size() < 4096)
        pattern += "STREAM ABCDEFGHIJKLMNOPQRSTUVWXYZ 0123456789 abcdefghijklmnop\r\n";
    std::atomic<bool> streaming{false};
    std::size_t offset = 0;
    fast->SetReadSource([&](char* buffer, std::uint32_t capacity) -> std::optional<std::uint32_t> {
        if (!streaming) return std::nullopt;
        std::memcpy(buffer, pattern.data() + offset, capacity);
        offset = (offset + capacity) % 2048;
        return capacity;
    });
    fast->PlugIn();
    const Figures fastFigures = Measure(
        "Fast PBX", [&streaming](bool on) { streaming = on; }, seconds, output);
    fast->PullOut();
    fast->SetReadSource(nullptr);

    const auto catStart = Clock::now();
    const int catStatus = std::system(("cat '" + output + "' > '" + copy + "'").c_str());
    const double catSeconds = std::chrono::duration<double>(Clock::now() - catStart).count();

    Print("kestrune-term, demo unit (64-byte packets), stdout to a file", demoFigures);
    Print("kestrune-term, 512-byte packets, stdout to a file", fastFigures);
    std::printf("cat of the last run's %lld bytes, file to file: %.1f MB/s (exit status %d)\n",
                static_cast<long long>(fastFigures.total),
                catSeconds > 0 ? fastFigures.total / catSeconds / 1e6 : 0.0, catStatus);
    std::printf("goal, at least 100 MB/s: demo unit %s, 512-byte packets %s\n",
                demoFigures.bytesPerSecond >= 100e6 ? "met" : "NOT met",
                fastFigures.bytesPerSecond >= 100e6 ? "met" : "NOT met");
    ::unlink(output.c_str());
    ::unlink(copy.c_str());
    return demoFigures.status == 0 && fastFigures.status == 0 ? 0 : 1;
}
