/*
 * Compares the open file's device and inode with what stat finds at the path; a failed stat means
 * false only when the path does not exist.
 */
#include <sys/stat.h>

#include <cerrno>

#include "platform/FileIdentity.h"

namespace Platform {

bool StillAtPath(int fd, const std::string& path) {
    struct stat opened {};
    if (::fstat(fd, &opened) != 0) {
        return true;
    }
    if (opened.st_nlink == 0) {
        return false;
    }
    struct stat named {};
    if (::stat(path.c_str(), &named) != 0) {
        return errno != ENOENT && errno != ENOTDIR;
    }
    return named.st_dev == opened.st_dev && named.st_ino == opened.st_ino;
}

}  // namespace Platform
