#include "term/TermOptions.h"

#include <optional>
#include <string>
#include <string_view>

#include "cli/PlainNumber.h"
#include "demo/DemoUnits.h"

namespace {

// A whole non-negative decimal number no larger than `limit`.
bool ParseCount(std::string_view text, long long limit, long long& value) {
    return ReadPlainNumber(text, 0, limit, value);
}

constexpr long long kMaxSeconds = 24LL * 3600;
constexpr long long kMaxMilliseconds = kMaxSeconds * 1000;

}  // namespace

TermOptionsResult ParseTermOptions(const std::vector<std::string>& arguments) {
    TermOptionsResult result;
    TermOptions& options = result.options;
    bool nameGiven = false;
    for (const std::string& argument : arguments) {
        const std::string_view text(argument);
        const std::size_t equals = text.find('=');
        const std::string_view key = text.substr(0, equals);
        const bool hasValue = equals != std::string_view::npos;
        const std::string_view value = hasValue ? text.substr(equals + 1) : std::string_view();
        long long number = 0;
        const auto needsNumber = [&](long long limit, const char* unit) {
            if (hasValue && ParseCount(value, limit, number)) return true;
            result.error = std::string(key) + " takes a number of " + unit + " from 0 to " +
                           std::to_string(limit);
            return false;
        };

        if (text == "--help" || text == "-h") {
            options.help = true;
        } else if (key == "--simulate") {
            if (!hasValue) {
                options.simulatedUnits = kDefaultDemoUnits;
            } else if (const std::optional<int> count = ReadDemoUnitCount(value)) {
                options.simulatedUnits = *count;
            } else {
                result.error = DemoUnitCountError();
            }
        } else if (key == "--wait") {
            if (needsNumber(kMaxSeconds, "seconds")) options.wait = std::chrono::seconds(number);
        } else if (key == "--line-delay") {
            if (needsNumber(kMaxMilliseconds, "milliseconds")) {
                options.lineDelay = std::chrono::milliseconds(number);
            }
        } else if (key == "--timeout") {
            if (needsNumber(kMaxSeconds, "seconds")) options.timeout = std::chrono::seconds(number);
        } else if (key == "--idle") {
            if (needsNumber(kMaxMilliseconds, "milliseconds")) {
                options.idle = std::chrono::milliseconds(number);
            }
        } else if (key == "--prompt") {
            if (hasValue && !value.empty()) {
                options.prompt = std::string(value);
            } else {
                result.error = "--prompt takes the text the unit shows when it is ready";
            }
        } else if (key == "--capture") {
            if (hasValue && !value.empty()) {
                options.captureFile = std::string(value);
            } else {
                result.error = "--capture takes a file name";
            }
        } else if (key == "--ids") {
            std::string error;
            if (!hasValue || !ParseUnitModels(value, options.unitModels, error)) {
                result.error = "--ids takes VID:PID[,VID:PID...]" +
                               (error.empty() ? std::string() : ": " + error);
            }
        } else if (text == "--verbose" || text == "-v") {
            options.verbose = true;
        } else if (key == "--log-all") {
            if (hasValue && !value.empty()) {
                options.logAllDir = std::string(value);
            } else {
                result.error = "--log-all takes a folder";
            }
        } else if (text == "--serve") {
            options.serve = true;
        } else if (text == "--list") {
            options.list = true;
        } else if (text == "--force") {
            options.force = true;
        } else if (text == "--timestamps") {
            options.captureStamps = true;
        } else if (text == "--no-follow") {
            options.follow = false;
        } else if (text == "--local-echo") {
            options.localEcho = true;
        } else if (text.starts_with("-") && text != "-") {
            result.error = "unknown option: " + argument;
        } else if (nameGiven) {
            result.error = "only one unit name may be given";
        } else {
            options.unitName = argument;
            nameGiven = true;
        }
        if (!result.error.empty()) return result;
    }
    if (nameGiven && options.unitName.empty()) result.error = "the unit name is empty";
    if (!options.logAllDir.empty() &&
        (options.serve || nameGiven || options.list || !options.captureFile.empty())) {
        result.error =
            "--log-all logs every unit on its own: no --serve, NAME, --list or --capture";
    }
    if (options.captureStamps && options.captureFile.empty()) {
        result.error = "--timestamps goes with --capture";
    }
    if (options.serve && (nameGiven || options.list || !options.captureFile.empty())) {
        result.error = "--serve serves every unit: it takes no NAME, --list or --capture";
    }
    return result;
}

