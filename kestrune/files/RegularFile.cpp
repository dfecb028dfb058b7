#include "files/RegularFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/OpenFlags.h"

namespace {

PathKind KindOf(const struct stat& status) {
    if (S_ISREG(status.st_mode)) return PathKind::RegularFile;
    if (S_ISDIR(status.st_mode)) return PathKind::Folder;
    return PathKind::Other;
}

RegularFileOpen Refused(PathKind kind, int error) {
    RegularFileOpen refused;
    switch (kind) {
        case PathKind::Missing:
            refused.result = RegularFileOpen::Result::Missing;
            break;
        case PathKind::Folder:
            refused.result = RegularFileOpen::Result::Folder;
            error = EISDIR;
            break;
        case PathKind::Other:
            refused.result = RegularFileOpen::Result::NotRegular;
            break;
        case PathKind::RegularFile:
            refused.result = RegularFileOpen::Result::Failed;
            break;
    }
    refused.error = error;
    return refused;
}

RegularFileOpen Failed(int fd, int error) {
    ::close(fd);
    return Refused(PathKind::RegularFile, error);
}

}  // namespace

PathKind KindOfPath(const std::string& path) {
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0) return PathKind::Missing;
    return KindOf(status);
}

RegularFileOpen OpenRegularFile(const std::string& path, RegularFileAccess access) {
    // A device is not even opened where it can be told beforehand: opening some has effects of
    // its own (a serial line's modem signals, a tape's rewind).
    if (KindOfPath(path) == PathKind::Other) return Refused(PathKind::Other, 0);
    // Never O_TRUNC here: only what has proved a regular file is emptied.
    int flags = access == RegularFileAccess::Read ? O_RDONLY : O_WRONLY | O_CREAT;
    if (access == RegularFileAccess::Create) flags |= O_EXCL;
    const int fd =
        ::open(path.c_str(), flags | Platform::kOpenNoWait | Platform::kOpenPrivate, 0666);
    if (fd < 0) {
        const int error = errno;
        // A pipe without a reader fails with ENXIO, a folder opened for writing with EISDIR.
        return Refused(KindOfPath(path), error);
    }
    struct stat status {};
    if (::fstat(fd, &status) != 0) return Failed(fd, errno);
    if (KindOf(status) != PathKind::RegularFile) {
        ::close(fd);
        return Refused(KindOf(status), 0);
    }
    if (!Platform::EndNoWait(fd)) return Failed(fd, errno);
    if (access == RegularFileAccess::Replace && ::ftruncate(fd, 0) != 0) return Failed(fd, errno);
    RegularFileOpen opened;
    opened.result = RegularFileOpen::Result::Opened;
    opened.fd = fd;
    return opened;
}
