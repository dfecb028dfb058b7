// Runs the built tool on files in a temporary directory and checks its messages, exit status and
// the bytes it leaves behind.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "Bytes.h"
#include "TemporaryDirectory.h"
#include "ToolProcess.h"

namespace {

using Lines = std::vector<std::string>;

std::string CrLf(const Lines& lines) {
    std::string bytes;
    for (const std::string& line : lines) bytes += line + "\r\n";
    return bytes;
}
std::string Lf(const Lines& lines) {
    std::string bytes;
    for (const std::string& line : lines) bytes += line + "\n";
    return bytes;
}

const std::string kDeclaration = "<?xml version=\"1.0\"?>";
const std::string kRootStart = "<userSettings>";
const std::string kRootEnd = "</userSettings>";

const std::string kDefaultFile =
    Lf({kDeclaration, kRootStart, "    <locale>en_US</locale>", "    <alpha>5</alpha>",
        "    <group>", "        <beta>2</beta>", "    </group>", "    <gamma>0</gamma>", kRootEnd});
// Gives a successful run several things to change: the locale line is indented by two blanks, an
// empty line follows it, and group and gamma are absent.
const std::string kUserFile = CrLf(
    {kDeclaration, kRootStart, "  <locale>fr_FR</locale>", "", "    <alpha>9</alpha>", kRootEnd});

// The user's file above after a run with the given language.
std::string UpdatedUserFile(const std::string& language) {
    // The locale line now has four blanks, the empty line is gone, alpha keeps the user's 9
    // instead of the default 5, and the settings found only in kDefaultFile stand before the
    // closing tag.
    return CrLf({kDeclaration, kRootStart, "    <locale>" + language + "</locale>",
                 "    <alpha>9</alpha>", "    <group>", "        <beta>2</beta>", "    </group>",
                 "    <gamma>0</gamma>", kRootEnd});
}

// What stands in the place of one settings file before the run.
struct Entry {
    enum Kind { kMissing, kFile, kDirectory } kind;
    std::string bytes;
};
Entry Missing() { return {Entry::kMissing, ""}; }
Entry File(std::string bytes) { return {Entry::kFile, std::move(bytes)}; }
Entry Folder() { return {Entry::kDirectory, ""}; }

// The path in the last line is the argv[0] that Check passes; change both together.
const char* const kUsage =
    "ERROR: Incorrect number of arguments!\nUSAGE:\nsome/dir/userSettingsUpdate [argv1]\n";

struct RunCase {
    const char* name;
    std::vector<std::string> arguments;
    Entry user;
    Entry defaults;
    int exitStatus;
    std::string standardOutput;
    std::optional<std::string> result;  // the user's file afterwards; kUnchanged: as before
};
// Holds no value, so Check falls back on the bytes the user's file had before the run.
const std::optional<std::string> kUnchanged;

// Check gives each case a directory of its own, while directory_ serves the tests that call
// RunTool themselves.
class ToolRunTest : public testing::Test {
protected:
    static void Prepare(const TemporaryDirectory& directory, const std::string& name,
                        const Entry& entry) {
        if (entry.kind == Entry::kFile) WriteBytes(directory / name, entry.bytes);
        if (entry.kind == Entry::kDirectory) std::filesystem::create_directory(directory / name);
    }

    void Check(const RunCase& c) {
        SCOPED_TRACE(c.name);
        TemporaryDirectory directory;
        Prepare(directory, "userSettings.xml", c.user);
        Prepare(directory, "defaultUserSettings.xml", c.defaults);
        // Taken after the files are laid out and before the tool starts, so a leftover temporary
        // file or a newly created settings file shows up as a difference.
        const std::vector<std::string> entriesBefore = directory.Entries();

        ToolRun run;
        run.directory = directory.Path();
        run.arguments = c.arguments;
        run.programName = "some/dir/userSettingsUpdate";
        const ToolResult result = RunTool(run);

        EXPECT_EQ(result.exitStatus, c.exitStatus);
        EXPECT_EQ(result.standardOutput, c.standardOutput);
        // In these cases the tool's messages belong on standard output, so even a failing run must
        // leave standard error empty.
        EXPECT_EQ(result.standardError, "");
        EXPECT_EQ(directory.Entries(), entriesBefore) << "files appeared or vanished";
        if (c.user.kind == Entry::kFile) {
            EXPECT_EQ(ReadBytes(directory / "userSettings.xml"), c.result.value_or(c.user.bytes));
        }
        if (c.defaults.kind == Entry::kFile) {
            EXPECT_EQ(ReadBytes(directory / "defaultUserSettings.xml"), c.defaults.bytes);
        }
    }

