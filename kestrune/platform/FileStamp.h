// What tells one version of a file from the next without reading it: its size, the time it
// was last written (to the nanosecond on POSIX systems, 100 ns on Windows) and which file
// stands at the path.
#pragma once

#include <cstdint>
#include <string>

namespace Platform {

struct FileStamp {
    bool exists = false;
    std::uint64_t size = 0;
    std::int64_t writtenNs = 0;
    std::uint64_t identity = 0;  // inode, or Windows' file index
    friend bool operator==(const FileStamp&, const FileStamp&) = default;
};

FileStamp StampOfFile(const std::string& path);

}  // namespace Platform
