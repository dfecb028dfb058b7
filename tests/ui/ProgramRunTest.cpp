// The Kestrune program run as a user runs it: argument errors and the console modes without a
// display, the settings file, and the end on SIGTERM and SIGINT.
#include <gtest/gtest.h>
#include <signal.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include "ui/Version.h"

namespace {

// Upper bound in milliseconds for each single wait on the program, not for a whole test. The waits
// return as soon as the program answers or ends, so a passing run doesn't spend it.
constexpr int kGenerousMs = 60000;

// What one finished run left behind. exitCode stays -1 unless the program ended normally, and a
// Unix exit code lies in 0 to 255, so -1 can't pass for an expected code.
struct ProgramRun {
    int exitCode = -1;
    QString out;
    QString err;
};

// The environment without any display, so that a toolkit start would fail.
QProcessEnvironment WithoutDisplay() {
    // A copy of this process's environment: removing names here leaves the test process as it is.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // A test process that sets QT_QPA_PLATFORM for itself, as the main function in QtTestMain.cpp
    // does, would pass it on to the program and so hide a toolkit start. Inherited
    // QT_LOGGING_RULES could add log lines to the stderr that the tests compare.
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "QT_LOGGING_RULES"})
        environment.remove(QLatin1String(name));
    return environment;
}

// Runs the program to its end and collects both streams. It suits runs that end by themselves;
// tests that send a signal, set a working folder or tell a crash from a timeout drive their own
// QProcess.
ProgramRun RunProgram(const QStringList& arguments,
                      const QProcessEnvironment& environment = WithoutDisplay()) {
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(QStringLiteral(KESTRUNE_PROGRAM), arguments);
    ProgramRun run;
    // A program that didn't start, ran past the limit or crashed gives the default ProgramRun. The
    // caller's check of the exit code then fails, and the output strings are empty.
    if (!process.waitForFinished(kGenerousMs) || process.exitStatus() != QProcess::NormalExit)
        return run;
    run.exitCode = process.exitCode();
    run.out = QString::fromUtf8(process.readAllStandardOutput());
    run.err = QString::fromUtf8(process.readAllStandardError());
    return run;
}

TEST(ProgramRunTest, EveryArgumentErrorPrintsTheUsageAndExitsTwoWithoutADisplay) {
    // Each entry is a whole command line. Among them are counts on both sides of the accepted ones
    // (0 and 17), an id with five hex digits (10000 is one past ffff), and options refused for
    // their company: --wait without --list, and --list together with --udev-rule.
    const QStringList bad[] = {
        {"--bogus"},
        {"--simulate=0"},
        {"--simulate=17"},
        {"--simulate=abc"},
        {QString(10000, QLatin1Char('a'))},
        {"--ids="},
        {"--ids=xyz:1"},
        {"--ids=1209:10000"},
        {"--wait=3"},
        {"--list", "--wait=x"},
        {"--list", "--udev-rule"},
    };
    for (const QStringList& arguments : bad) {
        // Cut to 60 characters, as one of the arguments is 10000 characters long and would flood a
        // failure message.
        SCOPED_TRACE(arguments.join(' ').left(60).toStdString());
        const ProgramRun run = RunProgram(arguments);
        EXPECT_EQ(run.exitCode, 2);
        EXPECT_TRUE(run.err.startsWith(QStringLiteral("Kestrune: "))) << run.err.toStdString();
        EXPECT_TRUE(run.err.contains(QStringLiteral("Usage: Kestrune"))) << run.err.toStdString();
        // The usage belongs on stderr when it follows an error, so a script reading stdout gets
        // nothing.
        EXPECT_TRUE(run.out.isEmpty());
    }
}

TEST(ProgramRunTest, HelpAndVersionNeedNoDisplay) {
    const ProgramRun help = RunProgram({"--help"});
    EXPECT_EQ(help.exitCode, 0);
    // Only the heading is looked for, as more help text may follow, while the version below must
    // match to the byte with its line end.
    EXPECT_TRUE(help.out.contains(QStringLiteral("Kestrune " KESTRUNE_VERSION ":")));
    const ProgramRun version = RunProgram({"--version"});
    EXPECT_EQ(version.exitCode, 0);
    EXPECT_EQ(version.out, QStringLiteral("Kestrune " KESTRUNE_VERSION "\n"));
}

