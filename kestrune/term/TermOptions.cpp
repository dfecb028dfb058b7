/*
 * Turns the argument list into a TermOptions, or into one message saying why it cannot, and builds
 * the help text. Parsing has two stages: a loop reads the arguments in order and stops at the
 * first bad one, then checks of the combination run by mode, a snapshot first, then a command
 * file, then the remaining modes. The loop only notes which kinds of options it saw, so a mode may
 * come after the options that belong to it. The caller must look at the error before using the
 * options, which may be only partly filled.
 */
#include "term/TermOptions.h"

#include <algorithm>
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

// One day caps the time options, which is 86400 seconds or 86400000 milliseconds. The limit is
// tested before a number becomes a duration.
constexpr long long kMaxSeconds = 24LL * 3600;
constexpr long long kMaxMilliseconds = kMaxSeconds * 1000;

constexpr long long kMostUnitsAtOnce = 256;

// "--run FILE" is taken as "--run=FILE", the form of every other option.
std::vector<std::string> JoinRunFile(const std::vector<std::string>& arguments) {
    std::vector<std::string> joined;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        // The ++i steps over the file name so that it is not read again as a unit: --run a.txt
        // Office becomes --run=a.txt and Office. A --run at the very end has nothing to join and
        // passes through unchanged, and the parser then refuses it for having no value.
        if (arguments[i] == "--run" && i + 1 < arguments.size()) {
            joined.push_back("--run=" + arguments[++i]);
        } else {
            joined.push_back(arguments[i]);
        }
    }
    return joined;
}

}  // namespace

