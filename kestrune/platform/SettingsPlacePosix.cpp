/*
 * Builds the paths from environment variables alone, without checking that anything exists there.
 * The XDG variable is tried first, then HOME, and an empty string is the result when neither
 * serves.
 */
#include <cstdlib>

#include "platform/SettingsPlace.h"

namespace Platform {

std::string SettingsFilePlace() {
    // As the toolkit places it: an XDG_CONFIG_HOME that is not absolute is ignored.
    const char* config = std::getenv("XDG_CONFIG_HOME");
    // With XDG_CONFIG_HOME "conf" and HOME "/home/me" the result is
    // /home/me/.config/kestrune/kestrune.conf.
    if (config != nullptr && config[0] == '/')
        return std::string(config) + "/kestrune/kestrune.conf";
    const char* home = std::getenv("HOME");
    if (home != nullptr && home[0] != '\0')
        return std::string(home) + "/.config/kestrune/kestrune.conf";
    return {};
}

std::string DataFolderPlace() {
    const char* data = std::getenv("XDG_DATA_HOME");
    if (data != nullptr && data[0] == '/') return std::string(data) + "/kestrune";
    const char* home = std::getenv("HOME");
    if (home != nullptr && home[0] != '\0') return std::string(home) + "/.local/share/kestrune";
    return {};
}

std::string HomeFolderPlace() {
    const char* home = std::getenv("HOME");
    return home != nullptr ? std::string(home) : std::string();
}

}  // namespace Platform
