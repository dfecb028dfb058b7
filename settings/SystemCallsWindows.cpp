// The tool's file system calls on Windows: the C runtime's, with 32-bit counts, binary opens,
// and a rename that replaces the old file as POSIX rename does.
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>

#include <algorithm>
#include <cerrno>
#include <climits>

#include "SystemCalls.h"

namespace {

int RealOpen(const char* path, int flags, mode_t mode) {
    // Windows knows only read-only or not.
    return ::_open(path, flags, (mode & 0200) != 0 ? _S_IREAD | _S_IWRITE : _S_IREAD);
}

ssize_t RealRead(int fd, void* buffer, size_t size) {
    return ::_read(fd, buffer, static_cast<unsigned>(std::min<size_t>(size, INT_MAX)));
}

ssize_t RealWrite(int fd, const void* buffer, size_t size) {
    return ::_write(fd, buffer, static_cast<unsigned>(std::min<size_t>(size, INT_MAX)));
}

int RealRename(const char* from, const char* to) {
    if (MoveFileExA(from, to, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) return 0;
    errno = GetLastError() == ERROR_ACCESS_DENIED ? EACCES : EIO;
    return -1;
}

const SystemCalls kRealSystemCalls{RealOpen, RealRead,   RealWrite, ::_commit,
                                   ::_close, RealRename, ::_unlink};

}  // namespace

SystemCalls& ActiveSystemCalls() {
    static SystemCalls calls = kRealSystemCalls;
    return calls;
}

const SystemCalls& RealSystemCalls() { return kRealSystemCalls; }

const int kOpenPrivate = _O_BINARY | _O_NOINHERIT;

bool ProtectedFromReplacing(const std::string&, const std::string& file, bool& result) {
    if (GetFileAttributesA(file.c_str()) == INVALID_FILE_ATTRIBUTES) return false;
    result = false;
    return true;
}