    TemporaryDirectory directory_;
};

// The cases also pin the order of steps: with the user's file missing and a directory as defaults,
// the message names userSettings.xml, so that file is opened first. An empty user's file, or one
// of empty lines, ends the run with status 1 and stays as it was. A merge that finds no default
// lines, or no place for them, only prints a message: the status is 0 and the file is still
// written.
TEST_F(ToolRunTest, ReportsEachFailureWithItsMessageAndExitStatus) {
    const RunCase cases[] = {
        {"success prints nothing",
         {"de_DE"},
         File(kUserFile),
         File(kDefaultFile),
         0,
         "",
         UpdatedUserFile("de_DE")},
        {"no argument, no file opened", {}, Missing(), Missing(), 1, kUsage, kUnchanged},
        {"no argument", {}, File(kUserFile), File(kDefaultFile), 1, kUsage, kUnchanged},
        {"two arguments",
         {"de_DE", "x"},
         File(kUserFile),
         File(kDefaultFile),
         1,
         kUsage,
         kUnchanged},
        {"user file missing, default not opened",
         {"de_DE"},
         Missing(),
         Folder(),
         1,
         "ERROR: Cannot open file userSettings.xml for reading.\n",
         kUnchanged},
        {"user file is a directory",
         {"de_DE"},
         Folder(),
         File(kDefaultFile),
         1,
         "ERROR: Cannot open file userSettings.xml for reading.\n",
         kUnchanged},
        {"default file missing",
         {"de_DE"},
         File(kUserFile),
         Missing(),
         1,
         "ERROR: Cannot open file defaultUserSettings.xml for reading.\n",
         kUnchanged},
        {"default file is a directory",
         {"de_DE"},
         File(kUserFile),
         Folder(),
         1,
         "ERROR: Cannot open file defaultUserSettings.xml for reading.\n",
         kUnchanged},
        {"empty user file stays",
         {"de_DE"},
         File(""),
         File(kDefaultFile),
         1,
         "ERROR: Unable to change language.\n",
         kUnchanged},
        {"user file of empty lines stays",
         {"de_DE"},
         File("\n\r\n\n"),
         File(kDefaultFile),
         1,
         "ERROR: Cannot add new lines.\n",
         kUnchanged},
        {"empty default file: reported, locale still set",
         {"de_DE"},
         File(kUserFile),
         File(""),
         0,
         "ERROR: Cannot get lines from file defaultUserSettings.xml.\n",
         CrLf({kDeclaration, kRootStart, "    <locale>de_DE</locale>", "    <alpha>9</alpha>",
               kRootEnd})},
        {"user file without settings: reported, still written",
         {"de_DE"},
         File(Lf({kDeclaration, kRootStart, kRootEnd})),
         File(kDefaultFile),
         0,
         "ERROR: Cannot insert new lines into file userSettings.xml.\n",
         CrLf({kDeclaration, kRootStart, kRootEnd})},
    };
    for (const RunCase& c : cases) Check(c);
}

// The language goes between the tags byte for byte, with no trimming, XML escaping or check of its
// encoding; the one exception is an empty argument, which yields en_US.
TEST_F(ToolRunTest, InsertsTheLanguageAsGiven) {
    const std::string longLanguage(10000, 'L');
    const RunCase cases[] = {
        {"empty argument means en_US",
         {""},
         File(kUserFile),
         File(kDefaultFile),
         0,
         "",
         UpdatedUserFile("en_US")},
        {"blanks only",
         {"   "},
         File(kUserFile),
         File(kDefaultFile),
         0,
         "",
         UpdatedUserFile("   ")},
        {"quotes and XML specials",
         {"\"q\" 'a' <b>&amp;</b>"},
         File(kUserFile),
         File(kDefaultFile),
         0,
         "",
         UpdatedUserFile("\"q\" 'a' <b>&amp;</b>")},
        {"10,000 characters",
         {longLanguage},
         File(kUserFile),
         File(kDefaultFile),
         0,
         "",
         UpdatedUserFile(longLanguage)},
        {"invalid UTF-8",
         {"\xFF\xC3("},
         File(kUserFile),
         File(kDefaultFile),
         0,
         "",
         UpdatedUserFile("\xFF\xC3(")},
    };
    for (const RunCase& c : cases) Check(c);
}

// Where no place to insert is found, the user's lines are still written back with CR LF. A lone CR
// does not end a line, so three CRs are one line and come back as those three bytes plus CR LF. A
// single line that holds the whole document is replaced entirely by the new locale line.
TEST_F(ToolRunTest, KeepsEveryByteOfOddInput) {
    const std::string bom = "\xEF\xBB\xBF";
    const std::string nulName = Bytes("<a\0b>1</a\0b>");
    const std::string binary = Bytes("\x00\x01\x02\xFF\xFE<\x00>\x7F\r\x80");
    // Where the merge works, the user's value wins and only settings absent from the user's file
    // are added. In the byte-order mark case the locale line gets four blanks of indent, while the
    // copied line for a keeps the two it has in the defaults.
    const RunCase cases[] = {
        {"binary user file without line end",
         {"x"},
         File(binary),
         File(kDefaultFile),
         0,
         "ERROR: Cannot insert new lines into file userSettings.xml.\n",
         binary + "\r\n"},
        {"binary default file",
         {"x"},
         File(kUserFile),
         File(binary),
         0,
         "ERROR: Cannot insert new lines into file userSettings.xml.\n",
         CrLf({kDeclaration, kRootStart, "    <locale>x</locale>", "    <alpha>9</alpha>",
               kRootEnd})},
        {"NUL bytes in settings",
         {"x"},
         File(Lf({kDeclaration, kRootStart, "    " + nulName, kRootEnd})),
         File(
             Lf({kDeclaration, kRootStart, Bytes("    <a\0b>2</a\0b>"), "    <c>3</c>", kRootEnd})),
         0,
         "",
         CrLf({kDeclaration, kRootStart, "    " + nulName, "    <c>3</c>", kRootEnd})},
        {"no line end at all",
         {"x"},
         File("<userSettings><locale>y</locale></userSettings>"),
         File(kDefaultFile),
         0,
         "ERROR: Cannot insert new lines into file userSettings.xml.\n",
         "    <locale>x</locale>\r\n"},
        {"only CRs",
         {"x"},
         File("\r\r\r"),
         File(kDefaultFile),
         0,
         "ERROR: Cannot insert new lines into file userSettings.xml.\n",
         "\r\r\r\r\n"},
        {"byte-order marks kept",
         {"x"},
         File(Lf({bom + kDeclaration, kRootStart, "  <locale>y</locale>", kRootEnd})),
         File(Lf({bom + kDeclaration, kRootStart, "  <locale>z</locale>", "  <a>1</a>", kRootEnd})),
         0,
         "",
         CrLf({bom + kDeclaration, kRootStart, "    <locale>x</locale>", "  <a>1</a>", kRootEnd})},
        {"invalid UTF-8",
         {"x"},
         File(Lf({kDeclaration, kRootStart, "    <a>\xFF\xFE</a>", kRootEnd})),
         File(Lf({kDeclaration, kRootStart, "    <a>1</a>", "    <b>\xC3(</b>", kRootEnd})),
         0,
         "",
         CrLf({kDeclaration, kRootStart, "    <a>\xFF\xFE</a>", "    <b>\xC3(</b>", kRootEnd})},
    };
    for (const RunCase& c : cases) Check(c);
}

// The line has 100 << 20 = 104,857,600 characters between its tags. It must come back whole
// instead of the default 0, and the added setting shows that the merge still took place.
TEST_F(ToolRunTest, CarriesASingleHundredMegabyteLineWhole) {
    const std::string big = "    <big>" + std::string(100 << 20, 'x') + "</big>";
    Check({"100 MB line",
           {"x"},
           File(Lf({kDeclaration, kRootStart, big, kRootEnd})),
           File(Lf({kDeclaration, kRootStart, "    <big>0</big>", "    <new>1</new>", kRootEnd})),
           0,
           "",
           CrLf({kDeclaration, kRootStart, big, "    <new>1</new>", kRootEnd})});
}

// With argc == 0 there is no program name to print, so the usage line starts with the blank before
// [argv1]. The run needs no settings files, since the argument count is checked first.
TEST_F(ToolRunTest, StartsWithoutAnArgumentVector) {
    ToolRun run;
    run.directory = directory_.Path();
    run.emptyArgumentVector = true;
    const ToolResult result = RunTool(run);
    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_EQ(result.standardOutput, "ERROR: Incorrect number of arguments!\nUSAGE:\n [argv1]\n");
    EXPECT_EQ(result.standardError, "");
}

// The replaced file gets 0666 with the umask bits cleared: 0666 for umask 0, 0644 for 022 and 0600
// for 077. The old file's 0604 matches none of these, so carrying the old bits over would fail in
// each round.
TEST_F(ToolRunTest, GivesTheNewFileTheBitsOfAFreshFile) {
    for (const mode_t mask : {mode_t{0}, mode_t{022}, mode_t{077}}) {
        SCOPED_TRACE(testing::Message() << "umask " << std::oct << mask);
        // The previous round replaced the content, so it is written again; chmod has to follow
        // because a rewritten file keeps the mode that the last run left.
        WriteBytes(directory_ / "userSettings.xml", kUserFile);
        WriteBytes(directory_ / "defaultUserSettings.xml", kDefaultFile);
        chmod((directory_ / "userSettings.xml").c_str(), 0604);
        ToolRun run;
        run.directory = directory_.Path();
        run.arguments = {"de_DE"};
        run.umask = mask;
        EXPECT_EQ(RunTool(run).exitStatus, 0);
        struct stat status {};
        ASSERT_EQ(stat((directory_ / "userSettings.xml").c_str(), &status), 0);
        // 07777 drops the file type from st_mode but keeps the set-id and sticky bits, which must
        // be clear.
        EXPECT_EQ(status.st_mode & 07777, 0666 & ~mask);
    }
}

// The user's file must survive a run that cannot replace it. These runs happen for real: as
// root the tool runs under the unprivileged "nobody" id, since root may write anywhere.
class ReplaceFailureTest : public testing::Test {
protected:
    static constexpr uid_t kNobody = 65534;

