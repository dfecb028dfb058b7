#include <sys/stat.h>

#include "platform/FileStamp.h"

namespace Platform {

FileStamp StampOfFile(const std::string& path) {
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0) return {};
    FileStamp stamp;
    stamp.exists = true;
    stamp.size = static_cast<std::uint64_t>(status.st_size);
    stamp.writtenNs =
        static_cast<std::int64_t>(status.st_mtim.tv_sec) * 1'000'000'000 + status.st_mtim.tv_nsec;
    // An editor that saves by renaming a new file into place changes the inode, maybe nothing
    // else within the clock's step.
    stamp.identity = static_cast<std::uint64_t>(status.st_ino) ^
                     (static_cast<std::uint64_t>(status.st_dev) << 32);
    return stamp;
}

}  // namespace Platform
