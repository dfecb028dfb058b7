// Whether a file that is being written can still be found where it was opened. A file deleted
// while open takes every byte written to it, and the bytes are lost when it is closed; so is a
// file whose folder was removed or moved. No toolkit.
#pragma once

#include <string>

// Why writing stopped when the file could no longer be found at its path.
inline constexpr char kFileGoneReason[] = "the file was deleted or moved away";

// False once the file open on `fd` has no name left, or `path` no longer names it (gone, or
// another file in its place). True when that cannot be told (no permission to look).
// Two system calls, cheap enough for each batch that is written.
bool StillAtPath(int fd, const std::string& path);