    // The test's own user writes the files, so under root they and the directory belong to root
    // while the tool runs as kNobody. Tests adjust run_ after this point.
    void SetUp() override {
        WriteBytes(directory_ / "userSettings.xml", kUserFile);
        WriteBytes(directory_ / "defaultUserSettings.xml", kDefaultFile);
        run_.directory = directory_.Path();
        run_.arguments = {"de_DE"};
        if (geteuid() == 0) run_.userId = kNobody;
    }

    // Entries sorts its names, so the expected list must be in that order; a leftover temporary
    // file would appear as an extra name.
    void ExpectUntouched(const std::string& userBytes = kUserFile) {
        EXPECT_EQ(ReadBytes(directory_ / "userSettings.xml"), userBytes);
        EXPECT_EQ(ReadBytes(directory_ / "defaultUserSettings.xml"), kDefaultFile);
        EXPECT_EQ(directory_.Entries(), (Lines{"defaultUserSettings.xml", "userSettings.xml"}));
    }

    TemporaryDirectory directory_;
    ToolRun run_;
};

TEST_F(ReplaceFailureTest, ReadOnlyDirectoryStopsTheRunBeforeAnyWork) {
    // With an empty user's file the run would otherwise fail later, at the locale step.
    for (const std::string& userBytes : {kUserFile, std::string()}) {
        SCOPED_TRACE(userBytes.empty() ? "empty user file" : "user file");
        WriteBytes(directory_ / "userSettings.xml", userBytes);
        // Replacing a file changes its directory, so write permission on the directory decides
        // here, not the mode of the file.
        chmod(directory_.Path().c_str(), 0555);
        const ToolResult result = RunTool(run_);
        chmod(directory_.Path().c_str(), 0755);
        EXPECT_EQ(result.exitStatus, 1);
        EXPECT_EQ(result.standardOutput, "");
        EXPECT_EQ(result.standardError, "ERROR: Could not delete file userSettings.xml\n");
        ExpectUntouched(userBytes);
    }
}

// Mode 01777 lets everyone create files, but the sticky bit allows only the file's owner, the
// directory's owner or root to remove or rename an entry. Root owns both here, so the tool under
// kNobody is refused. Without root the test's user would own both.
TEST_F(ReplaceFailureTest, StickyDirectoryProtectsAnotherUsersFile) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to own the file as another user";
    chmod(directory_.Path().c_str(), 01777);
    const ToolResult result = RunTool(run_);
    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_EQ(result.standardOutput, "");
    EXPECT_EQ(result.standardError, "ERROR: Could not delete file userSettings.xml\n");
    ExpectUntouched();
}

