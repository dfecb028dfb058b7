/*
 * Appends each unit's bytes to a file named after the unit and the local day. One descriptor per
 * unit stays open between blocks, and `Append` compares paths to see when the day's name has
 * changed.
 */
#include "term/SiteLog.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>

#include "capture/CaptureText.h"
#include "platform/FileNames.h"
#include "platform/OpenFlags.h"
#include "term/WriteAll.h"

SiteLog::~SiteLog() {
    for (auto& [name, file] : m_files) {
        if (file.fd >= 0) ::close(file.fd);
    }
}

std::string SiteLog::FileName(const std::string& unitName,
                              std::chrono::system_clock::time_point day) {
    std::string name;
    for (const char c : unitName) {
        // Unsigned, because as a signed char the byte 0xC3 would be -61 and count as a control
        // character.
        const auto byte = static_cast<unsigned char>(c);
        // Nothing in a unit's name may leave the folder or hide the file.
        name.push_back(Platform::FileNameRefuses(c) || byte < 0x20 || byte == 0x7F ? '_' : c);
    }
    // Put in front, not in place of the dot: ".pump" becomes "_.pump", and an empty name "_".
    if (name.empty() || name.front() == '.') name.insert(name.begin(), '_');
    const std::time_t seconds = std::chrono::system_clock::to_time_t(day);
    std::tm local{};
    ::localtime_r(&seconds, &local);
    char date[16];
    std::strftime(date, sizeof date, "%Y-%m-%d", &local);
    return name + "-" + date + ".log";
}

bool SiteLog::Append(const std::string& unitName, std::string_view bytes,
                     std::chrono::system_clock::time_point now, std::string& error) {
    const std::string path = m_folder + "/" + FileName(unitName, now);
    OpenFile& file = m_files[unitName];
    // Also true for a unit's first block, whose stored path is still empty.
    if (file.path != path) {
        if (file.fd >= 0) ::close(file.fd);
        file.path = path;
        file.fd =
            ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | Platform::kOpenPrivate, 0640);
    }
    if (file.fd < 0) {
        error = "cannot open the log " + path + ": " + std::strerror(errno);
        // Forgetting the path makes the next block try to open the file again.
        file.path.clear();
        return false;
    }
    m_converted.clear();
    AppendTextMode(m_converted, bytes);
    if (!WriteAll(file.fd, m_converted)) {
        error = "cannot write the log " + path + ": " + std::strerror(errno);
        return false;
    }
    return true;
}
