#include "runs/SnapshotStore.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <system_error>

#include "capture/CaptureNames.h"
#include "platform/OpenFlags.h"

namespace {

constexpr std::string_view kSuffix = ".txt";

// "YYYY-MM-DD_HH-MM-SS" and an optional "_N".
bool IsSnapshotName(std::string_view name) {
    if (!name.ends_with(kSuffix)) return false;
    name.remove_suffix(kSuffix.size());
    static constexpr std::string_view kShape = "0000-00-00_00-00-00";
    if (name.size() < kShape.size()) return false;
    for (std::size_t i = 0; i < kShape.size(); ++i) {
        const bool digit = name[i] >= '0' && name[i] <= '9';
        if (kShape[i] == '0' ? !digit : name[i] != kShape[i]) return false;
    }
    std::string_view rest = name.substr(kShape.size());
    if (rest.empty()) return true;
    if (rest.size() < 2 || rest[0] != '_') return false;
    return rest.substr(1).find_first_not_of("0123456789") == std::string_view::npos;
}

// Orders "..._2" after "..." and "..._10" after "..._9" within one second.
bool Newer(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) {
        const std::string_view shortA = a.substr(0, 19);
        const std::string_view shortB = b.substr(0, 19);
        if (shortA != shortB) return shortA > shortB;
        return a.size() > b.size();
    }
    return a > b;
}

std::string Stamp(std::int64_t msSinceEpoch) {
    const std::time_t seconds = static_cast<std::time_t>(msSinceEpoch / 1000);
    std::tm local{};
    localtime_r(&seconds, &local);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d_%H-%M-%S", &local);
    return text;
}

}  // namespace

std::string SnapshotFolder(const std::string& dir, std::string_view unitName) {
    std::string safe = FileNameOfUnit(unitName);
    if (safe == "." || safe == "..") safe = "unit";
    return (std::filesystem::path(dir) / safe).string();
}

bool ListSnapshots(const std::string& folder, std::vector<std::string>& paths,
                   std::string& reason) {
    paths.clear();
    std::error_code error;
    std::filesystem::directory_iterator entries(folder, error);
    if (error) {
        if (error == std::errc::no_such_file_or_directory) return true;
        reason = error.message();
        return false;
    }
    std::vector<std::string> names;
    for (const std::filesystem::directory_entry& entry : entries) {
        std::string name = entry.path().filename().string();
        if (IsSnapshotName(name) && entry.is_regular_file(error)) names.push_back(std::move(name));
    }
    std::sort(names.begin(), names.end(),
              [](const std::string& a, const std::string& b) { return Newer(b, a); });
    for (const std::string& name : names) {
        paths.push_back((std::filesystem::path(folder) / name).string());
    }
    return true;
}

bool LatestSnapshot(const std::string& folder, std::optional<std::string>& path,
                    std::string& reason) {
    path.reset();
    std::vector<std::string> paths;
    if (!ListSnapshots(folder, paths, reason)) return false;
    if (!paths.empty()) path = paths.back();
    return true;
}

bool SaveSnapshot(const std::string& folder, std::string_view bytes, std::int64_t msSinceEpoch,
                  std::string& path, std::string& reason) {
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (error) {
        reason = error.message();
        return false;
    }
    const std::string stamp = Stamp(msSinceEpoch);
    int fd = -1;
    for (int n = 1; fd < 0 && n < 1000; ++n) {
        const std::string name =
            stamp + (n == 1 ? "" : "_" + std::to_string(n)) + std::string(kSuffix);
        path = (std::filesystem::path(folder) / name).string();
        fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | Platform::kOpenPrivate, 0644);
        if (fd < 0 && errno != EEXIST) {
            reason = std::strerror(errno);
            return false;
        }
    }
    if (fd < 0) {
        reason = "too many snapshots in one second";
        return false;
    }
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t wrote = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (wrote < 0 && errno == EINTR) continue;
        if (wrote <= 0) {
            reason = std::strerror(errno);
            ::close(fd);
            ::unlink(path.c_str());
            return false;
        }
        done += static_cast<std::size_t>(wrote);
    }
    if (::close(fd) != 0) {
        reason = std::strerror(errno);
        ::unlink(path.c_str());
        return false;
    }
    return true;
}
