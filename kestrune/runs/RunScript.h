// A command file for a run over many units: the lines to send, each with the checks its reply
// must pass. In the file, a line `#expect REGEX` after a command means the reply to it must
// match, `#fail REGEX` that it must not, `#timeout SECONDS` how long its reply may take; other
// lines that start with `#` are comments; every other line (an empty one too) is sent.
#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "runs/ReplyPattern.h"

struct RunStep {
    std::string line;      // without its carriage return
    std::size_t fileLine;  // where it stands in the file, from 1
    std::vector<ReplyPattern> expect;
    std::vector<ReplyPattern> fail;
    std::optional<std::chrono::milliseconds> timeout;  // nullopt: the run's

    bool Checked() const { return !expect.empty() || !fail.empty(); }
};

struct RunScript {
    std::vector<RunStep> steps;
};

inline constexpr std::chrono::milliseconds kLongestStepTimeout{std::chrono::hours(1)};

// `lines` as a command file gives them. False with the reason ("line 4: ...") for a check
// before any command, a pattern that is not valid, a bad time-out, or a file with no command.
bool ParseRunScript(const std::vector<std::string>& lines, RunScript& script, std::string& reason);
