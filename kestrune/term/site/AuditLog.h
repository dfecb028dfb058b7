// The site service's work record: every line written to a unit (or refused), and every attach,
// detach and take-over, with the time, the Unix user, the unit and the site, appended to
// DIR/audit-YYYY-MM-DD.jsonl (local date, mode 0640), one JSON object per line. A line typed
// after a password prompt is recorded as ********. Nothing of it goes to the system log.
#pragma once

#include <chrono>
#include <string>
#include <string_view>

class AuditLog {
public:
    struct Entry {
        std::string_view event;  // "line", "refused", "attach", "detach", "take-over"
        std::string_view user;
        std::string_view unit;
        std::string_view line;    // "line", "refused": the line without its CR
        bool masked = false;      // the line is recorded as ********
        std::string_view detail;  // "take-over": from whom; "detach": why
    };

    AuditLog(std::string folder, std::string site);
    ~AuditLog();
    AuditLog(const AuditLog&) = delete;
    AuditLog& operator=(const AuditLog&) = delete;

    // False with `error` when the day's file cannot be opened or written.
    bool Record(const Entry& entry, std::chrono::system_clock::time_point now, std::string& error);

    static std::string FileName(std::chrono::system_clock::time_point day);
    static constexpr std::string_view kMask = "********";

private:
    const std::string m_folder;
    const std::string m_site;
    std::string m_path;
    int m_fd = -1;
};
