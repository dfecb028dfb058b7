// kestrune-term --run end to end on the demo units of --simulate: the checks of a command file
// on several units at once, the table, the JSON and JUnit reports (read back by Python's own
// parsers), each unit's capture, a unit that goes away mid-run, and Ctrl+C mid-run.
#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

#include "PythonReadBack.h"
#include "TermProcess.h"
#include "TermTestFolder.h"
#include "usb/UnitModels.h"

namespace {

// Every program given here opens the report as sys.argv[1] and prints a few fields, and the test
// compares that printed text. Spacing, key order and attribute order in the report can therefore
// change without breaking a test, while a report that does not parse fails.
std::string Python(const std::string& program, const std::filesystem::path& report) {
    return PythonReadBack(program, report.string());
}

// Adds command files to the folder that TermTestFolder provides. Command files, reports, captures,
// snapshots and settings are all made below that folder, so the tests can use plain names such as
// "checks.txt".
class TermRunTest : public TermTestFolder {
protected:
    // Writes the text byte for byte and returns the path as the command line takes it. The stream
    // is a temporary, closed at the end of its statement, so the file is complete before a child
    // process can open it. A second call with the same name replaces the file.
    std::string File(const std::string& name, const std::string& text) {
        const std::filesystem::path path = folder / name;
        std::ofstream(path, std::ios::binary) << text;
        return path.string();
    }
};

// Line 4 asks for the status, whose reply names the unit: the third unit's answer is wrong.
constexpr const char* kCheckedFile =
    "echo hello\n"
    "#expect ^hello\\r?$\n"
    "# the status names the unit\n"
    "status\n"
    "#expect Unit +Demo PBX [12]\\b\n"
    "#fail out of order\n"
    "echo done\n"
    "#expect done\n";

TEST_F(TermRunTest, ThreeUnitsOneAnswersWronglyAtLine4) {
    const std::string commands = File("checks.txt", kCheckedFile);
    const std::filesystem::path json = folder / "run.json";
    const std::filesystem::path junit = folder / "run.xml";
    std::filesystem::create_directories(folder / "captures");
    const TermResult result =
        RunTerm({"--simulate=3", "--prompt=PBX> ", "--run", commands, "Demo PBX 1", "Demo PBX 2",
                 "Demo PBX 3", "--report=" + json.string(), "--junit=" + junit.string(),
                 "--capture-dir=" + (folder / "captures").string()},
                "");
    // One failed unit is enough for status 1, although the other two passed.
    EXPECT_EQ(result.status, 1) << result.errors;
    // The table has the name, two spaces, then the result. The three names are equally long, so no
    // further padding comes between them.
    EXPECT_NE(result.output.find("Demo PBX 1  passed\n"), std::string::npos) << result.output;
    EXPECT_NE(result.output.find("Demo PBX 2  passed\n"), std::string::npos) << result.output;
    EXPECT_NE(result.output.find("Demo PBX 3  failed at line 4: expected /Unit +Demo PBX [12]\\b/, "
                                 "came \"Unit        Demo PBX 3\\r\\n"),
              std::string::npos)
        << result.output;
    EXPECT_NE(result.output.find("2 of 3 units passed"), std::string::npos);

    // A unit that passed has no "line" key, hence None from get(). linesWritten counts commands
    // only: echo, status and echo make 3 for a passed unit, while unit 3 stopped after status and
    // has 2. splitlines() takes the CR LF off the reply before it is printed.
    EXPECT_EQ(Python(R"(
import json, sys
report = json.load(open(sys.argv[1], encoding="utf-8"))
for unit in report["units"]:
    reply = unit["failures"][0]["reply"].splitlines()[0] if unit["failures"] else ""
    print(unit["unit"], unit["result"], unit.get("line"), unit["linesWritten"], repr(reply))
)",
                     json),
              "Demo PBX 1 passed None 3 ''\n"
              "Demo PBX 2 passed None 3 ''\n"
              "Demo PBX 3 failed 4 2 'Unit        Demo PBX 3'\n");
    // A wrong answer counts under "failures" and leaves "errors" at 0. A passed unit is a test
    // case with no child element.
    EXPECT_EQ(Python(R"(
import sys, xml.etree.ElementTree as ET
suite = ET.parse(sys.argv[1]).getroot()
print(suite.get("tests"), suite.get("failures"), suite.get("errors"))
for case in suite:
    print(case.get("name"), [child.tag for child in case])
)",
                     junit),
              "3 1 0\n"
              "Demo PBX 1 []\n"
              "Demo PBX 2 []\n"
              "Demo PBX 3 ['failure']\n");

    // Each unit's whole exchange, as a capture stores it; the third stopped after the status.
    const std::string first = ReadFile(folder / "captures" / "Demo PBX 1.txt");
    // The unit ends its echo with CR LF, and a capture in the default text mode stores each LF as
    // CR LF, so the file holds CR CR LF here.
    EXPECT_NE(first.find("PBX> echo done\r\r\ndone"), std::string::npos) << first;
    const std::string third = ReadFile(folder / "captures" / "Demo PBX 3.txt");
    EXPECT_NE(third.find("Unit        Demo PBX 3"), std::string::npos);
    EXPECT_EQ(third.find("echo done"), std::string::npos);
}