TEST(ProgramRunTest, ListOnSimulatedUnitsNeedsNoDisplay) {
    // The output is compared whole, so an extra line fails too. The second case shows --ids
    // renaming the simulated unit: abcd:0042 stands where the first case has 1209:0001.
    const struct {
        QStringList arguments;
        QString out;
    } cases[] = {
        {{"--list", "--simulate=2"},
         "\"Demo PBX 1\" 1209:0001 on bus 001 device 001: opened\n"
         "\"Demo PBX 2\" 1209:0002 on bus 001 device 002: opened\n"},
        {{"--list", "--simulate=1", "--ids=abcd:0042", "--wait=30"},
         "\"Demo PBX 1\" abcd:0042 on bus 001 device 001: opened\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments.join(' ').toStdString());
        const ProgramRun run = RunProgram(c.arguments);
        EXPECT_EQ(run.exitCode, 0);
        EXPECT_EQ(run.out, c.out);
    }
}

TEST(ProgramRunTest, WithoutADisplayTheWindowsSaySoAndExitOneWithoutACore) {
    // Each case is a different way to have no usable display: nothing set, a display nobody
    // serves, or a platform named by the environment or by -platform. In the last case the two
    // disagree, and the message must name xcb, the one from the command line; offscreen would have
    // started.
    const struct {
        const char* display;   // nullptr: unset
        const char* platform;  // QT_QPA_PLATFORM; nullptr: unset
        QStringList arguments;
        const char* named;  // the platform the word names; nullptr: none
    } cases[] = {
        {nullptr, nullptr, {}, nullptr},
        // No server listens there: the toolkit's connection is refused.
        {":4711", nullptr, {"--simulate=1"}, nullptr},
        {nullptr, "xcb", {}, "\"xcb\""},
        {":4711", nullptr, {"-platform", "xcb", "--verbose"}, "\"xcb\""},
        {nullptr, "offscreen", {"-platform", "xcb"}, "\"xcb\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments.join(' ').toStdString());
        // Every case starts from an environment without display settings, and nullptr leaves a
        // variable unset, which is not the same as setting it to an empty string.
        QProcessEnvironment environment = WithoutDisplay();
        if (c.display != nullptr)
            environment.insert(QStringLiteral("DISPLAY"), QLatin1String(c.display));
        if (c.platform != nullptr)
            environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QLatin1String(c.platform));
        // A core file would land in the working folder.
        QTemporaryDir folder;
        ASSERT_TRUE(folder.isValid());
        QProcess process;
        process.setProcessEnvironment(environment);
        process.setWorkingDirectory(folder.path());
        process.start(QStringLiteral(KESTRUNE_PROGRAM), c.arguments);
        ASSERT_TRUE(process.waitForFinished(kGenerousMs));
        // Qt aborts the process when it can't load a platform plugin, which would show here as
        // CrashExit. A normal exit with code 1 means that the program reported the failure itself.
        EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(process.exitCode(), 1);
        const QString err = QString::fromUtf8(process.readAllStandardError());
        EXPECT_TRUE(err.contains(QStringLiteral("need a desktop session"))) << err.toStdString();
        EXPECT_TRUE(err.contains(QStringLiteral("Kestrune --list and kestrune-term work")))
            << err.toStdString();
        // Exactly two lines, also in the case with --verbose: neither log lines nor the toolkit's
        // own messages may be mixed in.
        EXPECT_EQ(err.count(QLatin1Char('\n')), 2) << err.toStdString();
        if (c.named != nullptr) {
            EXPECT_TRUE(err.contains(QLatin1String(c.named))) << err.toStdString();
        }
        EXPECT_TRUE(process.readAllStandardOutput().isEmpty());
        EXPECT_TRUE(QDir(folder.path()).isEmpty());
    }
}

TEST(ProgramRunTest, TheUdevRuleForTheBuildsIdsIsThePackagedRule) {
    QFile packaged(QStringLiteral(KESTRUNE_UDEV_RULE_FILE));
    ASSERT_TRUE(packaged.open(QIODevice::ReadOnly));
    const ProgramRun run = RunProgram({"--udev-rule"});
    EXPECT_EQ(run.exitCode, 0);
    // The whole text is compared, comments and line ends included, so the packaged file has to
    // change together with the program's rule text or its built-in ids.
    EXPECT_EQ(run.out, QString::fromUtf8(packaged.readAll()));
}

TEST(ProgramRunTest, TheSettingsFileNamesTheUnitsAndTheCommandLineComesFirst) {
    // The ids come from the command line, else from the file, else from the build. The second case
    // expects the last id of the file's list, so the whole list must be read, and 1209 absent, so
    // the list replaces the built-in ids instead of adding to them. The last case has a bad ids
    // line that ends nothing, because --ids overrides it.
    const struct {
        const char* file;  // nullptr: no file
        QStringList arguments;
        int exitCode;
        const char* expected;  // in stdout when the run succeeds, in stderr when it fails
        const char* absent;    // in no output
    } cases[] = {
        {nullptr,
         {"--udev-rule"},
         0,
         "ATTR{idVendor}==\"1209\", ATTR{idProduct}==\"0001\"",
         "1234"},
        {"# my units\n\nids = 1234:5678,4321:0001\n",
         {"--udev-rule"},
         0,
         "ATTR{idVendor}==\"4321\", ATTR{idProduct}==\"0001\"",
         "1209"},
        {"ids=1234:5678\n",
         {"--udev-rule", "--ids=beef:0001"},
         0,
         "ATTR{idVendor}==\"beef\", ATTR{idProduct}==\"0001\"",
         "1234"},
        {"ids=1234:zz\n", {"--udev-rule"}, 2, "kestrune.conf, line 1: bad unit id", "1209"},
        // An unknown key is no whole file's key: the per-unit settings' reader tells of it.
        {"units=1234:5678\n",
         {"--udev-rule"},
         0,
         "ATTR{idVendor}==\"1209\", ATTR{idProduct}==\"0001\"",
         "1234"},
        {"ids=1234:zz\n", {"--udev-rule", "--ids=beef:0001"}, 0, "beef", "1234"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file ? c.file : "no file");
        QTemporaryDir config;
        ASSERT_TRUE(config.isValid());
        // The QFile lives only in this block: its destructor closes it and writes out the buffered
        // text before the program starts and reads it.
        if (c.file != nullptr) {
            ASSERT_TRUE(QDir(config.path()).mkpath(QStringLiteral("kestrune")));
            QFile file(config.path() + QStringLiteral("/kestrune/kestrune.conf"));
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(c.file);
        }
        QProcessEnvironment environment = WithoutDisplay();
        // Set in the case without a file too, so that the settings of whoever runs the tests are
        // not read instead.
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), config.path());
        const ProgramRun run = RunProgram(c.arguments, environment);
        EXPECT_EQ(run.exitCode, c.exitCode);
        const QString& shown = c.exitCode == 0 ? run.out : run.err;
        EXPECT_TRUE(shown.contains(QLatin1String(c.expected))) << shown.toStdString();
        // Both streams are searched, as ids from the wrong source would be just as wrong in a
        // message.
        EXPECT_FALSE(run.out.contains(QLatin1String(c.absent)) ||
                     run.err.contains(QLatin1String(c.absent)))
            << "wrong ids won";
    }
}

