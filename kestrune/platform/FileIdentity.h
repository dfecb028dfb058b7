// Whether a file open on a descriptor is still the one its path names: by device and inode on
// POSIX systems, by volume and file index on Windows (whose stat gives neither).
#pragma once

#include <string>

namespace Platform {

// False once the open file has no name left, or `path` no longer names it (gone, or another
// file in its place). True when that cannot be told (no permission to look).
bool StillAtPath(int fd, const std::string& path);

}  // namespace Platform
