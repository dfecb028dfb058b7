// Where the settings file both programs read lives: $XDG_CONFIG_HOME/kestrune/kestrune.conf
// (~/.config/... by default) on POSIX systems, %APPDATA%\Kestrune\kestrune.conf on Windows.
#pragma once

#include <string>

namespace Platform {

// Empty when the environment names no place.
std::string SettingsFilePlace();

}  // namespace Platform
