// Test folders: a fresh one under the system's temporary folder, and FIFOs where the system has
// them (not on Windows).
#pragma once

#include <filesystem>
#include <string>

// A new, empty folder named `prefix` and a random tail; empty on failure.
std::filesystem::path MakeTemporaryFolder(const std::string& prefix);

// False where the system has no FIFOs in its file system.
extern const bool kHaveFifos;
// A FIFO at `path` that nobody has open. False on failure (always where !kHaveFifos).
bool MakeFifo(const std::filesystem::path& path);
