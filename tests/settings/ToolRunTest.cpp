// Runs the built tool on files in a temporary directory and checks its messages, exit status and
// the bytes it leaves behind.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "Bytes.h"
#include "TemporaryDirectory.h"
#include "ToolProcess.h"

namespace {

using Lines = std::vector<std::string>;

// The last line gets an end too: {"a", "b"} becomes "a\r\nb\r\n".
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

// The two files differ on purpose. This one has LF ends and the user's has CR LF, alpha is 5 here
// and 9 there, and group and gamma stand only here, so a result shows which file each line came
// from.
const std::string kDefaultFile =
    Lf({kDeclaration, kRootStart, "    <locale>en_US</locale>", "    <alpha>5</alpha>",
        "    <group>", "        <beta>2</beta>", "    </group>", "    <gamma>0</gamma>", kRootEnd});
const std::string kUserFile = CrLf(
    {kDeclaration, kRootStart, "  <locale>fr_FR</locale>", "", "    <alpha>9</alpha>", kRootEnd});

// The user's file above after a run with the given language.
std::string UpdatedUserFile(const std::string& language) {
    // Compared with kUserFile, the locale line is rewritten with four blanks of indent, the empty
    // line is gone, the user's alpha of 9 wins over the default's 5, and the missing group and
    // gamma are added before the root's end.
    return CrLf({kDeclaration, kRootStart, "    <locale>" + language + "</locale>",
                 "    <alpha>9</alpha>", "    <group>", "        <beta>2</beta>", "    </group>",
                 "    <gamma>0</gamma>", kRootEnd});
}

// What stands in the place of one settings file before the run.
struct Entry {
    enum Kind { kMissing, kFile, kDirectory, kPipe, kLink, kSparse } kind;
    std::string bytes;        // a file's bytes; a link's target
    std::uintmax_t size = 0;  // a sparse file's size
};
Entry Missing() { return {Entry::kMissing, ""}; }
Entry File(std::string bytes) { return {Entry::kFile, std::move(bytes)}; }
Entry Folder() { return {Entry::kDirectory, ""}; }
Entry Pipe() { return {Entry::kPipe, ""}; }
Entry Link(std::string target) { return {Entry::kLink, std::move(target)}; }
Entry Sparse(std::uintmax_t size) { return {Entry::kSparse, "", size}; }

// The path in the text is the argv[0] that Check passes, not the place of the binary.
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
// An empty optional. Check replaces it by the bytes the user's file had before the run.
const std::optional<std::string> kUnchanged;

// Check gives each case a directory of its own; directory_ serves the tests that lay out their
// files themselves.
class ToolRunTest : public testing::Test {
protected:
    static void Prepare(const TemporaryDirectory& directory, const std::string& name,
                        const Entry& entry) {
        // A missing entry matches none of these branches, so nothing is created for it.
        if (entry.kind == Entry::kFile) WriteBytes(directory / name, entry.bytes);
        if (entry.kind == Entry::kDirectory) std::filesystem::create_directory(directory / name);
        if (entry.kind == Entry::kPipe) {
            ASSERT_EQ(mkfifo((directory / name).c_str(), 0644), 0);
        }
        if (entry.kind == Entry::kLink)
            std::filesystem::create_symlink(entry.bytes, directory / name);
        if (entry.kind == Entry::kSparse) {
            WriteBytes(directory / name, "");
            // Growing the file this way writes no data, so on file systems with sparse files a
            // case over 256 MiB takes hardly any disk space.
            std::filesystem::resize_file(directory / name, entry.size);
        }
    }