// A typo at the top level of the settings file is told with its number, as one in a section,
// and the program runs on its units.
TEST(ProgramRunTest, ATypoAtTheTopLevelOfTheSettingsFileIsToldAndEndsNothing) {
    QTemporaryDir config;
    ASSERT_TRUE(config.isValid());
    ASSERT_TRUE(QDir(config.path()).mkpath(QStringLiteral("kestrune")));
    QFile file(config.path() + QStringLiteral("/kestrune/kestrune.conf"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("stamp = utc\nbogus line\n[unit Demo PBX 1]\nstamp = utc\n");
    // Closed before the start, or the text might still sit in the buffer when the program reads
    // the file.
    file.close();
    QProcessEnvironment environment = WithoutDisplay();
    // The offscreen platform lets the windows open without a display, so the program stays up
    // until it is signalled.
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), config.path());
    QProcess process;
    process.setProcessEnvironment(environment);
    // waitForReadyRead watches the current read channel, which is stdout by default, but the log
    // arrives on stderr.
    process.setReadChannel(QProcess::StandardError);
    process.start(QStringLiteral(KESTRUNE_PROGRAM), {"--simulate=1", "--verbose"});
    ASSERT_TRUE(process.waitForStarted(kGenerousMs));
    QByteArray err;
    // The text is gathered over all reads, as a read may end in the middle of the awaited words.
    // The loop also ends when the program exits or stays silent for the whole limit, so the
    // assertion after it tells which way it went.
    while (!err.contains("USB library started") && process.waitForReadyRead(kGenerousMs))
        err += process.readAllStandardError();
    ASSERT_TRUE(err.contains("USB library started")) << err.toStdString();
    ASSERT_EQ(kill(static_cast<pid_t>(process.processId()), SIGTERM), 0);
    ASSERT_TRUE(process.waitForFinished(kGenerousMs));
    // Takes what was written between the last read and the exit; QProcess keeps it after the
    // program has ended.
    err += process.readAllStandardError();
    EXPECT_EQ(process.exitCode(), 0) << err.toStdString();
    const QString said = QString::fromUtf8(err);
    for (const char* told : {"kestrune.conf, line 1: not a setting: stamp (line ignored)",
                             "kestrune.conf, line 2: not a setting: bogus line (line ignored)",
                             "kestrune.conf, line 4: not a setting of a unit: stamp"}) {
        EXPECT_TRUE(said.contains(QLatin1String(told))) << told << "\n" << err.toStdString();
    }
    EXPECT_FALSE(said.contains(QStringLiteral("expected ids="))) << err.toStdString();
}