// The units are chosen by --all here, with no names given, and --parallel=1 lets only one be at
// work at a time.
TEST_F(TermRunTest, EveryUnitPassesOneAtATime) {
    const std::string commands = File("ok.txt", "echo one\n#expect one\necho two\n#expect two\n");
    const TermResult result =
        RunTerm({"--simulate=3", "--prompt=PBX> ", "--parallel=1", "--all", "--run", commands}, "");
    EXPECT_EQ(result.status, 0) << result.errors;
    EXPECT_NE(result.output.find("3 of 3 units passed"), std::string::npos) << result.output;
    // Without a terminal the progress is a line as each unit starts and ends, one after another.
    const std::size_t firstEnd = result.errors.find("Demo PBX 1: passed");
    // Both offsets are into the same error text, so the smaller one was written first.
    const std::size_t secondStart = result.errors.find("Demo PBX 2: started");
    ASSERT_NE(firstEnd, std::string::npos) << result.errors;
    // npos is the largest size_t: without this check, a missing "started" line would satisfy the
    // comparison below.
    ASSERT_NE(secondStart, std::string::npos) << result.errors;
    EXPECT_LT(firstEnd, secondStart);
}

// The same command file runs twice. Without --resume the restart ends the run as disconnected;
// with it, the unit's return lets the remaining line go out and the run passes.
TEST_F(TermRunTest, AUnitThatGoesAwayMidRun) {
    // "restart" takes the demo unit away for a moment, just after (or as) it shows its prompt:
    // the run is then at line 2 or, its reply complete, at line 3, which the delay holds back.
    const std::string commands =
        File("restart.txt", "echo before\nrestart\necho after\n#expect after\n");
    std::filesystem::create_directories(folder / "captures");
    const std::string captures = "--capture-dir=" + (folder / "captures").string();
    TermResult result = RunTerm({"--simulate=1", "--prompt=PBX> ", "--line-delay=300", "--run",
                                 commands, "Demo PBX 1", captures},
                                "");
    EXPECT_EQ(result.status, 1) << result.errors;
    EXPECT_TRUE(result.output.starts_with("Demo PBX 1  disconnected at line 2\n") ||
                result.output.starts_with("Demo PBX 1  disconnected at line 3\n"))
        << result.output;
    EXPECT_EQ(ReadFile(folder / "captures" / "Demo PBX 1.txt").find("echo after"),
              std::string::npos);

    // With --resume it goes on once back, from the first line not written.
    result = RunTerm({"--simulate=1", "--prompt=PBX> ", "--line-delay=300", "--resume", "--run",
                      commands, "Demo PBX 1", captures},
                     "");
    EXPECT_EQ(result.status, 0) << result.output << result.errors;
    // Both runs capture to this same path. The first run already got past "echo before", so
    // finding that echo only once below also requires that the second run began the file anew.
    const std::string capture = ReadFile(folder / "captures" / "Demo PBX 1.txt");
    // Nothing sent twice: each line's echo shows once.
    for (const char* line : {"PBX> echo before", "PBX> restart", "PBX> echo after"}) {
        // The prompt in front ties the match to the echoed command and keeps it off the reply,
        // which is "before" or "after" alone.
        const std::size_t at = capture.find(line);
        EXPECT_NE(at, std::string::npos) << line;
        // The search goes on one character after the first find. If the line was missing, npos + 1
        // wraps round to 0 and the whole text is searched again without a find, so only the check
        // above fails.
        EXPECT_EQ(capture.find(line, at + 1), std::string::npos) << line;
    }
}

