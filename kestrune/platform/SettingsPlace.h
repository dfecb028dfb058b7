// Where the settings file both programs read lives, and where they keep files of their own:
// $XDG_CONFIG_HOME/kestrune/kestrune.conf
// (~/.config/... by default) on POSIX systems, %APPDATA%\Kestrune\kestrune.conf on Windows.
#pragma once

#include <string>

namespace Platform {

// Empty when the environment names no place.
std::string SettingsFilePlace();
// The folder for what the programs keep of their own (snapshots): $XDG_DATA_HOME/kestrune
// (~/.local/share/kestrune by default), %LOCALAPPDATA%\Kestrune on Windows; empty when the
// environment names no place.
std::string DataFolderPlace();
// The user's home folder, what a leading ~ in the settings file stands for: $HOME,
// %USERPROFILE% on Windows; empty when the environment names none.
std::string HomeFolderPlace();

}  // namespace Platform
