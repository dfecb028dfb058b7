// Times whole runs of userSettingsUpdate on generated settings files of 10,000, 100,000 and
// 1,000,000 lines, against cp of the two files plus sync of the copied user file, and reports
// the peak memory of the tool against the size of the two files.
//
// usage: settings_tool_benchmark <userSettingsUpdate> [work directory] [largest line count]

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "SettingsPairGenerator.h"

namespace fs = std::filesystem;

namespace {

// Outcome of one child process. The defaults stand for a failure, so an early return needs no
// further marking.
struct ChildRun {
    double seconds = 0;
    long peakKilobytes = 0;
    bool succeeded = false;
};

// Forks, runs the command in the given directory and waits for it. The time covers process start
// to exit, and wait4 reports the usage of this one child, so earlier runs do not raise its peak.
ChildRun RunChild(const std::vector<std::string>& command, const fs::path& directory) {
    ChildRun run;
    const auto start = std::chrono::steady_clock::now();
    const pid_t child = fork();
    if (child == 0) {
        // Only the child changes directory; the benchmark's own stays. _exit leaves without
        // flushing the stdio buffers inherited from the parent, which would print their text
        // twice.
        if (chdir(directory.c_str()) != 0) _exit(126);
        std::vector<char*> argv;
        for (const std::string& word : command) argv.push_back(const_cast<char*>(word.c_str()));
        argv.push_back(nullptr);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    // A failed fork must be caught before wait4, for which a pid of -1 means any child.
    if (child < 0 || wait4(child, &status, 0, &usage) < 0) return run;
    run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // Linux gives ru_maxrss in kilobytes.
    run.peakKilobytes = usage.ru_maxrss;
    run.succeeded = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return run;
}

// Takes a copy because it sorts. The list must not be empty; the repetition counts used are odd,
// so a true middle exists, such as index 15 of 31.
double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

struct SizeResult {
    long lines;
    double megabytes;
    double toolSeconds;
    double copySeconds;
    double peakMegabytes;
};

// Generates the pair once, then alternates a tool run with a cp and sync run, so that both meet
// similar machine conditions. Any failed child ends the measurement and leaves the result unset.
bool MeasureSize(const std::string& tool, const fs::path& work, long lines, int repetitions,
                 SizeResult& result) {
    const fs::path source = work / ("source-" + std::to_string(lines));
    const fs::path run = work / ("run-" + std::to_string(lines));
    const fs::path copy = work / ("copy-" + std::to_string(lines));
    for (const fs::path& directory : {source, run, copy}) fs::create_directories(directory);
    if (!GenerateSettingsPair(lines, source)) return false;
    const auto bytes = fs::file_size(source / "userSettings.xml") +
                       fs::file_size(source / "defaultUserSettings.xml");

    std::vector<double> toolTimes;
    std::vector<double> copyTimes;
    long peakKilobytes = 0;
    for (int i = 0; i < repetitions; ++i) {
        for (const char* name : {"userSettings.xml", "defaultUserSettings.xml"}) {
            // Each run starts from fresh copies, not from what the previous run left. This copying
            // is outside the timed span.
            fs::copy_file(source / name, run / name, fs::copy_options::overwrite_existing);
        }
        const ChildRun toolRun = RunChild({tool, "de_DE"}, run);
        if (!toolRun.succeeded) return false;
        toolTimes.push_back(toolRun.seconds);
        // Memory is kept as the highest of all runs, while times are reduced to a median.
        peakKilobytes = std::max(peakKilobytes, toolRun.peakKilobytes);

        // With the directory emptied, cp creates its files anew each time instead of overwriting
        // old ones.
        fs::remove_all(copy);
        fs::create_directories(copy);
        const ChildRun copied =
            RunChild({"cp", (source / "userSettings.xml").string(),
                      (source / "defaultUserSettings.xml").string(), copy.string()},
                     work);
        // cp can return while the data is still in the page cache; sync waits until the user file
        // is written out. The sum therefore includes the start-up of two processes.
        const ChildRun synced = RunChild({"sync", (copy / "userSettings.xml").string()}, work);
        if (!copied.succeeded || !synced.succeeded) return false;
        copyTimes.push_back(copied.seconds + synced.seconds);
    }
    // Peak memory goes from units of 1024 bytes to 1e6, as the file sizes use: 50,000 KB becomes
    // 51.2 MB.
    result = {lines, static_cast<double>(bytes) / 1e6, Median(toolTimes), Median(copyTimes),
              static_cast<double>(peakKilobytes) * 1024.0 / 1e6};
    return true;
}

}  // namespace

int main(int argc, char* argv[]) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s <userSettingsUpdate> [work directory] [largest lines]\n",
                     argv[0]);
        return 2;
    }
    // Made absolute because the child changes directory before exec, where a relative path would
    // no longer lead to the tool.
    const std::string tool = fs::absolute(argv[1]).string();
    const fs::path work =
        fs::absolute(argc > 2 ? fs::path(argv[2]) : fs::temp_directory_path() / "settings-bench");
    const long largest = argc > 3 ? std::atol(argv[3]) : 1000000;
    fs::create_directories(work);

    std::vector<SizeResult> results;
    for (const long lines : {10000L, 100000L, 1000000L}) {
        // Sizes ascend, so the first one too large ends the loop: a limit of 500,000 runs the
        // first two.
        if (lines > largest) break;
        // Short runs scatter more, so the smaller sizes get more repetitions.
        const int repetitions = lines >= 1000000 ? 5 : lines >= 100000 ? 11 : 31;
        SizeResult result{};
        if (!MeasureSize(tool, work, lines, repetitions, result)) {
            std::fprintf(stderr, "run with %ld lines failed\n", lines);
            return 1;
        }
        results.push_back(result);
    }
    fs::remove_all(work);

    std::printf("%10s %10s %12s %14s %10s %12s %10s\n", "lines", "files MB", "tool ms",
                "cp+sync ms", "tool/cp", "peak RSS MB", "RSS/files");
    for (const SizeResult& r : results) {
        std::printf("%10ld %10.1f %12.2f %14.2f %10.2f %12.1f %10.2f\n", r.lines, r.megabytes,
                    r.toolSeconds * 1e3, r.copySeconds * 1e3, r.toolSeconds / r.copySeconds,
                    r.peakMegabytes, r.peakMegabytes / r.megabytes);
    }
    // The goals compare the first and third sizes, so they are printed only when all three ran.
    // The line count grows 100 times between them, so strictly linear time would give about 100x.
    if (results.size() == 3) {
        std::printf("time 1,000,000 / 10,000 lines: %.1fx (goal: at most 120x)\n",
                    results[2].toolSeconds / results[0].toolSeconds);
        std::printf("tool / cp+sync at 1,000,000 lines: %.2fx (goal: at most 2x)\n",
                    results[2].toolSeconds / results[2].copySeconds);
        std::printf("peak memory / file size at 1,000,000 lines: %.2fx (goal: under 6x)\n",
                    results[2].peakMegabytes / results[2].megabytes);
    }
    return 0;
}
