#include "pacing/CommandFile.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "files/RegularFile.h"
#include "pacing/SplitLines.h"

bool ReadCommandFile(const std::string& path, std::vector<std::string>& lines,
                     std::string& reason) {
    // Read from the descriptor the check was made on: a pipe put in the file's place in between
    // cannot hold the caller up.
    const RegularFileOpen opened = OpenRegularFile(path, RegularFileAccess::Read);
    switch (opened.result) {
        case RegularFileOpen::Result::Opened:
            break;
        case RegularFileOpen::Result::Folder:
        case RegularFileOpen::Result::NotRegular:
            reason = "it is not a regular file";
            return false;
        case RegularFileOpen::Result::Missing:
        case RegularFileOpen::Result::Failed:
            reason = std::strerror(opened.error);
            return false;
    }
    // One byte more than the limit tells a file that is too large, also one that grows.
    std::string bytes(kCommandFileLimit + 1, '\0');
    std::size_t held = 0;
    bool failed = false;
    while (held < bytes.size()) {
        const ssize_t got = ::read(opened.fd, bytes.data() + held, bytes.size() - held);
        if (got < 0 && errno == EINTR) continue;
        failed = got < 0;
        if (got <= 0) break;
        held += static_cast<std::size_t>(got);
    }
    ::close(opened.fd);
    if (failed) {
        reason = "it cannot be read";
        return false;
    }
    bytes.resize(held);
    if (bytes.size() > kCommandFileLimit) {
        reason = "it is larger than 1 MB";
        return false;
    }
    if (bytes.find('\0') != std::string::npos) {
        reason = "it holds a zero byte, so it is not a text file";
        return false;
    }
    lines = SplitLines(bytes);
    if (lines.empty()) {
        reason = "it is empty";
        return false;
    }
    return true;
}