TEST(ProgramRunTest, SigtermAndSigintEndTheProgramLikeExit) {
    // The log says when the USB library runs; --verbose or Qt's rules switch it on.
    const struct {
        int signalNumber;
        QStringList arguments;
        const char* loggingRules;
    } cases[] = {
        {SIGTERM, {"--simulate=2", "--verbose"}, nullptr},
        {SIGINT, {"--simulate=2"}, "kestrune.*.debug=true"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.signalNumber);
        QProcessEnvironment environment = WithoutDisplay();
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        if (c.loggingRules != nullptr)
            environment.insert(QStringLiteral("QT_LOGGING_RULES"), QLatin1String(c.loggingRules));
        QProcess process;
        process.setProcessEnvironment(environment);
        process.setReadChannel(QProcess::StandardError);
        process.start(QStringLiteral(KESTRUNE_PROGRAM), c.arguments);
        ASSERT_TRUE(process.waitForStarted(kGenerousMs));
        QByteArray err;
        while (!err.contains("USB library started") && process.waitForReadyRead(kGenerousMs))
            err += process.readAllStandardError();
        ASSERT_TRUE(err.contains("USB library started")) << err.toStdString();
        ASSERT_EQ(kill(static_cast<pid_t>(process.processId()), c.signalNumber), 0);
        ASSERT_TRUE(process.waitForFinished(kGenerousMs));
        err += process.readAllStandardError();
        // A signal left to its default action would end the process as a crash. NormalExit with
        // code 0 shows that the program caught it and left by its usual way.
        EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(process.exitCode(), 0);
        const QString log = QString::fromUtf8(err);
        // MultilineOption lets ^ and $ match at each line of the log, so one whole line must have
        // this form: date, time with milliseconds, category and text. The two ids belong to the
        // two units of --simulate=2.
        EXPECT_TRUE(log.contains(QRegularExpression(
            QStringLiteral("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d\\.\\d{3} kestrune\\.usb: "
                           "USB library started for 1209:0001,1209:0002$"),
            QRegularExpression::MultilineOption)))
            << err.toStdString();
        EXPECT_TRUE(log.contains(QStringLiteral("kestrune.ui: exit requested by a signal")))
            << err.toStdString();
        EXPECT_TRUE(log.contains(QStringLiteral("kestrune.usb: USB library stopped")))
            << err.toStdString();
    }
}

// With no unit the start waits up to 10 s for a first one; a signal meanwhile is acted on at
// once, not after the wait ("no unit within" would come first).
TEST(ProgramRunTest, ASignalDuringTheWaitForAFirstUnitEndsTheProgramAtOnce) {
    QProcessEnvironment environment = WithoutDisplay();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    QProcess process;
    process.setProcessEnvironment(environment);
    process.setReadChannel(QProcess::StandardError);
    // The libusb backend, for ids no unit has.
    process.start(QStringLiteral(KESTRUNE_PROGRAM), {"--ids=abcd:0042", "--verbose"});
    ASSERT_TRUE(process.waitForStarted(kGenerousMs));
    QByteArray err;
    // Either outcome of the library's start ends the loop, so a machine where it fails doesn't use
    // up the whole limit.
    while (!err.contains("USB library started") && !err.contains("USB library start failed") &&
           process.waitForReadyRead(kGenerousMs))
        err += process.readAllStandardError();
    if (err.contains("USB library start failed")) {
        // This program would otherwise still be running when the test returns; it is ended and
        // waited for before the skip.
        process.kill();
        process.waitForFinished(kGenerousMs);
        GTEST_SKIP() << "libusb does not start here: " << err.toStdString();
    }
    ASSERT_TRUE(err.contains("USB library started")) << err.toStdString();
    ASSERT_EQ(kill(static_cast<pid_t>(process.processId()), SIGTERM), 0);
    // This limit is longer than the 10 s wait for a unit, so finishing in time proves nothing
    // about promptness. The check for the missing "no unit within" does that.
    ASSERT_TRUE(process.waitForFinished(kGenerousMs));
    err += process.readAllStandardError();
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process.exitCode(), 0);
    EXPECT_TRUE(err.contains("exit requested by a signal")) << err.toStdString();
    EXPECT_FALSE(err.contains("no unit within")) << err.toStdString();
}

}  // namespace
