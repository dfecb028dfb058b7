/*
 * Builds the paths from the user's profile variables, without touching the disk. Settings go under
 * APPDATA and the programs' own data under LOCALAPPDATA; an unset or empty variable gives an empty
 * string, with no second place tried.
 */
#include <cstdlib>

#include "platform/SettingsPlace.h"

namespace Platform {

std::string SettingsFilePlace() {
    const char* appData = std::getenv("APPDATA");
    if (appData != nullptr && appData[0] != '\0')
        return std::string(appData) + "\\Kestrune\\kestrune.conf";
    return {};
}

std::string DataFolderPlace() {
    const char* localAppData = std::getenv("LOCALAPPDATA");
    if (localAppData != nullptr && localAppData[0] != '\0')
        return std::string(localAppData) + "\\Kestrune";
    return {};
}

std::string HomeFolderPlace() {
    const char* profile = std::getenv("USERPROFILE");
    return profile != nullptr ? std::string(profile) : std::string();
}

}  // namespace Platform
