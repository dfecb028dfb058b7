#include "term/CaptureWriter.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

#include "files/RegularFile.h"
#include "files/StillAtPath.h"
#include "platform/OpenFlags.h"
#include "term/WriteAll.h"

CaptureWriter::~CaptureWriter() {
    if (m_fd >= 0) ::close(m_fd);
}

bool CaptureWriter::Open(const std::string& path, bool replace, std::string& error) {
    if (!replace) {
        // O_EXCL makes a new file or opens nothing, so a pipe or a device already there cannot
        // hold the open up.
        m_fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | Platform::kOpenPrivate, 0666);
        if (m_fd >= 0) {
            m_path = path;
            return true;
        }
        const int openError = errno;
        if (openError != EEXIST) {
            error = "cannot open capture file " + path + ": " + std::strerror(openError);
        } else if (KindOfPath(path) == PathKind::RegularFile) {
            error = "capture file " + path + " exists (--force replaces it)";
        } else {
            error = "capture file " + path + " is not a regular file";
        }
        return false;
    }
    // Emptied only once it has proved a regular file; a pipe without a reader would block.
    const RegularFileOpen opened = OpenRegularFile(path, RegularFileAccess::Replace);
    switch (opened.result) {
        case RegularFileOpen::Result::Opened:
            m_fd = opened.fd;
            m_path = path;
            return true;
        case RegularFileOpen::Result::Folder:
        case RegularFileOpen::Result::NotRegular:
            error = "capture file " + path + " is not a regular file";
            return false;
        case RegularFileOpen::Result::Missing:
        case RegularFileOpen::Result::Failed:
            break;
    }
    error = "cannot open capture file " + path + ": " + std::strerror(opened.error);
    return false;
}

bool CaptureWriter::Write(std::string_view bytes, std::string& error) {
    // Written as soon as the block is read, so now is when it arrived.
    const auto now = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::system_clock::now().time_since_epoch());
    return Write(bytes, now.count(), error);
}

bool CaptureWriter::Write(std::string_view bytes, std::int64_t arrivalMs, std::string& error) {
    m_converted.clear();
    m_text.Append(m_converted, bytes, arrivalMs);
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
    // Forgotten before closing, so the destructor cannot close the same number again, even after a
    // failure.
    m_fd = -1;
    if (::close(fd) != 0) {
        error = std::string("cannot close the capture file: ") + std::strerror(errno);
        return false;
    }
    return true;
}
