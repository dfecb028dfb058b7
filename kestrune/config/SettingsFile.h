// The user's settings file, kestrune.conf in the configuration folder ($XDG_CONFIG_HOME,
// else ~/.config), read alike by both programs. Lines `ids = VID:PID[,VID:PID...]` and
// `remote = [USER@]HOST[:PORT]`, `serial = PATH SPEED FORMAT [NAME]`, `snapshot-folder = DIR`
// (where snapshots are kept), `snapshot-command = LINE` (what a snapshot sends; with
// `snapshot-command VID:PID = LINE` for one unit model) and
// `snapshot-ignore = REGEX` (lines a snapshot's diff leaves out); blank lines and lines
// starting with # are skipped, and so is every other key: the per-unit settings' reader
// (UnitSettingsFile) reads or names those.
#pragma once

#include <string>
#include <vector>

#include "serial/SerialPortSetting.h"
#include "sites/SiteAddress.h"
#include "usb/UnitModels.h"

// What a snapshot sends to units of one model.
struct ModelCommand {
    UnitModel model;
    std::string command;
};

struct SettingsFile {
    std::vector<UnitModel> unitModels;                // the last ids= line's
    std::vector<SiteAddress> sites;                   // every remote= line, in order
    std::vector<SerialPortSetting> serialPorts;       // every serial= line, in order
    std::string snapshotCommand;                      // the last snapshot-command= line's
    std::string snapshotFolder;                       // the last snapshot-folder= line's
    std::vector<ModelCommand> snapshotModelCommands;  // every snapshot-command VID:PID= line
    std::vector<std::string> snapshotIgnore;          // every snapshot-ignore= line, in order
};

// Empty when neither XDG_CONFIG_HOME nor HOME says where the configuration folder is.
std::string SettingsFilePath();
// Where snapshots are kept without a snapshot-folder= line; empty when no place is known.
std::string DefaultSnapshotFolder();

// The parts of the file a caller takes; lines of the other parts are not looked at, so that a
// part the command line gives cannot fail over a bad line in the file.
enum SettingsFileParts : unsigned {
    kUnitModelsPart = 1,
    kSitesPart = 2,
    kSnapshotsPart = 4,
    kSerialPortsPart = 8,
    kAllParts = 15,
};

// True when the file is missing (nothing is set) or its `parts` read well; false with `error`
// naming the file and, for a line that does not read, its number.
bool ReadSettingsFile(const std::string& path, SettingsFile& settings, std::string& error,
                      unsigned parts = kAllParts);
