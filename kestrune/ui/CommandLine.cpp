/*
 * Turns the program's arguments into one CommandLine value, or into a refusal that carries a
 * one-line reason. A single pass over the arguments fills in options and raises local flags; the
 * first argument it cannot accept ends the pass at once. Combinations are judged only after the
 * pass, and the flags are then reduced to one mode. Nothing is printed or opened here: the caller
 * gets the result, and the usage text is built separately as a string.
 */
#include "ui/CommandLine.h"

#include <optional>
#include <string>

#include "cli/PlainNumber.h"
#include "demo/DemoUnits.h"
#include "ui/Version.h"

namespace {

constexpr int kMaxQuoted = 40;  // an unknown argument is echoed, but never at any length

// Text of up to 40 characters comes back whole. One of 50 becomes its first 40 followed by "...
// (50 characters)", so the message stays short yet shows that something was cut.
QString Quoted(const QString& argument) {
    if (argument.size() <= kMaxQuoted) return argument;
    return argument.left(kMaxQuoted) + QStringLiteral("... (%1 characters)").arg(argument.size());
}

// The number after `prefix`, when it lies in [low, high].
bool ReadNumber(const QString& argument, qsizetype prefixLength, int low, int high, int& value) {
    long long read = 0;
    // On failure `value` is left untouched, so a caller's default survives. Both bounds are ints,
    // so a number accepted between them fits the cast below.
    if (!ReadPlainNumber(argument.mid(prefixLength).toStdString(), low, high, read)) return false;
    value = static_cast<int>(read);
    return true;
}

// Starts from a fresh CommandLine, so options read before the error are dropped. Its mode is still
// Window, therefore `valid` has to be checked before the mode is acted on.
CommandLine Refused(QString error) {
    CommandLine result;
    result.valid = false;
    result.error = std::move(error);
    return result;
}

}  // namespace

CommandLine ParseCommandLine(const QStringList& arguments) {
    CommandLine result;
    // Kept apart from the value because --wait=3 equals the default and could not be told from no
    // --wait at all.
    bool waitGiven = false;
    bool list = false;
    bool udevRule = false;
    bool help = false;
    bool version = false;
    // Index 0 is the program name.
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString& argument = arguments[i];
        if (argument == QLatin1String("--help") || argument == QLatin1String("-h")) {
            help = true;
        } else if (argument == QLatin1String("--version")) {
            version = true;
        } else if (argument == QLatin1String("--simulate")) {
            result.simulatedUnits = kDefaultDemoUnits;
        } else if (argument.startsWith(QLatin1String("--simulate="))) {
            // 11 is the length of "--simulate=". When the option is repeated, with or without a
            // number, the last one wins.
            const std::optional<int> count = ReadDemoUnitCount(argument.mid(11).toStdString());
            if (!count) return Refused(QString::fromStdString(DemoUnitCountError()));
            result.simulatedUnits = *count;
        } else if (argument == QLatin1String("--list")) {
            list = true;
        } else if (argument.startsWith(QLatin1String("--wait="))) {
            // The 7 skips "--wait=", so "--wait=20" stores 20 straight into the result.
            if (!ReadNumber(argument, 7, 0, kMaxListWaitSeconds, result.waitSeconds))
                return Refused(QStringLiteral("--wait takes a number of seconds from 0 to %1")
                                   .arg(kMaxListWaitSeconds));
            waitGiven = true;
        } else if (argument.startsWith(QLatin1String("--ids="))) {
            std::string error;
            if (!ParseUnitModels(argument.mid(6).toStdString(), result.unitModels, error))
                return Refused(QStringLiteral("--ids: %1").arg(QString::fromStdString(error)));
        } else if (argument.startsWith(QLatin1String("--remote="))) {
            SiteAddress site;
            std::string error;
            if (!ParseSiteAddress(argument.mid(9).toStdString(), site, error))
                return Refused(QStringLiteral("--remote: %1").arg(QString::fromStdString(error)));
            // Tested after the address has parsed, so a malformed address is reported as such even
            // when the list is already full.
            if (result.sites.size() >= kMostSites)
                return Refused(
                    QStringLiteral("--remote: %1").arg(QLatin1String(kTooManySitesText)));
            result.sites.push_back(site);
        } else if (argument == QLatin1String("--udev-rule")) {
            udevRule = true;
        } else if (argument == QLatin1String("--verbose")) {
            result.verbose = true;
        } else if ((argument == QLatin1String("-platform") ||
                    argument == QLatin1String("--platform")) &&
                   i + 1 < arguments.size()) {
            // Steps over the value too, which would otherwise be refused as unknown on the next
            // turn. With no value after it, the option itself falls through to that refusal.
            ++i;  // the toolkit's own choice of display platform, read when it starts
        } else {
            return Refused(QStringLiteral("unknown argument: %1").arg(Quoted(argument)));
        }
    }
    // Checked after the loop, so the order of the options does not matter. These refusals also
    // come before help: "--help --wait=5" is an error.
    if (list && udevRule)
        return Refused(QStringLiteral("--list and --udev-rule do not go together"));
    if (waitGiven && !list) return Refused(QStringLiteral("--wait goes only with --list"));
    // When several are given, help wins over version, and version over --list or --udev-rule. With
    // none of them the mode stays Window.
    if (help) {
        result.mode = ProgramMode::Help;
    } else if (version) {
        result.mode = ProgramMode::Version;
    } else if (list) {
        result.mode = ProgramMode::List;
    } else if (udevRule) {
        result.mode = ProgramMode::UdevRule;
    }
    return result;
}