// The directory still belongs to root, but under the sticky bit owning the file is enough to
// replace it.
TEST_F(ReplaceFailureTest, StickyDirectoryLetsTheOwnerReplaceTheFile) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to hand the file to another user";
    chmod(directory_.Path().c_str(), 01777);
    ASSERT_EQ(chown((directory_ / "userSettings.xml").c_str(), kNobody, kNobody), 0);
    const ToolResult result = RunTool(run_);
    EXPECT_EQ(result.exitStatus, 0);
    EXPECT_EQ(result.standardError, "");
    EXPECT_EQ(ReadBytes(directory_ / "userSettings.xml"), UpdatedUserFile("de_DE"));
    EXPECT_EQ(directory_.Entries(), (Lines{"defaultUserSettings.xml", "userSettings.xml"}));
}

// The tool runs as the test's own user here: under kNobody it could not write to root's directory
// and would stop before it reached the write.
TEST_F(ReplaceFailureTest, FailedWriteKeepsTheOldFileAndLeavesNoTemporaryFile) {
    // Past this file size every write fails with EFBIG, as on a full disk.
    run_.userId.reset();
    // The old file has 106 bytes and the updated one 179. Limit 0 lets no byte through, 40 ends
    // one byte into the locale line, and 116 is more than the old file but still less than the new
    // one.
    for (const rlim_t limit : {rlim_t{0}, rlim_t{40}, rlim_t{kUserFile.size() + 10}}) {
        SCOPED_TRACE(testing::Message() << "limit " << limit);
        run_.fileSizeLimit = limit;
        const ToolResult result = RunTool(run_);
        EXPECT_EQ(result.exitStatus, 1);
        EXPECT_EQ(result.standardOutput, "ERROR: Cound not create file userSettings.xml\n");
        EXPECT_EQ(result.standardError, "");
        ExpectUntouched();
    }
}

}  // namespace

