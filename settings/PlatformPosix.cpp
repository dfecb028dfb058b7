#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "Platform.h"

namespace {

int RealOpen(const char* path, int flags, mode_t mode) { return ::open(path, flags, mode); }

const SystemCalls kCalls{RealOpen, ::read, ::write, ::fsync, ::close, ::rename, ::unlink};

std::string DirectoryOf(const std::string& fileName) {
    const std::size_t slash = fileName.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return fileName.substr(0, slash);
}

}  // namespace

namespace Platform {

const SystemCalls& Calls() { return kCalls; }

const int kOpenFlags = O_CLOEXEC;
const int kOpenForReadingFlags = O_NONBLOCK;

std::int64_t RegularFileSize(int fd) {
    struct stat status {};
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) return -1;
    return status.st_size;
}

bool FolderLetsReplace(const std::string& fileName) {
    // In a sticky folder only the owner of the file or of the folder (or root) may remove or
    // replace the file, although anyone may create files there.
    struct stat directoryStatus {};
    struct stat fileStatus {};
    if (::stat(DirectoryOf(fileName).c_str(), &directoryStatus) != 0) return false;
    if (::lstat(fileName.c_str(), &fileStatus) != 0) return false;
    const uid_t self = ::geteuid();
    return (directoryStatus.st_mode & S_ISVTX) == 0 || self == 0 || fileStatus.st_uid == self ||
           directoryStatus.st_uid == self;
}

void TakeOverOwnerAndMode(int fd, const std::string& oldFileName) {
    struct stat old {};
    if (::stat(oldFileName.c_str(), &old) != 0) return;
    // Owner first: a change of owner clears the set-id bits that the mode then restores. Who
    // may not give the file away may still give it the old group, being one of its members.
    if (::fchown(fd, old.st_uid, old.st_gid) != 0 &&
        ::fchown(fd, static_cast<uid_t>(-1), old.st_gid) != 0) {
        // The file stays ours, with our group.
    }
    if (::fchmod(fd, old.st_mode & 07777) != 0) {
        // The bits of a fresh file stay.
    }
}

long ProcessId() { return static_cast<long>(::getpid()); }

bool ProcessRuns(long processId) {
    return processId <= 0 || ::kill(static_cast<pid_t>(processId), 0) == 0 || errno != ESRCH;
}

void RemoveRegularFile(const std::string& path) {
    struct stat status {};
    if (::lstat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode)) ::unlink(path.c_str());
}

}  // namespace Platform
