#include "term/site/AuditLog.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <nlohmann/json.hpp>

#include "platform/OpenFlags.h"
#include "term/WriteAll.h"

namespace {

std::string TimeText(std::chrono::system_clock::time_point now) {
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    const auto millis =
        std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()) % 1000;
    std::tm local{};
    ::localtime_r(&seconds, &local);
    char text[40];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &local);
    char zone[8];
    std::strftime(zone, sizeof zone, "%z", &local);
    char full[64];
    std::snprintf(full, sizeof full, "%s.%03d%s", text, static_cast<int>(millis.count()), zone);
    return full;
}

}  // namespace

AuditLog::AuditLog(std::string folder, std::string site)
    : m_folder(std::move(folder)), m_site(std::move(site)) {}

AuditLog::~AuditLog() {
    if (m_fd >= 0) ::close(m_fd);
}

std::string AuditLog::FileName(std::chrono::system_clock::time_point day) {
    const std::time_t seconds = std::chrono::system_clock::to_time_t(day);
    std::tm local{};
    ::localtime_r(&seconds, &local);
    char date[16];
    std::strftime(date, sizeof date, "%Y-%m-%d", &local);
    return std::string("audit-") + date + ".jsonl";
}

bool AuditLog::Record(const Entry& entry, std::chrono::system_clock::time_point now,
                      std::string& error) {
    const std::string path = m_folder + "/" + FileName(now);
    if (path != m_path) {
        if (m_fd >= 0) ::close(m_fd);
        m_path = path;
        m_fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | Platform::kOpenPrivate, 0640);
        // The mode holds whatever the umask: the record is for the site's staff only.
        if (m_fd >= 0) ::fchmod(m_fd, 0640);
    }
    if (m_fd < 0) {
        error = "cannot open the work record " + path + ": " + std::strerror(errno);
        m_path.clear();
        return false;
    }
    nlohmann::ordered_json record;
    record["time"] = TimeText(now);
    record["site"] = m_site;
    record["user"] = std::string(entry.user);
    record["unit"] = std::string(entry.unit);
    record["event"] = std::string(entry.event);
    if (entry.event == "line" || entry.event == "refused") {
        record["line"] = entry.masked ? std::string(kMask) : std::string(entry.line);
    }
    if (!entry.detail.empty()) record["detail"] = std::string(entry.detail);
    // A unit's bytes need not be UTF-8: what is not comes out as U+FFFD, never as an exception.
    std::string text = record.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    text.push_back('\n');
    if (!WriteAll(m_fd, text)) {
        error = "cannot write the work record " + path + ": " + std::strerror(errno);
        return false;
    }
    return true;
}