std::string TermUsageText() {
    const std::string demoUnitCounts = "(default " + std::to_string(kDefaultDemoUnits) +
                                       ", at most " + std::to_string(kMaxDemoUnits) + ")";
    return R"(Usage: kestrune-term [OPTIONS] [NAME]
A console terminal to one telephone-system unit attached by USB, for scripts and for a shell.

Connects to the unit named NAME, exactly as the unit reports its name (kestrune-term with no
NAME connects to the only unit attached, or lists the names when there are several).

When standard input is not a terminal, each line of it goes to the unit with a carriage
return (a CR LF or LF line end is replaced by the CR; other bytes go unchanged), and everything
the unit sends is written to standard output as raw bytes. After the last line the program
keeps reading until the unit has been quiet for --idle milliseconds, then ends, but only
once the last line is written: once the unit has echoed it or shown the --prompt text after
it, or else 6 s after the last word of the unit's writer (a write's 5 s time-out and a margin).
Each line the unit did not take is reported on standard error, without its bytes.

When standard input is a terminal, lines are edited with the terminal's own editing keys
(Backspace, Ctrl-U, Ctrl-W) and sent when Enter is pressed; the unit's output is printed as
it arrives. A sent line is taken off the screen, as the unit echoes it (see --local-echo).
Ctrl-] then q quits; Ctrl-D on an empty line ends the input like the end of a pipe; Ctrl-C
ends the run. The terminal's settings are restored however the run ends.

Messages go to standard error, never to standard output.

Options:
  --wait=SECONDS      wait this long for the unit to be attached (default 10)
  --line-delay=MS     wait MS milliseconds after each line before the next (default 0)
  --prompt=TEXT       send the next line only after TEXT has arrived since the last line
  --timeout=SECONDS   the longest wait for TEXT after a line (default 10); exit status 3
                      when it passes
  --idle=MS           after the last line, end once the unit has been quiet this long
                      (default 500)
  --capture=FILE      also write the received bytes to FILE, each LF stored as CR LF,
                      flushed after each block of bytes
  --force             let --capture replace an existing FILE
  --timestamps        with --capture, write [YYYY-MM-DD HH:MM:SS.mmm] (local time the
                      line's first byte arrived) before each line in FILE
  --no-follow         end with exit status 4 when the unit goes away; by default the
                      program waits for a unit of the same name to come back (a message on
                      standard error at each change) and lines wait meanwhile; lines
                      lost as the unit went away are sent again once it is back
  --local-echo        keep each typed line on the screen after Enter, for a unit that
                      does not echo what it receives (typed lines would not show)
  --list              print the names of the attached units, one a line, in name order,
                      once no more arrive (within --wait), and end
  --simulate[=N]      use N simulated demo units )" +
           demoUnitCounts + R"( named
                      "Demo PBX 1", "Demo PBX 2", ..., instead of real units
  --serve             serve every unit to one client (the desktop program, through ssh)
                      with the site protocol on standard input and output; it opens no
                      socket (see docs/remote-protocol.md)
  --log-all=DIR       follow every unit as units come and go, appending each one's bytes
                      to DIR/NAME-YYYY-MM-DD.log (each LF as CR LF), until SIGTERM; a
                      unit logged here cannot be opened by another process meanwhile
  --ids=VID:PID[,VID:PID...]
                      serve the unit models with these USB vendor and product ids (hex)
                      instead of the build's; the ids= line of the desktop program's
                      settings file is then not read (its serial= lines always are)
  -v, --verbose       the USB and unit layers' diagnostics (states and counts, never the
                      unit's bytes) on standard error
  -h, --help          this text

Exit status:
  0    done: input ended and the unit was quiet, or quit from the keyboard; --list
       printed at least one name
  1    no such unit, no unit for --list, several units and no NAME, or a unit or a
       file cannot be opened or written (a unit this user may not open is not seen at
       all: see the udev rule)
  2    wrong command line
  3    --prompt text did not arrive within --timeout
  4    the unit went away and --no-follow was given
  130  ended by SIGINT (Ctrl-C);  143  ended by SIGTERM

Examples:
  kestrune-term --list
  kestrune-term --simulate "Demo PBX 1"
  printf 'status\n' | kestrune-term --prompt='PBX> ' "Demo PBX 1" > status.txt
  kestrune-term --prompt='PBX> ' --timeout=20 "Office 3" < commands.txt
)";
}
