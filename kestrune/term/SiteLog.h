// The site log of --log-all: every unit's received bytes appended to a file of its own per day,
// DIR/NAME-YYYY-MM-DD.log (the unit's name with '/', control characters and a leading '.'
// replaced by '_'; the local date), each LF stored as CR LF as capture does, written out after
// each block. A new day starts a new file at the next block.
#pragma once

#include <chrono>
#include <map>
#include <string>
#include <string_view>

class SiteLog {
public:
    explicit SiteLog(std::string folder) : m_folder(std::move(folder)) {}
    ~SiteLog();
    SiteLog(const SiteLog&) = delete;
    SiteLog& operator=(const SiteLog&) = delete;

    // False with `error` when the day's file cannot be opened or written.
    bool Append(const std::string& unitName, std::string_view bytes,
                std::chrono::system_clock::time_point now, std::string& error);

    static std::string FileName(const std::string& unitName,
                                std::chrono::system_clock::time_point day);

private:
    struct OpenFile {
        std::string path;
        int fd = -1;
    };

    const std::string m_folder;
    std::map<std::string, OpenFile> m_files;  // by unit name
    std::string m_converted;                  // reused between blocks
};
