/*
 * Builds a file's stamp from one query on a short-lived handle, joining the 32-bit halves Windows
 * reports into 64-bit values.
 */
#include <windows.h>

#include "platform/FileStamp.h"

namespace Platform {

FileStamp StampOfFile(const std::string& path) {
    // Opened for its attributes only, sharing everything: an editor saving it is not disturbed.
    const HANDLE file = ::CreateFileA(path.c_str(), FILE_READ_ATTRIBUTES,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    // A file that cannot be opened gets the same default stamp as a missing one, with `exists`
    // false, so two such stamps compare equal.
    if (file == INVALID_HANDLE_VALUE) return {};
    BY_HANDLE_FILE_INFORMATION info{};
    const bool read = ::GetFileInformationByHandle(file, &info) != 0;
    ::CloseHandle(file);
    if (!read) return {};
    FileStamp stamp;
    stamp.exists = true;
    // Widened before the shift, or the high half would be lost: high 1 and low 0 make 4294967296
    // bytes.
    stamp.size = (static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
    const std::uint64_t written =
        (static_cast<std::uint64_t>(info.ftLastWriteTime.dwHighDateTime) << 32) |
        info.ftLastWriteTime.dwLowDateTime;
    stamp.writtenNs = static_cast<std::int64_t>(written) * 100;
    stamp.identity = (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
    return stamp;
}

}  // namespace Platform