// With five units and --parallel=3, three are waiting and two have not begun when the signal
// comes, so one run shows both the "stopped" and the "not reached" result.
TEST_F(TermRunTest, CtrlCStopsEveryUnitAndStillWritesTheReport) {
    // A prompt that never comes: every unit waits on its first reply.
    const std::string commands = File("wait.txt", "echo one\necho two\n");
    const std::filesystem::path json = folder / "stopped.json";
    // TermProcess is used in place of RunTerm because the test has to act while the program runs.
    // The 60 s prompt time-out is longer than all the waits below, so no unit can time out before
    // the signal.
    TermProcess run({{"--simulate=5", "--prompt=NEVER> ", "--timeout=60", "--parallel=3", "--all",
                      "--run", commands, "--report=" + json.string()},
                     std::nullopt,
                     ""});
    ASSERT_TRUE(run.Started());
    // Three units start; wait for them, then Ctrl+C.
    for (int tries = 0;
         tries < 600 && run.Errors().find("Demo PBX 3: started") == std::string::npos; ++tries) {
        // At most 600 sleeps of 10 ms, about 6 s. If the third unit has not started by then the
        // signal is sent all the same, and the checks on the results show it.
        usleep(10'000);
    }
    usleep(200'000);
    run.Signal(SIGINT);
    // 130 is 128 + 2, the number of SIGINT, as shells report a program ended by Ctrl+C.
    EXPECT_EQ(run.Wait(std::chrono::seconds(20)), 130) << run.Errors();
    EXPECT_NE(run.Output().find("Demo PBX 1  stopped at line 1\n"), std::string::npos)
        << run.Output();
    EXPECT_NE(run.Output().find("Demo PBX 5  not reached: the run was stopped before it began\n"),
              std::string::npos)
        << run.Output();
    // The report has all five units in their order, including the two that did not begin, even
    // though the run was cut short.
    EXPECT_EQ(Python(R"(
import json, sys
report = json.load(open(sys.argv[1], encoding="utf-8"))
print(" ".join(unit["result"] for unit in report["units"]))
)",
                     json),
              "stopped stopped stopped not reached not reached\n");
}

// The settings file's command for a unit model comes before its command for every unit;
// --command before both. Demo PBX 1 is of the build's first model, Demo PBX 2 of its second.
TEST_F(TermRunTest, ASnapshotSendsTheCommandOfTheUnitsModel) {
    std::filesystem::create_directories(folder / "config" / "kestrune");
    // std::hex stays set on the stream, so both ids come out in hexadecimal, without "0x" or
    // leading zeros: 0x1209 would be written as 1209.
    std::ofstream(folder / "config" / "kestrune" / "kestrune.conf")
        << "snapshot-command = status\n"
        << "snapshot-command " << std::hex << kUnitModels[1].vendorId << ":"
        << kUnitModels[1].productId << " = time\n";
    const char* saved = std::getenv("XDG_CONFIG_HOME");
    // A copy, since the pointer from getenv may no longer be valid once setenv has changed the
    // variable.
    const std::string savedValue = saved != nullptr ? saved : "";
    ::setenv("XDG_CONFIG_HOME", (folder / "config").c_str(), 1);  // the child's settings file
    const std::string dir = (folder / "snapshots").string();
    TermResult result =
        RunTerm({"--simulate=2", "--prompt=PBX> ", "--snapshot=" + dir, "--all"}, "");
    // The second run has the same settings file but its own snapshot folder, so it too is a first
    // snapshot and has nothing to be compared with.
    std::vector<std::string> withCommand = {"--simulate=2", "--prompt=PBX> ",
                                            "--snapshot=" + (folder / "given").string(),
                                            "--command=time", "--all"};
    const TermResult given = RunTerm(withCommand, "");
    // Put back before the first ASSERT below: a failing ASSERT leaves the test at once, and later
    // tests in this process would inherit the changed variable.
    if (saved != nullptr) {
        ::setenv("XDG_CONFIG_HOME", savedValue.c_str(), 1);
    } else {
        ::unsetenv("XDG_CONFIG_HOME");
    }
    ASSERT_EQ(result.status, 0) << result.errors;
    ASSERT_EQ(given.status, 0) << given.errors;
    // Gives the text of the one file in a unit's folder, or an empty string when the folder is
    // empty. The order of directory entries is unspecified, so the result is definite only while
    // there is a single file, as after one snapshot. A missing folder throws, which fails the
    // test.
    const auto only = [](const std::filesystem::path& unitFolder) {
        const std::filesystem::directory_iterator first(unitFolder);
        return first == std::filesystem::directory_iterator() ? std::string() : ReadFile(*first);
    };
    // No line of the settings names the first model, so unit 1 gets the general command, status,
    // whose reply contains its name.
    EXPECT_NE(only(folder / "snapshots" / "Demo PBX 1").find("Unit        Demo PBX 1"),
              std::string::npos);
    // regex_match must cover the whole file, so a snapshot is the reply alone, such as "12:34:56"
    // and CR LF, with no echoed command and no prompt. The CR is not doubled as it is in a text
    // mode capture.
    const std::regex clock("^\\d\\d:\\d\\d:\\d\\d\r\n$");
    EXPECT_TRUE(std::regex_match(only(folder / "snapshots" / "Demo PBX 2"), clock))
        << only(folder / "snapshots" / "Demo PBX 2");
    // By the settings unit 1 would be sent status; a clock time here shows that --command came
    // first.
    EXPECT_TRUE(std::regex_match(only(folder / "given" / "Demo PBX 1"), clock));
}

// Four comparisons in one snapshot folder, each building on the files left by those before it. The
// exit status follows diff: 0 for no difference, 1 for a difference, 2 for trouble.
TEST_F(TermRunTest, SnapshotsComparedWithTheOneBefore) {
    const std::string dir = (folder / "snapshots").string();
    // The unit's clock: a line that changes from one second to the next.
    const std::vector<std::string> snapshot = {"--simulate=2", "--prompt=PBX> ",
                                               "--snapshot=" + dir, "--command=time", "--all"};
    TermResult result = RunTerm(snapshot, "");
    EXPECT_EQ(result.status, 0) << result.errors;
    // Standard output is kept for diffs. The note about a first snapshot goes to standard error,
    // so a script reading the output sees nothing when there is nothing to compare.
    EXPECT_EQ(result.output, "");
    EXPECT_NE(result.errors.find("Demo PBX 1: first snapshot, kept as " + dir + "/Demo PBX 1/"),
              std::string::npos)
        << result.errors;
    // Each unit has a folder of its own below the snapshot folder, holding one file after one run.
    ASSERT_EQ(
        std::distance(std::filesystem::directory_iterator(folder / "snapshots" / "Demo PBX 2"),
                      std::filesystem::directory_iterator()),
        1);

    // The clock shows whole seconds, so a wait of more than one second makes the two replies
    // differ whenever the first was taken.
    usleep(1'100'000);
    result = RunTerm(snapshot, "");
    EXPECT_EQ(result.status, 1) << result.errors;
    // A diff per unit, the old snapshot's name first; the clock's line changed.
    EXPECT_TRUE(result.output.starts_with("--- " + dir + "/Demo PBX 1/")) << result.output;
    EXPECT_NE(result.output.find("+++ " + dir + "/Demo PBX 2/"), std::string::npos);
    // A unified diff leaves out a length of 1, so "-1 +1" means that one line was replaced by one
    // line.
    EXPECT_NE(result.output.find("@@ -1 +1 @@\n-"), std::string::npos) << result.output;

    // The clock's line left out: nothing changed.
    std::vector<std::string> ignoring = snapshot;
    ignoring.push_back("--ignore=^\\d\\d:\\d\\d:\\d\\d\\r?$");
    // Waits again so that the clock has moved on; otherwise two equal times could give "no change"
    // without --ignore having done anything.
    usleep(1'100'000);
    result = RunTerm(ignoring, "");
    EXPECT_EQ(result.status, 0) << result.output << result.errors;
    EXPECT_NE(result.errors.find("Demo PBX 1: no change since"), std::string::npos);

    // Against a reference copy.
    const std::string reference = File("reference.txt", "Unit        Demo PBX 1\r\n");
    result = RunTerm({"--simulate=2", "--prompt=PBX> ", "--snapshot=" + dir, "--command=status",
                      "--against=" + reference, "Demo PBX 1"},
                     "");
    EXPECT_EQ(result.status, 1) << result.errors;
    EXPECT_TRUE(result.output.starts_with("--- " + reference + "\n")) << result.output;
    // The reference has only the first line of the status reply. That line appears as context,
    // with a space in front, and the reply's next line as an addition. The diff prints its lines
    // with LF alone, although the reference ends its line with CR LF.
    EXPECT_NE(result.output.find("\n Unit        Demo PBX 1\n+Firmware"), std::string::npos)
        << result.output;

    // A unit that is not there is an error, as diff's trouble.
    result = RunTerm({"--simulate=1", "--wait=1", "--prompt=PBX> ", "--snapshot=" + dir,
                      "--command=time", "Nope"},
                     "");
    // Status 2 keeps a unit that could not be read apart from one whose reply changed, which gives
    // 1. --wait=1 keeps the search for the missing name short.
    EXPECT_EQ(result.status, 2);
    EXPECT_NE(result.errors.find("Nope: no snapshot: not reached"), std::string::npos);
}

// Each row is a command line that must be refused with status 2, and a part of the message that
// says why. To cover another rule, add a row; the options of a row should break that rule alone,
// or another message may come first.
TEST(TermRunOverUnitsTable, RefusedCommandLinesAndFiles) {
    const struct {
        std::vector<std::string> arguments;
        const char* inErrors;
    } kCases[] = {
        {{"--simulate", "--run", "/nonexistent/file.txt", "Demo PBX 1"},
         "cannot run /nonexistent/file.txt"},
        {{"--simulate", "--run=/dev/null"}, "--run takes the units' names, or --all"},
        {{"--simulate", "--run=/dev/null", "--all", "Demo PBX 1"},
         "--run takes the units' names, or --all"},
        {{"--simulate", "--run=/dev/null", "A", "A"}, "the unit \"A\" is named twice"},
        {{"--simulate", "--parallel=0", "--run=/dev/null", "--all"},
         "--parallel takes a number of units from 1"},
        {{"--simulate", "--keep-going", "Demo PBX 1"}, "go with --run"},
        {{"--simulate", "--run=/dev/null", "--all", "--serve"}, "--run takes no --serve"},
        {{"--simulate", "--snapshot=/tmp", "--command=x", "--all"}, "--snapshot needs --prompt"},
        {{"--simulate", "--snapshot=/tmp", "--prompt=> ", "--against=/dev/null", "--all"},
         "--against compares one unit"},
        {{"--simulate", "--ignore=x", "Demo PBX 1"}, "go with --snapshot"},
        {{"--simulate", "--remote=site-a", "Demo PBX 1"}, "--remote goes with --run or --snapshot"},
        {{"--simulate", "--remote=-oProxyCommand=x", "--run=/dev/null", "--all"}, "--remote: "},
        {{"--simulate", "--snapshot=/tmp", "--prompt=> ", "--ignore=(", "--all", "--command=x"},
         "--ignore=(: the pattern is not valid"},
    };
    for (const auto& [arguments, inErrors] : kCases) {
        const TermResult result = RunTerm(arguments, "");
        // The expected text is printed on a mismatch because it is what identifies the row. EXPECT
        // lets the remaining rows run.
        EXPECT_EQ(result.status, 2) << inErrors;
        EXPECT_NE(result.errors.find(inErrors), std::string::npos) << result.errors;
    }
}

// A check that does not compile is refused with status 2, where a reply that fails a good check
// gives 1. The line named is that of the check itself, 2, and not that of the command above it.
// The reason after the colon is left unchecked.
TEST_F(TermRunTest, ABadCheckIsNamedWithItsLine) {
    const std::string commands = File("bad.txt", "status\n#expect (open\n");
    const TermResult result = RunTerm({"--simulate", "--run", commands, "--all"}, "");
    EXPECT_EQ(result.status, 2);
    EXPECT_NE(result.errors.find("line 2: the pattern is not valid: "), std::string::npos)
        << result.errors;
}

}  // namespace
