/*
 * Checks how UserSettings replaces a settings file by a list of lines, and how it tells beforehand
 * whether the file can be replaced. The tests judge by what is left on disk: the bytes, the mode
 * and owner, and the listing of the directory, where a forgotten temporary file would show up.
 * Failures come from swapping single entries of the system call table through SystemCallsOverride.
 * A swapped entry stays in force until the table is set back, either by the test or by the
 * override's destructor, so tests that loop over faults reset it in each round.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include "Bytes.h"
#include "SystemCallsOverride.h"
#include "TemporaryDirectory.h"
#include "UserSettings.h"

namespace {

using Lines = std::vector<std::string>;

class CreateXmlFileTest : public testing::Test {
protected:
    // Declared first, because file_ is built from it. calls_ stands last and is destroyed first,
    // so the real calls are back before the directory is removed.
    TemporaryDirectory directory_;
    const std::string file_ = directory_ / "userSettings.xml";
    UserSettings settings_;
    SystemCallsOverride calls_;
};

struct WriteCase {
    const char* name;
    Lines lines;
    std::string bytes;
};

TEST_F(CreateXmlFileTest, WritesEveryLineWithCarriageReturnLineFeed) {
    // Only the line end is added and nothing inside a line is changed: the entry "\r" comes out as
    // "\r\r\n", and an empty entry as a bare "\r\n".
    const WriteCase cases[] = {
        {"one line", {"<a>"}, "<a>\r\n"},
        {"empty entry", {"<a>", "", "<b>"}, "<a>\r\n\r\n<b>\r\n"},
        {"lone CR kept", {"a\rb", "\r"}, "a\rb\r\n\r\r\n"},
        {"bytes unchanged",
         {"\xEF\xBB\xBF<a>", Bytes("\0\xFF"), "<&\"'>"},
         Bytes("\xEF\xBB\xBF<a>\r\n\0\xFF\r\n<&\"'>\r\n")},
        {"line longer than the write buffer",
         {std::string(3 << 20, 'z'), "<b>"},
         std::string(3 << 20, 'z') + "\r\n<b>\r\n"},
    };
    for (const WriteCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The old file has 5001 bytes, more than most of the results, so a rewrite in place that
        // forgot to truncate would leave a tail of '#'.
        WriteBytes(file_, std::string(5000, '#') + "\n");
        EXPECT_TRUE(settings_.CreateXmlFile(c.lines, file_));
        EXPECT_EQ(ReadBytes(file_), c.bytes);
        EXPECT_EQ(directory_.Entries(), Lines{"userSettings.xml"});
    }
}

TEST_F(CreateXmlFileTest, WritesBackWhatWasReadWithCarriageReturnLineFeed) {
    // The input has LF ends and none after its last line; the output has CR LF after each line,
    // the last one included.
    WriteBytes(file_, "<?xml?>\n<userSettings>\n  <a>1</a>\n</userSettings>");
    Lines lines;
    ASSERT_TRUE(settings_.GetLines(file_, lines));
    EXPECT_TRUE(settings_.CreateXmlFile(lines, file_));
    EXPECT_EQ(ReadBytes(file_), "<?xml?>\r\n<userSettings>\r\n  <a>1</a>\r\n</userSettings>\r\n");
}

TEST_F(CreateXmlFileTest, CreatesAMissingFileWithTheBitsOfAFreshFile) {
    // A new file gets 0666 without the bits of the mask: 0644 for 022, 0640 for 027 and 0666 for
    // 0.
    for (const mode_t mask : {mode_t{022}, mode_t{027}, mode_t{0}}) {
        SCOPED_TRACE(testing::Message() << "umask " << std::oct << mask);
        // Without the removal, later rounds would replace the file of the round before instead of
        // creating one.
        std::filesystem::remove(file_);
        const mode_t previous = umask(mask);
        const bool created = settings_.CreateXmlFile({"<a>"}, file_);
        // The umask belongs to the whole process, so it is put back before any check can leave the
        // test.
        umask(previous);
        EXPECT_TRUE(created);
        struct stat status {};
        ASSERT_EQ(stat(file_.c_str(), &status), 0);
        EXPECT_EQ(status.st_mode & 07777, 0666 & ~mask);
    }
}

TEST_F(CreateXmlFileTest, AnEmptyListTouchesNoFile) {
    // An empty list is refused whether or not the file exists: a missing one is not created, an
    // existing one is not emptied.
    EXPECT_FALSE(settings_.CreateXmlFile({}, file_));
    EXPECT_TRUE(directory_.Entries().empty());
    WriteBytes(file_, "old\n");
    EXPECT_FALSE(settings_.CreateXmlFile({}, file_));
    EXPECT_EQ(ReadBytes(file_), "old\n");
}

int FailOpen(const char*, int, mode_t) {
    errno = EACCES;
    return -1;
}
ssize_t FailWrite(int, const void*, size_t) {
    errno = ENOSPC;
    return -1;
}
// Neither an error nor progress: a loop that simply repeats until all bytes are written would
// never end on this.
ssize_t WriteNothing(int, const void*, size_t) { return 0; }
// Accepts a few bytes at a time, then runs out of space.
ssize_t WriteThenFail(int fd, const void* data, size_t size) {
    // The count lives as long as the process. Calls 1 to 3 write up to 3 bytes each and call 4
    // fails, so at most 9 bytes reach the file first.
    static int calls = 0;
    if (++calls % 4 == 0) {
        errno = ENOSPC;
        return -1;
    }
    return RealSystemCalls().write(fd, data, size < 3 ? size : 3);
}
int FailFsync(int) {
    errno = EIO;
    return -1;
}
int FailClose(int fd) {
    // The descriptor is really closed before the failure is reported, so that the test does not
    // leak it.
    RealSystemCalls().close(fd);
    errno = EIO;
    return -1;
}
int FailRename(const char*, const char*) {
    errno = EXDEV;
    return -1;
}

TEST_F(CreateXmlFileTest, AFailedStepKeepsTheOldFileAndLeavesNothingBehind) {
    struct FaultCase {
        const char* name;
        // A plain function pointer; the lambdas in the table convert to it because they capture
        // nothing.
        void (*inject)(SystemCalls&);
    };
    const FaultCase cases[] = {
        {"open", [](SystemCalls& c) { c.open = FailOpen; }},
        {"write", [](SystemCalls& c) { c.write = FailWrite; }},
        {"write without progress", [](SystemCalls& c) { c.write = WriteNothing; }},
        {"write after some bytes", [](SystemCalls& c) { c.write = WriteThenFail; }},
        {"fsync", [](SystemCalls& c) { c.fsync = FailFsync; }},
        {"close", [](SystemCalls& c) { c.close = FailClose; }},
        {"rename", [](SystemCalls& c) { c.rename = FailRename; }},
    };
    const std::string oldBytes = "<?xml?>\n<userSettings>\n  <old>1</old>\n</userSettings>\n";
    for (const FaultCase& c : cases) {
        SCOPED_TRACE(c.name);
        WriteBytes(file_, oldBytes);
        c.inject(calls_.Calls());
        // The new content is 117 bytes long, so pieces of 3 bytes are sure to reach the failing
        // fourth call of WriteThenFail.
        EXPECT_FALSE(settings_.CreateXmlFile({"<new>", std::string(100, 'n'), "</new>"}, file_));
        // Each case must start from the real table, or the faults of earlier cases would add up.
        calls_.Calls() = RealSystemCalls();
        EXPECT_EQ(ReadBytes(file_), oldBytes);
        EXPECT_EQ(directory_.Entries(), Lines{"userSettings.xml"});
    }
}

TEST_F(CreateXmlFileTest, WritesAroundInterruptionsAndShortWrites) {
    // Odd calls fail with EINTR and even ones take at most 5 bytes, so the 37 bytes expected here
    // need at least eight successful writes, each after an interruption.
    calls_.Calls().write = [](int fd, const void* data, size_t size) -> ssize_t {
        static bool interrupt = false;
        interrupt = !interrupt;
        if (interrupt) {
            errno = EINTR;
            return -1;
        }
        return RealSystemCalls().write(fd, data, size < 5 ? size : 5);
    };
    EXPECT_TRUE(settings_.CreateXmlFile({"<settings>", "  <a>1</a>", "</settings>"}, file_));
    EXPECT_EQ(ReadBytes(file_), "<settings>\r\n  <a>1</a>\r\n</settings>\r\n");
}

// The id of a process that has ended.
pid_t EndedProcessId() {
    const pid_t child = fork();
    // _exit ends the child without running the exit handlers or flushing the buffers it inherited
    // from the test.
    if (child == 0) _exit(0);
    // Until it is waited for, an ended child remains as a zombie and its id still counts as in
    // use.
    waitpid(child, nullptr, 0);
    return child;
}

// A run killed before its rename leaves NAME.new-PID-N behind; the next run removes it, unless
// a process of that id still runs (it may be writing it) or the name is none of ours.
TEST_F(CreateXmlFileTest, RemovesWhatKilledRunsLeftBesideTheFile) {
    const std::string ended = std::to_string(EndedProcessId());
    const std::string self = std::to_string(getpid());
    // Names with the test's own id are expected to go too, although that process is running.
    const Lines removed = {
        "userSettings.xml.new-" + ended + "-0", "userSettings.xml.new-" + ended + "-17",
        "userSettings.xml.new-" + self + "-0", "userSettings.xml.new-" + self + "-1"};
    // Each name misses one condition: another base name, a live process, no number, an empty
    // number, a letter after the number, an id that is not a number, or another ending.
    const Lines kept = {"other.xml.new-" + ended + "-0",
                        "userSettings.xml.new-1-0",  // init runs
                        "userSettings.xml.new-" + ended,
                        "userSettings.xml.new-" + ended + "-",
                        "userSettings.xml.new-" + ended + "-0x",
                        "userSettings.xml.new-x-0",
                        "userSettings.xml.old"};
    for (const std::string& name : removed) WriteBytes(directory_ / name, "leftover");
    for (const std::string& name : kept) WriteBytes(directory_ / name, "keep");
    // The name fits the pattern, but it belongs to a directory, which must stay.
    const std::string folder = "userSettings.xml.new-" + ended + "-5";
    std::filesystem::create_directory(directory_ / folder);

    EXPECT_TRUE(settings_.CreateXmlFile({"<a>"}, file_));
    EXPECT_EQ(ReadBytes(file_), "<a>\r\n");
    Lines expected = kept;
    expected.push_back(folder);
    expected.push_back("userSettings.xml");
    // Entries() returns sorted names, so the expected list has to be sorted the same way.
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(directory_.Entries(), expected);
    for (const std::string& name : kept) EXPECT_EQ(ReadBytes(directory_ / name), "keep");
}

// Settings the user kept private stay private, and a file replaced by root stays its owner's.
TEST_F(CreateXmlFileTest, TheNewFileKeepsTheOldFilesBitsOwnerAndGroup) {
    // 0664 shows that the umask of 022 takes nothing away, since a freshly created file would end
    // up as 0644. 0444 shows that a file without write permission is replaced as well.
    for (const mode_t bits : {mode_t{0600}, mode_t{0640}, mode_t{0444}, mode_t{0664}}) {
        SCOPED_TRACE(testing::Message() << "bits " << std::oct << bits);
        WriteBytes(file_, "old\n");
        ASSERT_EQ(chmod(file_.c_str(), bits), 0);
        // Only root can give a file to another user, so the owner and group are checked only then.
        const bool asRoot = geteuid() == 0;
        if (asRoot) {
            ASSERT_EQ(chown(file_.c_str(), 65534, 65534), 0);
        }
        const mode_t previous = umask(022);
        const bool created = settings_.CreateXmlFile({"<a>"}, file_);
        umask(previous);
        EXPECT_TRUE(created);
        EXPECT_EQ(ReadBytes(file_), "<a>\r\n");
        struct stat status {};
        ASSERT_EQ(stat(file_.c_str(), &status), 0);
        EXPECT_EQ(status.st_mode & 07777, bits);
        if (asRoot) {
            EXPECT_EQ(status.st_uid, 65534u);
            EXPECT_EQ(status.st_gid, 65534u);
        }
    }
}

class CheckFileReplaceableTest : public CreateXmlFileTest {};

int FailUnlink(const char*) {
    errno = EPERM;
    return -1;
}

TEST_F(CheckFileReplaceableTest, AcceptsAFileInAWritableDirectoryAndChangesNothing) {
    WriteBytes(file_, "old\n");
    EXPECT_TRUE(settings_.CheckFileReplaceable(file_));
    EXPECT_EQ(ReadBytes(file_), "old\n");
    // The check may try things out in the directory, but nothing of that may remain.
    EXPECT_EQ(directory_.Entries(), Lines{"userSettings.xml"});
}

TEST_F(CheckFileReplaceableTest, RefusesWhenNothingCanBeCreatedBesideTheFile) {
    WriteBytes(file_, "old\n");
    calls_.Calls().open = FailOpen;
    EXPECT_FALSE(settings_.CheckFileReplaceable(file_));
    calls_.Calls() = RealSystemCalls();
    EXPECT_EQ(ReadBytes(file_), "old\n");
    EXPECT_EQ(directory_.Entries(), Lines{"userSettings.xml"});
}

// No free inode or no room says nothing about deleting: the writing reports it, with its own
// message.
TEST_F(CheckFileReplaceableTest, LeavesAFullFolderToTheWriting) {
    WriteBytes(file_, "old\n");
    for (const int error : {ENOSPC, EDQUOT, EMFILE}) {
        SCOPED_TRACE(error);
        // The lambda has to convert to a function pointer and so cannot capture the loop variable.
        // A static variable can be used without a capture.
        static int injected = 0;
        injected = error;
        calls_.Calls().open = [](const char*, int, mode_t) {
            errno = injected;
            return -1;
        };
        EXPECT_TRUE(settings_.CheckFileReplaceable(file_));
        calls_.Calls() = RealSystemCalls();
    }
    EXPECT_EQ(directory_.Entries(), Lines{"userSettings.xml"});
}

TEST_F(CheckFileReplaceableTest, RefusesWhenEntriesCannotBeRemoved) {
    WriteBytes(file_, "old\n");
    calls_.Calls().unlink = FailUnlink;
    EXPECT_FALSE(settings_.CheckFileReplaceable(file_));
    // Only the bytes are compared here, not the listing, since with unlink failing nothing created
    // beside the file could be removed again.
    EXPECT_EQ(ReadBytes(file_), "old\n");
}

TEST_F(CheckFileReplaceableTest, RefusesAMissingFile) {
    EXPECT_FALSE(settings_.CheckFileReplaceable(file_));
    EXPECT_TRUE(directory_.Entries().empty());
}

}  // namespace
