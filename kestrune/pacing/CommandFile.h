// A file of commands to send line by line: text only (no zero byte) and at most 1 MiB, so that
// a binary or a huge file picked by mistake never reaches a unit.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

inline constexpr std::size_t kCommandFileLimit = std::size_t{1024} * 1024;

// False with the reason, for a message to the user, when the file is refused or unreadable.
bool ReadCommandFile(const std::string& path, std::vector<std::string>& lines, std::string& reason);