TermOptionsResult ParseTermOptions(const std::vector<std::string>& givenArguments) {
    TermOptionsResult result;
    TermOptions& options = result.options;
    bool nameGiven = false;
    // The names in the order given. They become runUnits for a run or a snapshot, and otherwise
    // the single one becomes unitName.
    std::vector<std::string> names;
    bool runOnly = false;       // an option that only a run takes
    bool snapshotOnly = false;  // an option that only a snapshot takes
    bool sitesGiven = false;    // a run's or a snapshot's
    const std::vector<std::string> arguments = JoinRunFile(givenArguments);
    for (const std::string& argument : arguments) {
        // The views point into the argument, which lives as long as the joined list; whatever must
        // outlast the parse is copied into a std::string.
        const std::string_view text(argument);
        // Only the first equals sign splits, so --prompt=a=b has the key --prompt and the value
        // a=b. Without one, find returns npos, the key is the whole argument and hasValue is
        // false, which is how --snapshot is told from --snapshot= with nothing after it.
        const std::size_t equals = text.find('=');
        const std::string_view key = text.substr(0, equals);
        const bool hasValue = equals != std::string_view::npos;
        const std::string_view value = hasValue ? text.substr(equals + 1) : std::string_view();
        long long number = 0;
        // Reads the value into number, or sets the error with the option's name and range. A
        // missing value fails in the same way as an unreadable one. The lambda works on this
        // pass's variables by reference, so number may be used only after it has returned true.
        const auto needsNumber = [&](long long limit, const char* unit) {
            if (hasValue && ParseCount(value, limit, number)) return true;
            result.error = std::string(key) + " takes a number of " + unit + " from 0 to " +
                           std::to_string(limit);
            return false;
        };

        // Options that take no value are compared by the whole text, the others by the key, so
        // --list=x matches no branch and ends as an unknown option. Asking for help does not end
        // the loop: later arguments are still checked.
        if (text == "--help" || text == "-h") {
            options.help = true;
        } else if (key == "--simulate") {
            // The count is optional, so a bare --simulate takes the default. With a value, an
            // empty optional means the text was not accepted as a count.
            if (!hasValue) {
                options.simulatedUnits = kDefaultDemoUnits;
            } else if (const std::optional<int> count = ReadDemoUnitCount(value)) {
                options.simulatedUnits = *count;
            } else {
                result.error = DemoUnitCountError();
            }
        } else if (key == "--wait") {
            // Zero is allowed: WaitForUnit then decides in its first pass, from the units already
            // attached.
            if (needsNumber(kMaxSeconds, "seconds")) options.wait = std::chrono::seconds(number);
        } else if (key == "--line-delay") {
            // Each of --line-delay, --timeout and --prompt sets pacingGiven. Giving just one of
            // them therefore also keeps the settings file's pace from filling in the other two,
            // which stay at their defaults.
            options.pacingGiven = true;
            if (needsNumber(kMaxMilliseconds, "milliseconds")) {
                options.lineDelay = std::chrono::milliseconds(number);
            }
        } else if (key == "--timeout") {
            options.pacingGiven = true;
            if (needsNumber(kMaxSeconds, "seconds")) options.timeout = std::chrono::seconds(number);
        } else if (key == "--idle") {
            // Unlike the pacing options, --idle leaves pacingGiven alone, as it governs how the
            // run ends and not when the next line is sent.
            if (needsNumber(kMaxMilliseconds, "milliseconds")) {
                options.idle = std::chrono::milliseconds(number);
            }
        } else if (key == "--prompt") {
            options.pacingGiven = true;
            // An empty prompt is refused because an empty text is found in any output at once.
            // Having no prompt is expressed by the unset optional, which the snapshot check
            // further down relies on.
            if (hasValue && !value.empty()) {
                options.prompt = std::string(value);
            } else {
                result.error = "--prompt takes the text the unit shows when it is ready";
            }
        } else if (key == "--capture") {
            // An empty captureFile stands for no capture, so an empty name must be refused here or
            // the option would silently have no effect. The same holds for --log-all, --socket,
            // --config and --run.
            if (hasValue && !value.empty()) {
                options.captureFile = std::string(value);
            } else {
                result.error = "--capture takes a file name";
            }
        } else if (key == "--ids") {
            std::string error;
            // Without a value ParseUnitModels is not called and its error stays empty, so the
            // message then shows only the expected form.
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
        } else if (text == "--site") {
            options.site = true;
        } else if (key == "--socket") {
            if (hasValue && !value.empty()) {
                options.siteSocket = std::string(value);
            } else {
                result.error = "--socket takes the path of the site service's socket";
            }
        } else if (key == "--config") {
            if (hasValue && !value.empty()) {
                options.siteConfig = std::string(value);
            } else {
                result.error = "--config takes the site configuration file";
            }
        } else if (text == "--list") {
            options.list = true;
        } else if (text == "--force") {
            options.force = true;
        } else if (key == "--timestamps") {
            // Stamps are switched on first and only off takes that back, while captureStampsGiven
            // stays set, so off also overrules the settings file. A bare --timestamps and local
            // both give Local; --timestamps= with nothing after it is an error.
            options.captureStamps = true;
            options.captureStampsGiven = true;
            if (hasValue && value == "off") {
                options.captureStamps = false;
            } else if (!hasValue || value == "local") {
                options.captureStampKind = LineStamps::Local;
            } else if (value == "utc") {
                options.captureStampKind = LineStamps::Utc;
            } else if (value == "delta") {
                options.captureStampKind = LineStamps::SincePrevious;
            } else {
                result.error = "--timestamps takes local, utc or delta";
            }
        } else if (text == "--raw-capture") {
            options.rawCapture = true;
        } else if (text == "--no-follow") {
            options.follow = false;
        } else if (text == "--local-echo") {
            options.localEcho = true;
        } else if (key == "--run") {
            if (hasValue && !value.empty()) {
                options.runFile = std::string(value);
            } else {
                result.error = "--run takes a command file";
            }
        } else if (text == "--all") {
            // A snapshot takes --all too, although it is noted as a run's option: the snapshot
            // checks return before runOnly is looked at.
            options.runAll = runOnly = true;
        } else if (key == "--parallel") {
            if (needsNumber(kMostUnitsAtOnce, "units")) {
                // needsNumber lets 0 through, so it is refused here, as a run with no units at
                // once could not go forward. What passes both tests is 1 to 256 and fits an int.
                if (number == 0) {
                    result.error = "--parallel takes a number of units from 1 to " +
                                   std::to_string(kMostUnitsAtOnce);
                }
                options.runParallel = static_cast<int>(number);
                runOnly = true;
            }
        } else if (text == "--keep-going") {
            options.keepGoing = runOnly = true;
        } else if (text == "--resume") {
            options.resume = runOnly = true;
        } else if (key == "--report" || key == "--junit" || key == "--capture-dir") {
            // Three options of the same shape share this branch. The nested conditional picks the
            // string to fill by the key; it can be assigned to because all three choices are
            // std::string members.
            if (hasValue && !value.empty()) {
                (key == "--report"  ? options.reportJson
                 : key == "--junit" ? options.reportJUnit
                                    : options.captureDir) = std::string(value);
                runOnly = true;
            } else {
                result.error = std::string(key) +
                               (key == "--capture-dir" ? " takes a folder" : " takes a file name");
            }
        } else if (key == "--snapshot" || key == "--command" || key == "--against" ||
                   key == "--ignore") {
            // Of these four options only --snapshot may stand without a value, and snapshotDir
            // then stays empty. Once an equals sign is given, the value must not be empty for this
            // one either.
            if (key == "--snapshot" && !hasValue) {
                options.snapshot = true;  // in the settings file's folder, or the default one
            } else if (!hasValue || value.empty()) {
                result.error = std::string(key) + (key == "--snapshot"  ? " takes a folder"
                                                   : key == "--against" ? " takes a file name"
                                                   : key == "--ignore"  ? " takes a pattern"
                                                                        : " takes a line to send");
            } else if (key == "--snapshot") {
                options.snapshot = true;
                options.snapshotDir = std::string(value);
            } else if (key == "--command") {
                options.snapshotCommand = std::string(value);
                options.snapshotCommandGiven = true;
            } else if (key == "--against") {
                options.snapshotAgainst = std::string(value);
            } else {
                // Patterns add up, while a repeated --command or --against replaces the earlier
                // one. The pattern is kept as text and not checked as an expression here.
                options.snapshotIgnore.emplace_back(value);
            }
            // Given --ignore=x --snapshot, the flag ends up false again, but it is read only when
            // no --snapshot was given, and in that case nothing has cleared it.
            snapshotOnly = key != "--snapshot";
        } else if (key == "--remote") {
            SiteAddress site;
            std::string why;
            // Each --remote adds one address to the list. ParseSiteAddress runs only when there is
            // a value, so its reason is used then, and the general form is shown otherwise.
            if (!hasValue || !ParseSiteAddress(value, site, why)) {
                result.error =
                    "--remote: " + (hasValue ? why : std::string("takes [USER@]HOST[:PORT]"));
            } else {
                options.sites.push_back(site);
                sitesGiven = true;
            }
        } else if (text.starts_with("-") && text != "-") {
            // Whatever starts with a dash and matched no branch above is refused rather than tried
            // as a unit name. A lone dash is the exception and counts as a name.
            result.error = "unknown option: " + argument;
        } else {
            // An empty name is refused because an empty unitName stands for the only unit
            // attached. Names are compared exactly, so two that differ only in case count as
            // different units.
            if (argument.empty()) result.error = "the unit name is empty";
            if (std::find(names.begin(), names.end(), argument) != names.end()) {
                result.error = "the unit \"" + argument + "\" is named twice";
            }
            names.push_back(argument);
            nameGiven = true;
        }
        // The single way out for an error set in this pass; the branches above only fill in the
        // message.
        if (!result.error.empty()) return result;
    }
    // This comes before the checks of a run because a snapshot also takes --all, --remote and
    // several names, which the later checks refuse when there is no command file. The chain
    // reports the first rule broken.
    if (options.snapshot) {
        if (!options.runFile.empty() || options.serve || options.list ||
            !options.logAllDir.empty() || !options.captureFile.empty() || options.keepGoing ||
            options.resume || !options.reportJson.empty() || !options.reportJUnit.empty()) {
            result.error =
                "--snapshot takes no --run, --serve, --list, --log-all, --capture, "
                "--keep-going, --resume, --report or --junit";
        } else if (options.runAll == nameGiven) {
            // Equal values mean both or neither: names together with --all, or no target at all.
            // One name without --all gives false and true, which passes.
            result.error = "--snapshot takes the units' names, or --all for every attached unit";
        } else if (!options.snapshotAgainst.empty() && names.size() != 1) {
            // With --all the list of names is empty, so its size of 0 is refused here just as two
            // names are.
            result.error = "--against compares one unit: name it";
        } else if (!options.prompt) {
            result.error = "--snapshot needs --prompt: the prompt ends the listing";
        }
        // The names are moved out only after their number has been checked; nothing reads them
        // between here and the return.
        options.runUnits = std::move(names);
        return result;
    }
    // A snapshot has already returned, so the command file alone decides whether the sites have a
    // use.
    if (sitesGiven && options.runFile.empty()) {
        result.error = "--remote goes with --run or --snapshot";
        return result;
    }
    if (snapshotOnly) {
        result.error = "--command, --against and --ignore go with --snapshot";
        return result;
    }
    if (!options.runFile.empty()) {
        if (options.serve || options.list || !options.logAllDir.empty() ||
            !options.captureFile.empty()) {
            result.error =
                "--run takes no --serve, --list, --log-all or --capture (each unit's "
                "exchange goes to --capture-dir)";
        } else if (options.runAll == nameGiven) {
            // The same rule as for a snapshot: exactly one of names and --all.
            result.error = "--run takes the units' names, or --all for every attached unit";
        }
        options.runUnits = std::move(names);
        // In a run the stamps and the raw form apply to the files in captureDir, so that folder is
        // what they need. These two checks stand outside the chain above, so their message
        // replaces one set there.
        if (options.captureStampsGiven && options.captureDir.empty()) {
            result.error = "--timestamps goes with --capture-dir";
        }
        if (options.rawCapture && options.captureDir.empty()) {
            result.error = "--raw-capture goes with --capture-dir";
        }
        return result;
    }
    // Neither a snapshot nor a command file is left at this point, so an option noted as a run's
    // has nothing to act on.
    if (runOnly) {
        result.error =
            "--all, --parallel, --keep-going, --resume, --report, --junit and "
            "--capture-dir go with --run";
        return result;
    }
    // Repeated names were refused in the loop, so more than one here means different units, and
    // the remaining modes work with one at most.
    if (names.size() > 1) {
        result.error = "only one unit name may be given";
        return result;
    }
    // Without a name unitName stays empty, and WaitForUnit then holds its choice back until the
    // list of units has settled.
    if (nameGiven) options.unitName = names.front();
    // The checks from here to the end do not return, so a later one that fails replaces the
    // message of an earlier one. With --serve --list --raw-capture, the message about
    // --raw-capture is set first and the one about --serve is what the user sees.
    if (!options.logAllDir.empty() &&
        (options.serve || nameGiven || options.list || !options.captureFile.empty())) {
        result.error =
            "--log-all logs every unit on its own: no --serve, NAME, --list or --capture";
    }
    // The test is on captureStampsGiven and not on captureStamps, so --timestamps=off without a
    // capture is refused as well.
    if (options.captureStampsGiven && options.captureFile.empty()) {
        result.error = "--timestamps goes with --capture";
    }
    if (options.rawCapture && options.captureFile.empty()) {
        result.error = "--raw-capture goes with --capture";
    }
    if (options.serve && (nameGiven || options.list || !options.captureFile.empty())) {
        result.error = "--serve serves every unit: it takes no NAME, --list or --capture";
    }
    // --log-all is left out of this list on purpose of use: with --site it names the folder the
    // service logs to.
    if (options.site &&
        (options.serve || nameGiven || options.list || !options.captureFile.empty() ||
         !options.runFile.empty() || options.snapshot)) {
        result.error =
            "--site serves and logs every unit: no --serve, NAME, --list, --capture, --run or "
            "--snapshot";
    }
    // --serve may name the socket too, since it passes its client on to the site service where one
    // runs. The configuration is read for the service itself, so the next check accepts --config
    // with --site only.
    if (!options.siteSocket.empty() && !options.site && !options.serve) {
        result.error = "--socket goes with --site or --serve";
    }
    if (!options.siteConfig.empty() && !options.site) result.error = "--config goes with --site";
#ifdef _WIN32
    // Being the last check, this replaces any message set before it: on Windows no other change to
    // the command line would make --site acceptable.
    if (options.site) result.error = "--site needs a POSIX system (Linux)";
#endif
    return result;
}

