// Windows: the C runtime's descriptors in binary mode, file names in UTF-8 turned into the
// system's UTF-16, and the replacing rename the C runtime lacks.
#include <fcntl.h>
#include <io.h>
#include <share.h>
#include <sys/stat.h>
#include <windows.h>

#include <cerrno>
#include <climits>
#include <string>

#include "Platform.h"

namespace {

std::wstring Wide(const char* utf8) {
    const int length = ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8, -1, nullptr, 0);
    if (length <= 0) return std::wstring();
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8, -1, wide.data(), length);
    wide.resize(static_cast<std::size_t>(length) - 1);
    return wide;
}

// The errno value nearest to what the system said.
int ErrorNumber(DWORD error) {
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) return ENOENT;
    if (error == ERROR_DISK_FULL || error == ERROR_HANDLE_DISK_FULL) return ENOSPC;
    if (error == ERROR_NOT_SAME_DEVICE) return EXDEV;
    return EACCES;
}

int Open(const char* path, int flags, mode_t mode) {
    const std::wstring name = Wide(path);
    if (name.empty()) {
        errno = ENOENT;
        return -1;
    }
    // Without the write bit the C runtime would make the new file read-only.
    const int permission = (mode & 0200) != 0 ? (_S_IREAD | _S_IWRITE) : _S_IREAD;
    int fd = -1;
    const errno_t error = ::_wsopen_s(&fd, name.c_str(), flags, _SH_DENYNO, permission);
    if (error != 0) {
        errno = error;
        return -1;
    }
    return fd;
}

// The C runtime counts in unsigned int; a larger request simply takes more calls.
unsigned int Chunk(size_t size) { return size > INT_MAX ? INT_MAX : static_cast<unsigned>(size); }

ssize_t Read(int fd, void* buffer, size_t size) { return ::_read(fd, buffer, Chunk(size)); }

ssize_t Write(int fd, const void* buffer, size_t size) { return ::_write(fd, buffer, Chunk(size)); }

int Commit(int fd) { return ::_commit(fd); }

int Close(int fd) { return ::_close(fd); }

// The C runtime's rename refuses an existing target. This one replaces it in one step and
// returns only once the move is on the disk.
int Replace(const char* from, const char* to) {
    if (::MoveFileExW(Wide(from).c_str(), Wide(to).c_str(),
                      MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        return 0;
    }
    errno = ErrorNumber(::GetLastError());
    return -1;
}

int Unlink(const char* path) { return ::_wunlink(Wide(path).c_str()); }

const SystemCalls kCalls{Open, Read, Write, Commit, Close, Replace, Unlink};

}  // namespace

namespace Platform {

const SystemCalls& Calls() { return kCalls; }

const int kOpenFlags = O_BINARY | O_NOINHERIT;
const int kOpenForReadingFlags = 0;

std::int64_t RegularFileSize(int fd) {
    // The C runtime hands out its handle as an integer.
    const HANDLE handle =
        reinterpret_cast<HANDLE>(::_get_osfhandle(fd));  // NOLINT(performance-no-int-to-ptr)
    if (handle == INVALID_HANDLE_VALUE || ::GetFileType(handle) != FILE_TYPE_DISK) return -1;
    struct _stat64 status {};
    if (::_fstat64(fd, &status) != 0 || (status.st_mode & _S_IFMT) != _S_IFREG) return -1;
    return status.st_size;
}

bool FolderLetsReplace(const std::string& fileName) {
    // A read-only file cannot be deleted or replaced, nor can one that another program holds
    // open without letting others delete it.
    const std::wstring name = Wide(fileName.c_str());
    const DWORD attributes = ::GetFileAttributesW(name.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_READONLY) != 0) {
        return false;
    }
    const HANDLE file =
        ::CreateFileW(name.c_str(), DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                      nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    ::CloseHandle(file);
    return true;
}

// The new file takes the folder's access rights, as the old one did when it was made.
void TakeOverOwnerAndMode(int, const std::string&) {}

long ProcessId() { return static_cast<long>(::GetCurrentProcessId()); }

bool ProcessRuns(long processId) {
    if (processId <= 0) return true;
    const HANDLE process =
        ::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, static_cast<DWORD>(processId));
    if (process == nullptr) return ::GetLastError() != ERROR_INVALID_PARAMETER;
    DWORD exitCode = 0;
    const bool runs = !::GetExitCodeProcess(process, &exitCode) || exitCode == STILL_ACTIVE;
    ::CloseHandle(process);
    return runs;
}

void RemoveRegularFile(const std::string& path) {
    const std::wstring name = Wide(path.c_str());
    const DWORD attributes = ::GetFileAttributesW(name.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES ||
        (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) != 0) {
        return;
    }
    ::DeleteFileW(name.c_str());
}

}  // namespace Platform