namespace {

// A kill at any moment, even with the new file half written, must leave the user's file whole:
// either as it was or completely replaced. A leftover temporary file is allowed.
TEST(KilledRunTest, LeavesEitherTheOldOrTheNewFileWhole) {
    std::string defaults = "<?xml version=\"1.0\"?>\n<userSettings>\n";
    std::string user = "<?xml version=\"1.0\"?>\r\n<userSettings>\r\n";
    // The user's file lacks every tenth setting, so it has 45,000 of the 50,000 and a full run
    // adds 5,000. The values 1 and 2 tell the two sources apart.
    for (int i = 0; i < 50000; ++i) {
        const std::string name = "setting" + std::to_string(i);
        defaults += "    <" + name + ">1</" + name + ">\n";
        if (i % 10 != 0) user += "    <" + name + ">2</" + name + ">\r\n";
    }
    defaults += "</userSettings>\n";
    user += "</userSettings>\r\n";

    const auto prepare = [&](const TemporaryDirectory& directory) {
        WriteBytes(directory / "userSettings.xml", user);
        WriteBytes(directory / "defaultUserSettings.xml", defaults);
    };
    ToolRun run;
    run.arguments = {"de_DE"};

    // An undisturbed run supplies both the time to spread the kills over and the bytes that a
    // completed replacement must have.
    TemporaryDirectory reference;
    prepare(reference);
    run.directory = reference.Path();
    const auto start = std::chrono::steady_clock::now();
    ASSERT_EQ(RunTool(run).exitStatus, 0);
    const auto duration = std::chrono::duration_cast<std::chrono::microseconds>(
        std::chrono::steady_clock::now() - start);
    const std::string updated = ReadBytes(reference / "userSettings.xml");
    // If both were equal, the rounds below could not tell a kept file from a replaced one.
    ASSERT_NE(updated, user);

    constexpr int kRounds = 24;
    int roundsKeepingTheOldFile = 0;
    for (int round = 0; round <= kRounds; ++round) {
        SCOPED_TRACE(testing::Message() << "round " << round);
        TemporaryDirectory directory;
        prepare(directory);
        run.directory = directory.Path();
        // The kill moves from the start to the full length of the reference run: for 240 ms, round
        // 1 waits 10 ms, round 12 waits 120 ms and round 24 all 240 ms. In round 0 the delay is
        // zero but still set, so the kill is not skipped.
        run.killAfter = duration * round / kRounds;
        const ToolResult result = RunTool(run);
        // 0 means the tool finished before its kill, -1 that a signal ended it; another status
        // would be a failure of its own.
        EXPECT_TRUE(result.exitStatus == 0 || result.exitStatus == -1);
        ASSERT_TRUE(std::filesystem::exists(directory / "userSettings.xml"));
        const std::string bytes = ReadBytes(directory / "userSettings.xml");
        // The comparison yields a plain bool, so a mismatch prints the size and not the whole
        // content.
        EXPECT_TRUE(bytes == user || bytes == updated) << "a file of " << bytes.size() << " bytes";
        if (bytes == user) ++roundsKeepingTheOldFile;
        for (const std::string& name : directory.Entries()) {
            EXPECT_TRUE(name == "userSettings.xml" || name == "defaultUserSettings.xml" ||
                        name.starts_with("userSettings.xml.new-"))
                << name;
        }
    }
    // Recorded without a check, because how many rounds end before the replacement depends on the
    // speed of the machine.
    RecordProperty("RoundsKeepingTheOldFile", roundsKeepingTheOldFile);
}

}  // namespace
