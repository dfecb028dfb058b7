// The command line of kestrune-term: options, the unit's name, and the help text.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "capture/CaptureText.h"
#include "config/SettingsFile.h"
#include "sites/SiteAddress.h"
#include "usb/UnitModels.h"

struct TermOptions {
    std::string unitName;    // empty: the only unit attached
    int simulatedUnits = 0;  // 0: real units
    std::chrono::seconds wait{10};
    std::chrono::milliseconds lineDelay{0};
    std::optional<std::string> prompt;
    std::chrono::seconds timeout{10};
    bool echo = false;  // wait for the unit's echo of each line: only the settings file says so
    bool pacingGiven = false;  // --line-delay, --prompt or --timeout: the file's pace is not taken
    std::chrono::milliseconds idle{500};
    std::string captureFile;  // empty: no capture
    bool force = false;
    bool captureStamps = false;                       // a time stamp before each captured line
    LineStamps captureStampKind = LineStamps::Local;  // with captureStamps
    bool captureStampsGiven = false;  // --timestamps: the file's stamps= is not taken
    bool rawCapture = false;          // the captured bytes as received, LF not made CR LF
    bool follow = true;
    bool localEcho = false;  // typed lines stay on the screen, for units that do not echo
    bool list = false;       // print the names of the attached units instead
    bool help = false;
    bool verbose = false;               // the USB and unit layers' diagnostics on standard error
    std::vector<UnitModel> unitModels;  // empty: the build's
    std::string logAllDir;              // --log-all: every unit's bytes to a file per unit per day
    bool serve = false;  // the site protocol on standard input and output (docs/remote-protocol.md)
    bool site = false;   // the site service: every unit logged and served on a local socket
    std::string siteSocket;  // --socket: the site service's socket (--site, --serve)
    std::string siteConfig;  // --config: the site service's configuration (--site)
    // --run: the command file sent to every unit named (or every attached one), with its checks.
    std::string runFile;
    std::vector<std::string> runUnits;
    bool runAll = false;
    int runParallel = 8;      // units at once
    bool keepGoing = false;   // a failed check does not stop the unit
    bool resume = false;      // a unit that goes away and comes back goes on
    std::string reportJson;   // --report
    std::string reportJUnit;  // --junit
    std::string captureDir;   // each unit's exchange to DIR/NAME.txt
    // --snapshot: the reply to one listing command kept under DIR/NAME/, and its diff.
    bool snapshot = false;
    std::string snapshotDir;            // empty: the settings file's, else the default folder
    std::string snapshotCommand;        // --command, else the settings file's
    bool snapshotCommandGiven = false;  // --command: for every unit, whatever its model
    std::vector<ModelCommand> snapshotModelCommands;  // the settings file's, per unit model
    std::string snapshotAgainst;                      // --against: a reference copy to compare with
    std::vector<std::string> snapshotIgnore;          // --ignore, and the settings file's
    // Sites whose units a run or a snapshot reaches too ("NAME @ SITE"): --remote, else the
    // settings file's remote= lines.
    std::vector<SiteAddress> sites;
};

struct TermOptionsResult {
    TermOptions options;
    std::string error;  // empty when the command line is valid
};

// `arguments` without the program name.
TermOptionsResult ParseTermOptions(const std::vector<std::string>& arguments);
std::string TermUsageText();
