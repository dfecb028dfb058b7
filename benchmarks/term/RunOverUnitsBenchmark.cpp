// A run of a command file over many demo units at once (in this process, on the simulated
// backend), paced by the prompt: the whole run's time against one unit's, and the memory it
// takes. Prints figures; asserts nothing.
// Run: <build>/benchmarks/term/run_over_units_benchmark [units] [lines] [parallel]
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "demo/DemoUnits.h"
#include "term/RunOverUnits.h"
#include "usblib/UsbBackend.h"

namespace {

// The run with its table sent to /dev/null; the seconds it took.
double Seconds(const TermOptions& options) {
    std::fflush(stdout);
    const int saved = dup(STDOUT_FILENO);
    std::freopen("/dev/null", "w", stdout);
    const auto start = std::chrono::steady_clock::now();
    const int status = RunOverUnits(options);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::fflush(stdout);
    dup2(saved, STDOUT_FILENO);
    close(saved);
    if (status != 0) std::fprintf(stderr, "run ended with status %d\n", status);
    return seconds;
}

}  // namespace

int main(int argc, char** argv) {
    const int units = argc > 1 ? std::atoi(argv[1]) : 100;
    const int lines = argc > 2 ? std::atoi(argv[2]) : 50;
    const int parallel = argc > 3 ? std::atoi(argv[3]) : 8;
    char folder[] = "/tmp/kestrune-run-bench.XXXXXX";
    if (mkdtemp(folder) == nullptr) return 1;
    const std::string file = std::string(folder) + "/commands.txt";
    {
        std::ofstream commands(file);
        for (int i = 0; i < lines; ++i)
            commands << "echo line " << i << "\n#expect line " << i << "\n";
    }
    UsbSelectBackend(UsbBackendKind::Simulated);
    std::vector<std::unique_ptr<DemoUnit>> demo;
    for (int i = 1; i <= units; ++i) {
        demo.push_back(MakeDemoUnit(DemoUnitName(i), demo.size()));
        demo.back()->PlugIn();
    }
    TermOptions options;
    options.simulatedUnits = units;
    options.prompt = "PBX> ";
    options.runFile = file;
    options.idle = std::chrono::milliseconds(100);

    options.runUnits = {DemoUnitName(1)};
    const double one = Seconds(options);
    options.runUnits.clear();
    options.runAll = true;
    options.runParallel = parallel;
    const double all = Seconds(options);
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf(
        "%d lines paced by prompt: one unit %.2f s; %d units, %d at once, %.2f s "
        "(%.1f units' worth of time per unit's); peak RSS %.1f MB\n",
        lines, one, units, parallel, all, one * units / all,
        static_cast<double>(usage.ru_maxrss) / 1024.0);
    std::remove(file.c_str());
    rmdir(folder);
    return 0;
}