// The demo unit counts come from the constants the parser's default uses, so the help follows
// them. The other defaults are typed into the text: 10 s for --wait and --timeout, 500 ms for
// --idle and 8 for --parallel repeat the initial values in TermOptions and must be changed
// together with them.
std::string TermUsageText() {
    const std::string demoUnitCounts = "(default " + std::to_string(kDefaultDemoUnits) +
                                       ", at most " + std::to_string(kMaxDemoUnits) + ")";
    // A raw string cannot hold an expression, so the text is cut in two around the counts. Line
    // breaks and backslashes, such as the one in the printf example, are printed as they stand
    // here. A closing parenthesis followed directly by a double quote would end the string, so the
    // text must not contain that pair.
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

The settings file's section for the unit (kestrune.conf, see the README) gives its pace
(pace=) when no --line-delay, --prompt or --timeout is given, the capture's time stamps
(stamps=) when no --timestamps is given, and the folder of a --capture FILE named without
one (capture-folder=). A change of its pace while the run goes on is taken.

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
  --raw-capture       with --capture, store the bytes exactly as received (no LF made
                      CR LF)
  --timestamps[=local|utc|delta|off]
                      with --capture, write the time the line's first byte arrived
                      before each line in FILE: local [YYYY-MM-DD HH:MM:SS.mmm] (the
                      default), utc [YYYY-MM-DD HH:MM:SS.mmmZ], or delta [+SSSSS.mmm],
                      the seconds since the previous line's first byte (first +00000.000);
                      off: none, whatever the settings file's stamps= says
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
                      socket (see docs/remote-protocol.md); where the site service runs,
                      the client is passed on to it
  --site              the site service: hold every unit, log each one as --log-all does
                      (--log-all=DIR, default /var/log/kestrune, with the work record
                      audit-YYYY-MM-DD.jsonl), and serve several clients per unit on a
                      local socket, as the site configuration allows; until SIGTERM
  --socket=PATH       the site service's socket (default /run/kestrune/site.sock)
  --config=FILE       the site configuration (default /etc/kestrune/site.conf)
  --log-all=DIR       follow every unit as units come and go, appending each one's bytes
                      to DIR/NAME-YYYY-MM-DD.log (each LF as CR LF), until SIGTERM; a
                      unit logged here cannot be opened by another process meanwhile
  --ids=VID:PID[,VID:PID...]
                      serve the unit models with these USB vendor and product ids (hex)
                      instead of the build's; without it, the ids= line of the desktop
                      program's settings file ($XDG_CONFIG_HOME/kestrune/kestrune.conf,
                      else ~/.config/kestrune/kestrune.conf) is taken when it has one (its
                      serial= lines are read either way)
  --run FILE UNIT...  send the command file FILE to each unit named (NAME as the unit
                      reports it), several at once, each on its own with --line-delay,
                      --prompt and --timeout; in FILE a line "#expect REGEX" after a
                      command means the unit's reply to it (up to the next --prompt, or
                      its time-out) must match, "#fail REGEX" that it must not, and
                      "#timeout SECONDS" sets that line's time-out; other lines that start
                      with # are comments. A unit stops at a failed check. Then a table
                      of units and results on standard output; exit status 0 only when
                      every unit passed. Nothing is sent to a unit twice
  --all               with --run: every attached unit instead of names
  --parallel=N        with --run: at most N units at once (default 8)
  --keep-going        with --run: a unit goes on after a failed check
  --resume            with --run: a unit that goes away and comes back goes on from the
                      first line not written (else it ends as disconnected)
  --report=FILE       with --run: the results as JSON in FILE
  --junit=FILE        with --run: the results as JUnit XML in FILE
  --capture-dir=DIR   with --run: each unit's received bytes to DIR/NAME.txt (as --capture,
                      with --timestamps and --raw-capture as there)
  --snapshot[=DIR] UNIT...
                      send one listing command (--command, else snapshot-command= in
                      the settings file) to each unit named (or --all) and keep its reply,
                      up to --prompt, as DIR/NAME/YYYY-MM-DD_HH-MM-SS.txt (DIR: else the
                      settings file's snapshot-folder=, else ~/.local/share/kestrune/
                      snapshots, where the desktop program looks); then print a
                      unified diff against the unit's previous snapshot (or --against).
                      Lines matching --ignore (or snapshot-ignore= in the settings file)
                      are left out. Exit status 0 when nothing changed (or a first
                      snapshot), 1 when something did, 2 on an error, as diff
  --remote=[USER@]HOST[:PORT]
                      with --run or --snapshot: reach the units of this site too, named
                      "NAME @ HOST" (may be repeated; default: the settings file's remote=
                      lines), as the desktop program does (ssh runs kestrune-term --serve)
  --command=LINE      with --snapshot: the listing command, for every unit (without it, a
                      snapshot-command VID:PID= line for the unit's model comes first)
  --against=FILE      with --snapshot and one unit: compare with this reference copy
  --ignore=REGEX      with --snapshot: leave lines matching REGEX out (may be repeated)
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
  kestrune-term --prompt='PBX> ' --run set-time.txt "Office 1" "Office 2" --report=run.json
  kestrune-term --prompt='PBX> ' --timeout=20 "Office 3" < commands.txt
)";
}