    void Check(const RunCase& c) {
        SCOPED_TRACE(c.name);
        TemporaryDirectory directory;
        Prepare(directory, "userSettings.xml", c.user);
        Prepare(directory, "defaultUserSettings.xml", c.defaults);
        // Taken before the run, so that a leftover temporary file, a vanished file or one created
        // in place of a missing one all show up as a difference.
        const std::vector<std::string> entriesBefore = directory.Entries();

        ToolRun run;
        run.directory = directory.Path();
        run.arguments = c.arguments;
        run.programName = "some/dir/userSettingsUpdate";
        const ToolResult result = RunTool(run);

        EXPECT_EQ(result.exitStatus, c.exitStatus);
        EXPECT_EQ(result.standardOutput, c.standardOutput);
        // The cases run through Check expect their messages on standard output, so anything on
        // standard error is a failure.
        EXPECT_EQ(result.standardError, "");
        EXPECT_EQ(directory.Entries(), entriesBefore) << "files appeared or vanished";
        // Only regular files are read back. Opening a pipe without a writer would block the test,
        // and the other kinds have no bytes of their own to compare.
        if (c.user.kind == Entry::kFile) {
            EXPECT_EQ(ReadBytes(directory / "userSettings.xml"), c.result.value_or(c.user.bytes));
        }
        if (c.defaults.kind == Entry::kFile) {
            EXPECT_EQ(ReadBytes(directory / "defaultUserSettings.xml"), c.defaults.bytes);
        }
    }

