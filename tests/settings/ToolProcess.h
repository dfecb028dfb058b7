#pragma once

#include <sys/resource.h>
#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

// One run of the built userSettingsUpdate in a child process.
struct ToolRun {
    std::filesystem::path directory;         // the working directory of the run
    std::vector<std::string> arguments;      // after the program name
    std::optional<std::string> programName;  // argv[0]; the binary's path when unset
    bool emptyArgumentVector = false;        // start it with argc == 0
    std::optional<uid_t> userId;             // run as this user and group id (needs root)
    std::optional<rlim_t> fileSizeLimit;     // RLIMIT_FSIZE for the run, in bytes
    std::optional<rlim_t> memoryLimit;       // RLIMIT_AS for the run, in bytes
    mode_t umask = 022;
    std::optional<std::chrono::microseconds> killAfter;  // SIGKILL the tool after this time
};

struct ToolResult {
    int exitStatus = -1;  // -1 when the tool did not exit normally
    std::string standardOutput;
    std::string standardError;
};

// Path of the binary under test, set at build time.
std::string ToolPath();

// Runs the tool to its end (it is killed after two minutes); fails the test if it cannot start.
ToolResult RunTool(const ToolRun& run);
