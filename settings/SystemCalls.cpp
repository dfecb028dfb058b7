#include "SystemCalls.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

namespace {

int RealOpen(const char* path, int flags, mode_t mode) { return ::open(path, flags, mode); }

const SystemCalls kRealSystemCalls{RealOpen, ::read, ::write, ::fsync, ::close, ::rename, ::unlink};

}  // namespace

SystemCalls& ActiveSystemCalls() {
    static SystemCalls calls = kRealSystemCalls;
    return calls;
}

const SystemCalls& RealSystemCalls() { return kRealSystemCalls; }

const int kOpenPrivate = O_CLOEXEC;

bool ProtectedFromReplacing(const std::string& directory, const std::string& file, bool& result) {
    struct stat directoryStatus {};
    struct stat fileStatus {};
    if (::stat(directory.c_str(), &directoryStatus) != 0) return false;
    if (::lstat(file.c_str(), &fileStatus) != 0) return false;
    const uid_t self = geteuid();
    result = (directoryStatus.st_mode & S_ISVTX) != 0 && self != 0 && fileStatus.st_uid != self &&
             directoryStatus.st_uid != self;
    return true;
}