    TemporaryDirectory directory_;
};

TEST_F(ToolRunTest, ReportsEachFailureWithItsMessageAndExitStatus) {
    // Where both files are unusable, the message tells which step comes first: the argument count
    // before any file, then the user's file before the default one. The last two cases print an
    // ERROR and still end with status 0, because the user's file is written all the same, with CR
    // LF ends.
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

// A named pipe would hold the run forever, a device such as /dev/zero fill the memory until the
// tool dies: only a regular file of at most 256 MiB is read.
TEST_F(ToolRunTest, ReadsOnlyRegularFilesOfAtMost256MiB) {
    const char* const kUserRefused = "ERROR: Cannot open file userSettings.xml for reading.\n";
    const char* const kDefaultRefused =
        "ERROR: Cannot open file defaultUserSettings.xml for reading.\n";
    // 268435457 bytes, one more than the bound.
    const std::uintmax_t kOverBound = (std::uintmax_t{256} << 20) + 1;
    // The link to /dev/null shows that the refusal happens at opening: read as an empty file, it
    // would get as far as "Unable to change language" instead, as an empty user's file does.
    const RunCase cases[] = {
        {"user file a named pipe",
         {"de_DE"},
         Pipe(),
         File(kDefaultFile),
         1,
         kUserRefused,
         kUnchanged},
        {"default file a named pipe",
         {"de_DE"},
         File(kUserFile),
         Pipe(),
         1,
         kDefaultRefused,
         kUnchanged},
        {"user file a link to /dev/zero",
         {"de_DE"},
         Link("/dev/zero"),
         File(kDefaultFile),
         1,
         kUserRefused,
         kUnchanged},
        {"default file a link to /dev/zero",
         {"de_DE"},
         File(kUserFile),
         Link("/dev/zero"),
         1,
         kDefaultRefused,
         kUnchanged},
        {"user file a link to /dev/null",
         {"de_DE"},
         Link("/dev/null"),
         File(kDefaultFile),
         1,
         kUserRefused,
         kUnchanged},
        {"user file over 256 MiB",
         {"de_DE"},
         Sparse(kOverBound),
         File(kDefaultFile),
         1,
         kUserRefused,
         kUnchanged},
        {"default file over 256 MiB",
         {"de_DE"},
         File(kUserFile),
         Sparse(kOverBound),
         1,
         kDefaultRefused,
         kUnchanged},
    };
    for (const RunCase& c : cases) Check(c);
}

// Memory that runs out is a failure of the step that needed it, never an uncaught exception and
// a core: one message, status 1, the old file kept.
TEST_F(ToolRunTest, RunningOutOfMemoryIsAFailedStep) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    // These macros are GCC's, while Clang answers through __has_feature. That is asked in a nested
    // #if, because a compiler without it could not parse the call in the same condition.
    GTEST_SKIP() << "a sanitizer's shadow memory does not fit a limited address space";
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
    GTEST_SKIP() << "a sanitizer's shadow memory does not fit a limited address space";
#endif
#endif
    const std::string big = "    <big>" + std::string(100 << 20, 'x') + "</big>";
    const std::string user = Lf({kDeclaration, kRootStart, big, kRootEnd});
    WriteBytes(directory_ / "userSettings.xml", user);
    WriteBytes(directory_ / "defaultUserSettings.xml", kDefaultFile);
    // Which step runs out depends on the platform and its allocator, so any of these messages will
    // do, but it must be the only output.
    const std::vector<std::string> messages = {
        "ERROR: Cannot open file userSettings.xml for reading.\n",
        "ERROR: Unable to change language.\n", "ERROR: Cannot add new lines.\n",
        "ERROR: Cound not create file userSettings.xml\n"};
    int failedRuns = 0;
    // One copy of the long line takes 100 MiB, so the limits leave room for at most one, two and
    // four copies, and memory can run out at different steps. A run that manages within its limit
    // may succeed.
    for (const rlim_t limit : {rlim_t{150} << 20, rlim_t{300} << 20, rlim_t{450} << 20}) {
        SCOPED_TRACE(testing::Message() << "address space " << (limit >> 20) << " MiB");
        ToolRun run;
        run.directory = directory_.Path();
        run.arguments = {"de_DE"};
        run.memoryLimit = limit;
        const ToolResult result = RunTool(run);
        // A status of -1 means that the tool did not exit by itself, as after the abort that an
        // uncaught exception causes.
        EXPECT_TRUE(result.exitStatus == 0 || result.exitStatus == 1)
            << "ended by a signal: " << result.exitStatus;
        if (result.exitStatus == 1) {
            ++failedRuns;
            EXPECT_NE(std::find(messages.begin(), messages.end(), result.standardOutput),
                      messages.end())
                << result.standardOutput;
            EXPECT_EQ(ReadBytes(directory_ / "userSettings.xml"), user);
        }
        EXPECT_EQ(result.standardError, "");
        EXPECT_EQ(directory_.Entries(), (Lines{"defaultUserSettings.xml", "userSettings.xml"}));
        // A successful run has replaced the file, so the next limit starts again from the same
        // bytes.
        WriteBytes(directory_ / "userSettings.xml", user);
    }
    // If all runs succeeded, the checks for a failed step above would never have been reached.
    EXPECT_GT(failedRuns, 0) << "no limit was small enough to make the run fail";
}

TEST_F(ToolRunTest, InsertsTheLanguageAsGiven) {
    const std::string longLanguage(10000, 'L');
    // Only the empty argument is replaced, by en_US. Blanks are not trimmed, markup is not escaped
    // and invalid UTF-8 is not rejected: "&amp;" goes in as these five characters.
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

TEST_F(ToolRunTest, KeepsEveryByteOfOddInput) {
    const std::string bom = "\xEF\xBB\xBF";
    // Bytes takes the length from the array. A std::string made from the plain literal would end
    // at the first NUL, after "<a".
    const std::string nulName = Bytes("<a\0b>1</a\0b>");
    // There is no LF in it, so the whole counts as one line; the CR near its end is ordinary
    // content.
    const std::string binary = Bytes("\x00\x01\x02\xFF\xFE<\x00>\x7F\r\x80");
    // Only LF ends a line. "\r\r\r" is therefore one line of three CRs and comes out as
    // "\r\r\r\r\n". In the case without a line end the whole file is the locale line, so the new
    // locale line takes the place of all of it. Names match with their NUL bytes, so the user's
    // value of 1 stays and only c is added. An inserted line keeps the indent it has in the
    // default file.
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

TEST_F(ToolRunTest, CarriesASingleHundredMegabyteLineWhole) {
    // 104857600 characters between the tags, well under the 256 MiB bound.
    const std::string big = "    <big>" + std::string(100 << 20, 'x') + "</big>";
    // The user's value has to win over the default's 0 and come back complete, with only the new
    // setting added after it.
    Check({"100 MB line",
           {"x"},
           File(Lf({kDeclaration, kRootStart, big, kRootEnd})),
           File(Lf({kDeclaration, kRootStart, "    <big>0</big>", "    <new>1</new>", kRootEnd})),
           0,
           "",
           CrLf({kDeclaration, kRootStart, big, "    <new>1</new>", kRootEnd})});
}

// The directory is empty, so the result also shows that the arguments are checked before any file
// is opened. With no argv[0], the usage line has nothing before its blank.
TEST_F(ToolRunTest, StartsWithoutAnArgumentVector) {
    ToolRun run;
    run.directory = directory_.Path();
    run.emptyArgumentVector = true;
    const ToolResult result = RunTool(run);
    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_EQ(result.standardOutput, "ERROR: Incorrect number of arguments!\nUSAGE:\n [argv1]\n");
    EXPECT_EQ(result.standardError, "");
}

// Settings the user kept private must not become readable by all, whatever the umask; run by
// root in a user's folder, the file stays the user's.
TEST_F(ToolRunTest, KeepsThePermissionBitsOfTheOldFile) {
    // Each pair would come out differently if the new file got its mode from the umask: with 077,
    // 0644 would shrink to 0600, and with 0, 0600 would widen to 0666. 0440 is a file its owner
    // cannot write.
    const struct {
        mode_t mask;
        mode_t bits;
    } cases[] = {{0, 0600}, {022, 0600}, {077, 0644}, {022, 0604}, {0, 0440}};
    for (const auto& c : cases) {
        const mode_t mask = c.mask;
        SCOPED_TRACE(testing::Message() << "umask " << std::oct << mask << ", bits " << c.bits);
        WriteBytes(directory_ / "userSettings.xml", kUserFile);
        WriteBytes(directory_ / "defaultUserSettings.xml", kDefaultFile);
        // Set by chmod after the writing, so the test's own umask has no say in the starting bits.
        chmod((directory_ / "userSettings.xml").c_str(), c.bits);
        const bool asRoot = geteuid() == 0;
        // Here the tool runs as root too. The file it creates would belong to root unless it is
        // handed back to the old owner and group.
        if (asRoot) {
            ASSERT_EQ(chown((directory_ / "userSettings.xml").c_str(), 65534, 65534), 0);
        }
        ToolRun run;
        run.directory = directory_.Path();
        run.arguments = {"de_DE"};
        // Applied in the child just before the tool starts; the umask of the test stays as it is.
        run.umask = mask;
        EXPECT_EQ(RunTool(run).exitStatus, 0);
        struct stat status {};
        ASSERT_EQ(stat((directory_ / "userSettings.xml").c_str(), &status), 0);
        EXPECT_EQ(status.st_mode & 07777, c.bits);
        if (asRoot) {
            EXPECT_EQ(status.st_uid, 65534u);
            EXPECT_EQ(status.st_gid, 65534u);
        }
    }
}

// The user's file must survive a run that cannot replace it. These runs happen for real: as
// root the tool runs under the unprivileged "nobody" id, since root may write anywhere.
class ReplaceFailureTest : public testing::Test {
protected:
    static constexpr uid_t kNobody = 65534;

    void SetUp() override {
        WriteBytes(directory_ / "userSettings.xml", kUserFile);
        WriteBytes(directory_ / "defaultUserSettings.xml", kDefaultFile);
        run_.directory = directory_.Path();
        run_.arguments = {"de_DE"};
        // Permission bits do not stop root, so the refusals expected here would not happen. Any
        // other user runs the tool under their own id.
        if (geteuid() == 0) run_.userId = kNobody;
    }

    // The listing is compared as well, so a temporary file left beside the two settings files
    // fails the test.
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
        // Files in a directory without write permission can still be read, but no entry can be
        // created, removed or renamed.
        chmod(directory_.Path().c_str(), 0555);
        const ToolResult result = RunTool(run_);
        // Put back before the checks, so that the next round and the removal of the directory find
        // it writable.
        chmod(directory_.Path().c_str(), 0755);
        EXPECT_EQ(result.exitStatus, 1);
        EXPECT_EQ(result.standardOutput, "");
        // An empty user's file would otherwise give "Unable to change language" on standard
        // output. Getting this message instead shows that the question of replacing comes before
        // the locale step.
        EXPECT_EQ(result.standardError, "ERROR: Could not delete file userSettings.xml\n");
        ExpectUntouched(userBytes);
    }
}

TEST_F(ReplaceFailureTest, StickyDirectoryProtectsAnotherUsersFile) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to own the file as another user";
    // In a sticky directory anyone may create files, but only the owner of a file, the owner of
    // the directory or root may remove or rename it. Being able to create a file here therefore
    // says nothing about replacing the old one, which belongs to root while the tool runs as
    // kNobody.
    chmod(directory_.Path().c_str(), 01777);
    const ToolResult result = RunTool(run_);
    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_EQ(result.standardOutput, "");
    EXPECT_EQ(result.standardError, "ERROR: Could not delete file userSettings.xml\n");
    ExpectUntouched();
}

TEST_F(ReplaceFailureTest, StickyDirectoryLetsTheOwnerReplaceTheFile) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to hand the file to another user";
    chmod(directory_.Path().c_str(), 01777);
    // Only the user's file changes hands. The directory stays root's, so owning the file must be
    // enough to replace it; the default file is merely read.
    ASSERT_EQ(chown((directory_ / "userSettings.xml").c_str(), kNobody, kNobody), 0);
    const ToolResult result = RunTool(run_);
    EXPECT_EQ(result.exitStatus, 0);
    EXPECT_EQ(result.standardError, "");
    EXPECT_EQ(ReadBytes(directory_ / "userSettings.xml"), UpdatedUserFile("de_DE"));
    EXPECT_EQ(directory_.Entries(), (Lines{"defaultUserSettings.xml", "userSettings.xml"}));
}

