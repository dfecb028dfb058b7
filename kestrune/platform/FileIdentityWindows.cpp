/*
 * Compares the volume serial number and file index of the open descriptor with those of a second
 * handle opened on the path. Whatever cannot be looked up counts as still in place, except a path
 * that is not found.
 */
#include <io.h>
#include <windows.h>

#include "platform/FileIdentity.h"

namespace Platform {

namespace {

// `info` is meaningful only when this returns true.
bool Identify(HANDLE handle, BY_HANDLE_FILE_INFORMATION& info) {
    return handle != INVALID_HANDLE_VALUE && ::GetFileInformationByHandle(handle, &info);
}

}  // namespace

bool StillAtPath(int fd, const std::string& path) {
    BY_HANDLE_FILE_INFORMATION opened{};
    if (!Identify(reinterpret_cast<HANDLE>(::_get_osfhandle(fd)), opened)) return true;
    if (opened.nNumberOfLinks == 0) return false;
    // Opened for its attributes only, sharing everything: no writer or deleter is disturbed.
    const HANDLE named = ::CreateFileA(path.c_str(), FILE_READ_ATTRIBUTES,
                                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                       nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    // A sharing or access error says nothing about which file is there, so only the two not-found
    // codes give false.
    if (named == INVALID_HANDLE_VALUE) {
        const DWORD error = ::GetLastError();
        return error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND;
    }
    BY_HANDLE_FILE_INFORMATION info{};
    const bool identified = Identify(named, info);
    ::CloseHandle(named);
    if (!identified) return true;
    return info.dwVolumeSerialNumber == opened.dwVolumeSerialNumber &&
           info.nFileIndexHigh == opened.nFileIndexHigh &&
           info.nFileIndexLow == opened.nFileIndexLow;
}

}  // namespace Platform
