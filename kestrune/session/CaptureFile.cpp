#include "session/CaptureFile.h"

#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <utility>

#include "capture/CaptureNames.h"
#include "files/RegularFile.h"
#include "files/StillAtPath.h"

namespace {

constexpr char kNotRegular[] = "it is not a regular file";

class StdioCaptureStream final : public CaptureStream {
public:
    StdioCaptureStream(std::FILE* file, std::string path) : m_file(file), m_path(std::move(path)) {}
    ~StdioCaptureStream() override { Close(); }

    int Write(const char* data, std::size_t size) override {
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
        if (m_file == nullptr) {
            return 0;
        }
        errno = 0;
        const int result = std::fclose(m_file);
        m_file = nullptr;
        return result != 0 ? (errno != 0 ? errno : EIO) : 0;
    }

    bool StillThere() const override {
        return m_file == nullptr || StillAtPath(::fileno(m_file), m_path);
    }

private:
    std::FILE* m_file;
    std::string m_path;
};

CaptureOpener& Opener() {
    static CaptureOpener opener;
    return opener;
}

std::int64_t NowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// Opens `path` for writing without blocking, taking nothing but a regular file; -1 with
// `reason` set otherwise.
int OpenCaptureFile(const std::string& path, RegularFileAccess access, std::string& reason,
                    CaptureRefusal& refusal) {
    const RegularFileOpen opened = OpenRegularFile(path, access);
    refusal = CaptureRefusal::Failed;
    switch (opened.result) {
        case RegularFileOpen::Result::Opened:
            refusal = CaptureRefusal::None;
            return opened.fd;
        case RegularFileOpen::Result::NotRegular:
            refusal = CaptureRefusal::NotRegular;
            reason = kNotRegular;
            break;
        case RegularFileOpen::Result::Folder:
            refusal = CaptureRefusal::NotRegular;
            reason = std::strerror(opened.error);
            break;
        case RegularFileOpen::Result::Failed:
            if (access == RegularFileAccess::Create && opened.error == EEXIST) {
                refusal = CaptureRefusal::Exists;
            }
            reason = std::strerror(opened.error);
            break;
        case RegularFileOpen::Result::Missing:
            reason = std::strerror(opened.error);
            break;
    }
    return -1;
}

std::unique_ptr<CaptureStream> StreamOn(int fd, const std::string& path, std::string& reason) {
    std::FILE* file = ::fdopen(fd, "wb");
    if (file == nullptr) {
        reason = std::strerror(errno);
        ::close(fd);
        return nullptr;
    }
    // Every batch is flushed at once anyway: unbuffered, its bytes go in one write, not copied
    // into the stream's buffer and written in its pieces.
    std::setvbuf(file, nullptr, _IONBF, 0);
    return std::make_unique<StdioCaptureStream>(file, path);
}

std::unique_ptr<CaptureStream> OpenStream(const std::string& path, RegularFileAccess access,
                                          std::string& reason, CaptureRefusal& refusal) {
    const int fd = OpenCaptureFile(path, access, reason, refusal);
    if (fd < 0) {
        return nullptr;
    }
    return StreamOn(fd, path, reason);
}

}  // namespace

std::unique_ptr<CaptureStream> OpenCaptureStream(const std::string& path, std::string& reason) {
    CaptureRefusal refusal = CaptureRefusal::None;
    return OpenStream(path, RegularFileAccess::Replace, reason, refusal);
}

std::unique_ptr<CaptureStream> OpenCaptureStreamToAppend(const std::string& path,
                                                         CaptureFileEnd& end, std::string& reason) {
    CaptureRefusal refusal = CaptureRefusal::None;
    const int fd = OpenCaptureFile(path, RegularFileAccess::Write, reason, refusal);
    if (fd < 0) {
        return nullptr;
    }
    const off_t size = ::lseek(fd, 0, SEEK_END);
    if (size < 0) {
        reason = std::strerror(errno);
        ::close(fd);
        return nullptr;
    }
    // The descriptor is write-only; a file the user may write but not read counts as ending
    // with a line end.
    char last = '\n';
    if (size > 0) {
        const RegularFileOpen reader = OpenRegularFile(path, RegularFileAccess::Read);
        if (reader.result == RegularFileOpen::Result::Opened) {
            // A descriptor of its own: seeking it moves nothing of the writer's.
            if (::lseek(reader.fd, size - 1, SEEK_SET) != size - 1 ||
                ::read(reader.fd, &last, 1) != 1) {
                last = '\n';
            }
            ::close(reader.fd);
        }
    }
    end.size = static_cast<std::uint64_t>(size);
    end.midLine = size > 0 && last != '\n';
    return StreamOn(fd, path, reason);
}

