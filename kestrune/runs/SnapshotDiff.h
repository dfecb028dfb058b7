// What changed between two snapshots of a unit's reply (or a snapshot and a reference copy), as a
// unified diff. Lines that change every time (a clock, an uptime) are left out of the comparison
// on both sides when they match one of the patterns to ignore.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "runs/ReplyPattern.h"

struct SnapshotSide {
    std::string_view label;  // the header's file name
    const std::vector<std::string>* lines;
};

// Empty when nothing but ignored lines differ; otherwise "--- ", "+++ " and "@@" hunks, each
// hunk numbered by the lines' places in the files themselves.
std::string SnapshotDiff(const SnapshotSide& before, const SnapshotSide& after,
                         const std::vector<ReplyPattern>& ignore, std::size_t context = 3);
