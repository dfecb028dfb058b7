#include "term/CaptureWriter.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

#include "files/StillAtPath.h"
#include "platform/OpenFlags.h"

bool WriteAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

CaptureWriter::~CaptureWriter() {
    if (m_fd >= 0) ::close(m_fd);
}

bool CaptureWriter::Open(const std::string& path, bool replace, std::string& error) {
    const int flags = O_WRONLY | O_CREAT | Platform::kOpenPrivate | (replace ? O_TRUNC : O_EXCL);
    m_fd = ::open(path.c_str(), flags, 0666);
    if (m_fd < 0) {
        error = errno == EEXIST ? "capture file " + path + " exists (--force replaces it)"
                                : "cannot open capture file " + path + ": " + std::strerror(errno);
        return false;
    }
    m_path = path;
    return true;
}

bool CaptureWriter::Write(std::string_view bytes, std::string& error) {
    m_converted.clear();
    // Written as soon as the block is read, so now is when it arrived.
    const auto now = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::system_clock::now().time_since_epoch());
    m_text.Append(m_converted, bytes, now.count());
    if (!WriteAll(m_fd, m_converted)) {
        error = std::string("cannot write the capture file: ") + std::strerror(errno);
        return false;
    }
    if (!StillAtPath(m_fd, m_path)) {
        error = std::string("cannot write the capture file: ") + kFileGoneReason;
        return false;
    }
    return true;
}

bool CaptureWriter::Close(std::string& error) {
    if (m_fd < 0) return true;
    const int fd = m_fd;
    m_fd = -1;
    if (::close(fd) != 0) {
        error = std::string("cannot close the capture file: ") + std::strerror(errno);
        return false;
    }
    return true;
}
