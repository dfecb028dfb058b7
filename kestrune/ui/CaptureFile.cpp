#include "ui/CaptureFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "capture/CaptureText.h"

namespace {

constexpr char kNotRegular[] = "it is not a regular file";

class StdioCaptureStream final : public CaptureStream {
public:
    explicit StdioCaptureStream(std::FILE* file) : m_file(file) {}
    ~StdioCaptureStream() override { Close(); }

    int Write(const char* data, std::size_t size) override {
        // A short fwrite need not set errno, so it is cleared first and EIO is returned when it
        // stays 0. Otherwise a failure could come back as 0, which means success here.
        errno = 0;
        if (std::fwrite(data, 1, size, m_file) != size) {
            return errno != 0 ? errno : EIO;
        }
        return 0;
    }

    int Flush() override {
        errno = 0;
        if (std::fflush(m_file) != 0) {
            return errno != 0 ? errno : EIO;
        }
        return 0;
    }

    int Close() override {
        // A second call finds m_file null and returns 0, so the destructor can follow an explicit
        // Close. The pointer is cleared even when fclose fails, because the stream is gone either
        // way.
        if (m_file == nullptr) {
            return 0;
        }
        errno = 0;
        const int result = std::fclose(m_file);
        m_file = nullptr;
        return result != 0 ? (errno != 0 ? errno : EIO) : 0;
    }

private:
    std::FILE* m_file;
};

// Holds the replaceable opener, constructed on first use. While it is empty, Start chooses between
// the two regular-file openers itself.
CaptureOpener& Opener() {
    static CaptureOpener opener;
    return opener;
}

}  // namespace

std::unique_ptr<CaptureStream> OpenCaptureStream(const std::string& path, std::string& reason) {
    // Non-blocking, so that a named pipe without a reader (or a device) cannot hold the window;
    // not truncating, so that nothing but a regular file is ever emptied.
    const int fd =
        ::open(path.c_str(), O_WRONLY | O_CREAT | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666);
    if (fd < 0) {
        const int error = errno;
        // A pipe without a reader fails with ENXIO here; name what the user can act on.
        struct stat existing {};
        const bool special = ::stat(path.c_str(), &existing) == 0 && !S_ISREG(existing.st_mode) &&
                             !S_ISDIR(existing.st_mode);
        reason = special ? kNotRegular : std::strerror(error);
        return nullptr;
    }
    struct stat status {};
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        ::close(fd);
        reason = kNotRegular;
        return nullptr;
    }
    const int flags = ::fcntl(fd, F_GETFL);
    if (::ftruncate(fd, 0) != 0 || flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        reason = std::strerror(errno);
        ::close(fd);
        return nullptr;
    }
    std::FILE* file = ::fdopen(fd, "wb");
    if (file == nullptr) {
        reason = std::strerror(errno);
        ::close(fd);
        return nullptr;
    }
    return std::make_unique<StdioCaptureStream>(file);
}

void SetCaptureOpener(CaptureOpener opener) { Opener() = std::move(opener); }

CaptureFile::~CaptureFile() {
    // Null after Stop or Fail, so only a capture still running is closed here.
    if (m_stream != nullptr) {
        m_stream->Flush();
        m_stream->Close();
    }
}

bool CaptureFile::Start(const std::string& path, std::string& reason) {
    if (IsOn()) {
        Stop(reason);
    }
    m_stream = Opener() ? Opener()(path, reason) : OpenCaptureStream(path, reason);
    return m_stream != nullptr;
}

bool CaptureFile::Stop(std::string& reason) {
    if (!IsOn()) {
        return true;
    }
    int error = m_stream->Flush();
    // Runs even when the flush failed, so the file is released either way; the first error is the
    // one reported.
    const int closeError = m_stream->Close();
    m_stream.reset();
    if (error == 0) {
        error = closeError;
    }
    if (error != 0) {
        reason = std::strerror(error);
        return false;
    }
    return true;
}

void CaptureFile::AddBlock(std::string_view bytes) { AppendTextMode(m_buffer, bytes); }

bool CaptureFile::WriteBuffer(std::string& reason) {
    int error = m_buffer.empty() ? 0 : m_stream->Write(m_buffer.data(), m_buffer.size());
    if (error == 0) {
        error = m_stream->Flush();
    }
    // An unusually large batch leaves no large buffer behind.
    constexpr std::size_t kKeptCapacity = 1 << 20;
    if (m_buffer.capacity() > kKeptCapacity) {
        std::string().swap(m_buffer);
    }
    if (error != 0) {
        Fail(error, reason);
        return false;
    }
    return true;
}

void CaptureFile::Fail(int error, std::string& reason) {
    reason = std::strerror(error);
    m_stream->Close();
    m_stream.reset();
}
