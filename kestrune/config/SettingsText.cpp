/*
 * Loads a small regular file into a string: open, check the size, read, cut to what came.
 * OpenRegularFile's outcome decides between Missing, which sets no error, and Failed, which does;
 * failures after the open are Failed too. `text` counts on Read alone, as a read that fails midway
 * leaves it partly filled.
 */
#include "config/SettingsText.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "files/RegularFile.h"

namespace {

constexpr off_t kMaxFileSize = off_t{64} * 1024;  // a settings file of a few lines

struct ClosedAtEnd {
    int fd;
    ~ClosedAtEnd() { close(fd); }
};

}  // namespace

SettingsTextRead ReadSettingsText(const std::string& path, std::string& text, std::string& error) {
    const RegularFileOpen opened = OpenRegularFile(path, RegularFileAccess::Read);
    switch (opened.result) {
        case RegularFileOpen::Result::Opened:
            break;
        case RegularFileOpen::Result::Missing:
            // A file this user cannot even see (its folder closed to them) is no file of theirs.
            return SettingsTextRead::Missing;
        case RegularFileOpen::Result::Folder:
        case RegularFileOpen::Result::NotRegular:
            error = path + ": not a regular file";
            return SettingsTextRead::Failed;
        case RegularFileOpen::Result::Failed:
            error = path + ": " + std::strerror(opened.error);
            return SettingsTextRead::Failed;
    }
    const int fd = opened.fd;
    // Closes the descriptor on each return from here on, so the error paths below need no close of
    // their own.
    const ClosedAtEnd closer{fd};
    struct stat status {};
    if (fstat(fd, &status) != 0) {
        error = path + ": " + std::strerror(errno);
        return SettingsTextRead::Failed;
    }
    if (status.st_size > kMaxFileSize) {
        error = path + ": too large for a settings file";
        return SettingsTextRead::Failed;
    }
    // The size from fstat bounds the read: bytes added later are left out, and a file that shrank
    // ends at got == 0 and is cut to `held`.
    text.assign(static_cast<std::size_t>(status.st_size), '\0');
    std::size_t held = 0;
    while (held < text.size()) {
        const ssize_t got = read(fd, text.data() + held, text.size() - held);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            error = path + ": " + std::strerror(errno);
            return SettingsTextRead::Failed;
        }
        if (got == 0) break;
        held += static_cast<std::size_t>(got);
    }
    text.resize(held);
    return SettingsTextRead::Read;
}