CommandLine ParseCommandLine(int argc, char** argv) {
    QStringList arguments;
    // Decodes each argument from the system's local 8-bit encoding, keeping the program name at
    // index 0 as the other overload expects.
    for (int i = 0; i < argc; ++i) arguments.append(QString::fromLocal8Bit(argv[i]));
    return ParseCommandLine(arguments);
}

// Each arg() call fills the lowest-numbered marker left, so the calls must stay in the order %1 to
// %4: version, default count, largest count, built-in unit models.
QString UsageText() {
    return QStringLiteral(
               "Usage: Kestrune [--simulate[=N]] [--ids=VID:PID[,VID:PID...]] [--verbose]\n"
               "                [--remote=[USER@]HOST[:PORT]]...\n"
               "       Kestrune --list [--wait=SECONDS] [--simulate[=N]] [--ids=...]\n"
               "       Kestrune --udev-rule [--ids=...]\n"
               "Kestrune %1: a text terminal to telephone-system units attached by USB.\n"
               "\n"
               "  --simulate[=N]   demo mode: N virtual units (default %2, at most %3) and a\n"
               "                   Simulator window that plugs them in and out and streams text\n"
               "  --ids=LIST       the unit models to serve, as hex VID:PID pairs separated by\n"
               "                   commas (default: the settings file's ids=, else %4)\n"
               "  --list           print each matching unit and whether it can be opened, then\n"
               "                   exit (0: at least one could be opened, 1: none); no display\n"
               "  --wait=SECONDS   how long --list waits for units (default 3)\n"
               "  --remote=[USER@]HOST[:PORT]\n"
               "                   also list the units of that site, reached with ssh (the\n"
               "                   user's keys and known_hosts; never a password); repeatable\n"
               "                   (default: the settings file's remote= lines)\n"
               "  --udev-rule      print the udev rule that gives access to the units\n"
               "  --verbose        log USB, unit and window events to stderr\n"
               "  -platform NAME   the toolkit's display platform, as QT_QPA_PLATFORM (xcb,\n"
               "                   wayland, offscreen); default: the desktop session's\n"
               "  --version        the version\n"
               "  -h, --help       this text\n"
               "\n"
               "Settings file: $XDG_CONFIG_HOME/kestrune/kestrune.conf (~/.config/...), a line\n"
               "ids=VID:PID[,VID:PID...], a line remote=[USER@]HOST[:PORT] per site, and a\n"
               "line serial=PATH SPEED FORMAT [NAME] per serial port (115200 8N1, say).\n"
               "Argument errors exit with status 2; the windows need a desktop session, and\n"
               "without a display the program exits with status 1.\n")
        .arg(QStringLiteral(KESTRUNE_VERSION))
        .arg(kDefaultDemoUnits)
        .arg(kMaxDemoUnits)
        .arg(QString::fromStdString(FormatUnitModels(
            std::vector<UnitModel>(std::begin(kUnitModels), std::end(kUnitModels)))));
}
