// What a run of a command file over many units came to, unit by unit: for the console (a table),
// for CI systems (JSON and JUnit XML). The units' bytes in it (what came instead of a check) are
// Latin-1 text, as the terminals show them; the reports hold them as UTF-8.
#pragma once

#include <chrono>
#include <cstddef>
#include <string>
#include <vector>

#include "runs/UnitRun.h"

struct UnitRunResult {
    enum class Outcome { Passed, Failed, NotReached, Disconnected, NotTaken, Stopped };

    std::string unit;  // as the user named it (NAME or NAME @ SITE)
    Outcome outcome = Outcome::NotReached;
    std::string why;           // NotReached: why (no unit of that name, not opened, ...)
    std::size_t fileLine = 0;  // Failed (first failure), Disconnected, NotTaken, Stopped
    std::size_t linesWritten = 0;
    std::size_t lines = 0;
    std::chrono::milliseconds took{0};
    struct Failure {
        std::size_t fileLine;
        StepVerdict verdict;
        std::string pattern;
        std::string reply;  // without the echo of the line sent
    };
    std::vector<Failure> failures;  // several with --keep-going
    SendFailure notTaken = SendFailure::Failed;
};

// `reply` less the echo of the line that asked for it, when it starts with one.
std::string WithoutEcho(std::string reply, const std::string& line);

UnitRunResult ResultOf(std::string unit, const UnitRun& run, std::chrono::milliseconds took);
UnitRunResult NotReached(std::string unit, std::string why, std::size_t lines);

bool AllPassed(const std::vector<UnitRunResult>& results);
// "passed", "failed at line 4: ...", "disconnected at line 7", ...: one line, no line break.
std::string ResultText(const UnitRunResult& result);
// A column of units and one of results, a line each, and a closing count.
std::string ResultTable(const std::vector<UnitRunResult>& results);
std::string ResultJson(const std::vector<UnitRunResult>& results);
std::string ResultJUnit(const std::vector<UnitRunResult>& results);