// With no free inode nothing is wrong with deleting: the new file cannot be made, and that is
// what the message says.
TEST_F(ReplaceFailureTest, AFolderWithoutAFreeInodeIsReportedAsTheFailedCreation) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to mount a small file system";
    const std::filesystem::path disk = directory_ / "disk";
    std::filesystem::create_directory(disk);
    // A file system of its own can run out of inodes without touching the machine's. Even root may
    // be refused the mount, for instance in a container, and then the test is skipped.
    if (mount("tmpfs", disk.c_str(), "tmpfs", 0, "size=1m,nr_inodes=16") != 0) {
        GTEST_SKIP() << "cannot mount a file system here: " << std::strerror(errno);
    }
    // Unmounts on each way out of the test, also after a failed assertion, and before the fixture
    // removes the directory the disk is mounted in. MNT_DETACH lets this work even while something
    // still uses the mount.
    struct Unmount {
        std::string path;
        ~Unmount() { umount2(path.c_str(), MNT_DETACH); }
    } unmount{disk.string()};
    WriteBytes(disk / "userSettings.xml", kUserFile);
    WriteBytes(disk / "defaultUserSettings.xml", kDefaultFile);
    // Empty files use up inodes but no data blocks, so it is the inodes that run out and not the
    // space. O_EXCL makes sure that each round takes a new one.
    for (int i = 0;; ++i) {
        const std::string name = (disk / ("fill" + std::to_string(i))).string();
        const int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
        if (fd < 0) {
            ASSERT_EQ(errno, ENOSPC);
            break;
        }
        close(fd);
    }
    run_.directory = disk;
    // Run as root, so that no missing permission can be the reason for the failure.
    run_.userId.reset();
    const ToolResult result = RunTool(run_);
    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_EQ(result.standardOutput, "ERROR: Cound not create file userSettings.xml\n");
    EXPECT_EQ(result.standardError, "");
    EXPECT_EQ(ReadBytes(disk / "userSettings.xml"), kUserFile);
}

