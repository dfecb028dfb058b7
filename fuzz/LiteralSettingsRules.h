// The settings tool's rules written the plainest way, step by step and with no care for speed,
// for the fuzzer to hold the tool's own, faster code against.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace LiteralSettingsRules {

using Lines = std::vector<std::string>;

// A file's bytes as a line list: split at LF, a CR right before the LF dropped.
Lines SplitLines(std::string_view bytes);

// The tags of the non-empty lines after the root line, the last line never looked at.
Lines TagsOf(const Lines& lines);

// The user's lines less the empty ones, every line holding "locale" replaced.
Lines WithLanguage(const Lines& userLines, const std::string& language);

// p + 2 for each position p of a default tag that no user tag equals.
std::vector<int> MissingTagLines(const Lines& userTags, const Lines& defaultTags);

struct Merge {
    bool succeeded = false;
    Lines lines;          // the user's lines after the merge
    std::string printed;  // what the merge wrote to standard output
};
// The merge, inserting one default line at a time; a line whose index lies beyond the end of
// the user's list goes to its end.
Merge MergeNewLines(Lines userLines, const Lines& defaultLines);

// The bytes of the written file: each line followed by CR LF.
std::string WrittenText(const Lines& lines);

}  // namespace LiteralSettingsRules
