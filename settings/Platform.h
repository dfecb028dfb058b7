// What the tool needs from the system beyond the calls of the seam (SystemCalls.h), where POSIX
// and Windows differ: PlatformPosix.cpp and PlatformWindows.cpp. The rest of the tool is the same
// on both.
#pragma once

#include <cstdint>
#include <string>

#include "SystemCalls.h"

namespace Platform {

// The system's own calls behind the seam.
const SystemCalls& Calls();

// Added to every open: the descriptor is not inherited, and bytes are read and written as they
// are (no text mode).
extern const int kOpenFlags;
// Added to an open for reading: the open does not wait for a writer of a named pipe.
extern const int kOpenForReadingFlags;

// The size of the file open on `fd` when it is a regular file; -1 for anything else (a pipe, a
// device) or when that cannot be told.
std::int64_t RegularFileSize(int fd);

// False when something other than the folder's write permission keeps this process from
// replacing the existing file: a sticky folder protecting another user's file (POSIX), a file
// marked read-only or held open by another program (Windows).
bool FolderLetsReplace(const std::string& fileName);

// Gives the new file open on `fd` the permission bits of the file named `oldFileName`, and its
// owner and group as far as this process may set them. Nothing when there is no old file.
void TakeOverOwnerAndMode(int fd, const std::string& oldFileName);

long ProcessId();
// False only when no process of that id runs.
bool ProcessRuns(long processId);

// Removes the regular file `path` when it is one (a link or a folder is left alone).
void RemoveRegularFile(const std::string& path);

}  // namespace Platform