// A run killed before its rename leaves its new file behind; the next run removes it.
TEST_F(ReplaceFailureTest, ARunRemovesTheFileAKilledRunLeftBehind) {
    const pid_t child = fork();
    if (child == 0) _exit(0);
    // Waiting for the child frees its id. As a zombie it would still count as running, and the
    // leftover would be kept.
    waitpid(child, nullptr, 0);
    const std::string leftover = "userSettings.xml.new-" + std::to_string(child) + "-0";
    // Cut off in the middle of a tag, like a file whose writing was interrupted.
    WriteBytes(directory_ / leftover, "<?xml version=\"1.0\"?>\r\n<userSet");
    // The directory has mode 0755, so under root's tests kNobody could create nothing in it, and
    // the run would be refused before any cleaning up.
    run_.userId.reset();
    const ToolResult result = RunTool(run_);
    EXPECT_EQ(result.exitStatus, 0);
    EXPECT_EQ(ReadBytes(directory_ / "userSettings.xml"), UpdatedUserFile("de_DE"));
    EXPECT_EQ(directory_.Entries(), (Lines{"defaultUserSettings.xml", "userSettings.xml"}));
}

TEST_F(ReplaceFailureTest, FailedWriteKeepsTheOldFileAndLeavesNoTemporaryFile) {
    // Past this file size every write fails with EFBIG, as on a full disk.
    run_.userId.reset();
    // With 0 the first byte fails and with 40 the file breaks off in its third line. The last
    // limit is 116 bytes, ten more than the old file but fewer than the 179 of the new one, so it
    // fails near the end.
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
    for (int i = 0; i < 50000; ++i) {
        const std::string name = "setting" + std::to_string(i);
        defaults += "    <" + name + ">1</" + name + ">\n";
        // Every tenth setting is missing from the user's file, which leaves 5000 for the tool to
        // insert among the 45000 it must keep at 2.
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

    // An undisturbed run gives both the bytes of a complete result and the time by which the kills
    // are spread.
    TemporaryDirectory reference;
    prepare(reference);
    run.directory = reference.Path();
    const auto start = std::chrono::steady_clock::now();
    ASSERT_EQ(RunTool(run).exitStatus, 0);
    const auto duration = std::chrono::duration_cast<std::chrono::microseconds>(
        std::chrono::steady_clock::now() - start);
    const std::string updated = ReadBytes(reference / "userSettings.xml");
    // If the two were equal, the comparison in the rounds could not tell an old file from a new
    // one.
    ASSERT_NE(updated, user);

    constexpr int kRounds = 24;
    int roundsKeepingTheOldFile = 0;
    // Both ends are included, which makes 25 rounds. If the reference run took 240 ms, round 0
    // kills at once, round 6 after 60 ms and round 24 after the full 240 ms.
    for (int round = 0; round <= kRounds; ++round) {
        SCOPED_TRACE(testing::Message() << "round " << round);
        TemporaryDirectory directory;
        prepare(directory);
        run.directory = directory.Path();
        run.killAfter = duration * round / kRounds;
        const ToolResult result = RunTool(run);
        // 0 when the tool finished before the kill, -1 when the signal ended it. An exit status of
        // 1 would mean that the tool itself reported a failure.
        EXPECT_TRUE(result.exitStatus == 0 || result.exitStatus == -1);
        // The name must exist at each moment, also between the old file and the new one; deleting
        // first and renaming afterwards would leave a gap here.
        ASSERT_TRUE(std::filesystem::exists(directory / "userSettings.xml"));
        const std::string bytes = ReadBytes(directory / "userSettings.xml");
        EXPECT_TRUE(bytes == user || bytes == updated) << "a file of " << bytes.size() << " bytes";
        if (bytes == user) ++roundsKeepingTheOldFile;
        for (const std::string& name : directory.Entries()) {
            EXPECT_TRUE(name == "userSettings.xml" || name == "defaultUserSettings.xml" ||
                        name.starts_with("userSettings.xml.new-"))
                << name;
        }
    }
    // Recorded but not checked, since how many kills come before the replacement depends on the
    // speed of the machine.
    RecordProperty("RoundsKeepingTheOldFile", roundsKeepingTheOldFile);
}

}  // namespace
