// The program's command line, read before the toolkit starts so that every answer to it
// (help, errors, --list, --udev-rule) needs no display.
#pragma once

#include <QString>
#include <QStringList>
#include <vector>

#include "sites/SiteAddress.h"
#include "usb/UnitModels.h"

enum class ProgramMode { Window, Help, Version, List, UdevRule };

struct CommandLine {
    bool valid = true;
    QString error;  // when not valid: what was wrong, in one line
    ProgramMode mode = ProgramMode::Window;
    int simulatedUnits = 0;  // 0: real units; otherwise this many virtual units
    int waitSeconds = 3;     // --list: how long to wait for units
    bool verbose = false;
    std::vector<UnitModel> unitModels;  // --ids; empty when not given
    std::vector<SiteAddress> sites;     // --remote, in order; empty when not given
};

inline constexpr int kMaxListWaitSeconds = 600;

// `arguments` program name first, as argv gives them.
CommandLine ParseCommandLine(const QStringList& arguments);
CommandLine ParseCommandLine(int argc, char** argv);
QString UsageText();
