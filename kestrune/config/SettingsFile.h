// The user's settings file, kestrune.conf in the configuration folder ($XDG_CONFIG_HOME,
// else ~/.config), read alike by both programs. Lines `ids = VID:PID[,VID:PID...]` and
// `remote = [USER@]HOST[:PORT]`; blank lines and lines starting with # are skipped.
#pragma once

#include <string>
#include <vector>

#include "sites/SiteAddress.h"
#include "usb/UnitModels.h"

struct SettingsFile {
    std::vector<UnitModel> unitModels;  // the last ids= line's
    std::vector<SiteAddress> sites;     // every remote= line, in order
};

// Empty when neither XDG_CONFIG_HOME nor HOME says where the configuration folder is.
std::string SettingsFilePath();

// True when the file is missing (nothing is set) or reads well; false with `error` naming the
// file and, for a line that does not read, its number.
bool ReadSettingsFile(const std::string& path, SettingsFile& settings, std::string& error);