void SetCaptureOpener(CaptureOpener opener) { Opener() = std::move(opener); }

CaptureFile::~CaptureFile() {
    if (m_stream != nullptr) {
        m_stream->Flush();
        m_stream->Close();
    }
}

bool CaptureFile::Start(const std::string& path, std::string& reason) {
    return Start(path, CaptureStart{}, reason);
}

bool CaptureFile::Start(const std::string& path, const CaptureStart& how, std::string& reason) {
    CaptureRefusal refusal = CaptureRefusal::None;
    return Start(path, how, reason, refusal);
}

bool CaptureFile::Start(const std::string& path, const CaptureStart& how, std::string& reason,
                        CaptureRefusal& refusal) {
    if (IsOn()) {
        Stop(reason);
    }
    refusal = CaptureRefusal::None;
    m_text = CaptureText(how.stampLines ? how.stampKind : LineStamps::None,
                         how.asReceived ? LineEnds::AsReceived : LineEnds::TextMode);
    m_size = 0;
    m_placeCheckDue = false;
    m_placeChecked = std::chrono::steady_clock::now();
    CaptureFileEnd end;
    if (Opener()) {
        m_stream = Opener()(path, reason);
    } else if (how.append) {
        m_stream = OpenCaptureStreamToAppend(path, end, reason);
    } else {
        m_stream = OpenStream(
            path, how.keepExisting ? RegularFileAccess::Create : RegularFileAccess::Replace, reason,
            refusal);
    }
    if (m_stream == nullptr) {
        if (refusal == CaptureRefusal::None) {
            refusal = CaptureRefusal::Failed;
        }
        return false;
    }
    m_size = end.size;
    if (how.append) {
        m_buffer = AppendSeparator(how.unitName, NowMs(), end.midLine,
                                   how.stampLines && how.stampKind == LineStamps::Utc);
        return WriteBuffer(reason);
    }
    return true;
}

bool CaptureFile::Stop(std::string& reason) {
    if (!IsOn()) {
        return true;
    }
    // What went into a file that is gone since the last look is lost: that is said, too.
    if (!CheckPlace(reason)) {
        return false;
    }
    int error = m_stream->Flush();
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

void CaptureFile::AddBlock(std::string_view bytes, std::int64_t arrivalMs) {
    m_text.Append(m_buffer, bytes, arrivalMs >= 0 || !m_text.StampsLines() ? arrivalMs : NowMs());
}

bool CaptureFile::WriteBuffer(std::string& reason) {
    int error = m_buffer.empty() ? 0 : m_stream->Write(m_buffer.data(), m_buffer.size());
    if (error == 0) {
        error = m_stream->Flush();
    }
    if (error == 0) {
        m_size += m_buffer.size();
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
    const auto now = std::chrono::steady_clock::now();
    if (m_placeCheckMs > 0 && now - m_placeChecked < std::chrono::milliseconds(m_placeCheckMs)) {
        m_placeCheckDue = true;
        return true;
    }
    return LookAtPlace(reason);
}

bool CaptureFile::LookAtPlace(std::string& reason) {
    m_placeCheckDue = false;
    m_placeChecked = std::chrono::steady_clock::now();
    // Written and flushed into a file nobody can find, the bytes would be lost at its close.
    if (!m_stream->StillThere()) {
        Fail(kFileGoneReason, reason);
        return false;
    }
    return true;
}

bool CaptureFile::CheckPlace(std::string& reason) {
    return !PlaceCheckDue() || LookAtPlace(reason);
}

void CaptureFile::Fail(int error, std::string& reason) { Fail(std::strerror(error), reason); }

void CaptureFile::Fail(const char* why, std::string& reason) {
    reason = why;
    m_stream->Close();
    m_stream.reset();
}
