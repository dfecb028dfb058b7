/*
 * Tests writing a list of lines to a file, and the check whether a file can be replaced, on real
 * files in a temporary directory. Faults come from functions put into a table of system calls, so
 * that single steps of the write fail on demand. Where it matters, a test compares both the file's
 * bytes and the directory's entries: the first show whether old or new content is there, the
 * second whether a helper file stayed behind. The replaceability tests reuse the same fixture.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <string>
#include <vector>

#include "Bytes.h"
#include "SystemCallsOverride.h"
#include "TemporaryDirectory.h"
#include "UserSettings.h"

namespace {

using Lines = std::vector<std::string>;

// file_ is built from directory_, and members are initialised in declaration order, so directory_
// must stay above it.
class CreateXmlFileTest : public testing::Test {
protected:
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
        // The 5001 bytes written first are longer than the results of the short cases, so a write
        // that kept the old tail would show as trailing # characters.
        WriteBytes(file_, std::string(5000, '#') + "\n");
        EXPECT_TRUE(settings_.CreateXmlFile(c.lines, file_));
        EXPECT_EQ(ReadBytes(file_), c.bytes);
        EXPECT_EQ(directory_.Entries(), Lines{"userSettings.xml"});
    }
}

TEST_F(CreateXmlFileTest, WritesBackWhatWasReadWithCarriageReturnLineFeed) {
    WriteBytes(file_, "<?xml?>\n<userSettings>\n  <a>1</a>\n</userSettings>");
    Lines lines;
    ASSERT_TRUE(settings_.GetLines(file_, lines));
    EXPECT_TRUE(settings_.CreateXmlFile(lines, file_));
    EXPECT_EQ(ReadBytes(file_), "<?xml?>\r\n<userSettings>\r\n  <a>1</a>\r\n</userSettings>\r\n");
}

TEST_F(CreateXmlFileTest, CreatesAMissingFileWithTheBitsOfAFreshFile) {
    // A fresh file gets 0666 without the bits of the mask: 0644 for 022, 0640 for 027 and 0666 for
    // 0. The file is removed in each pass so that it is created anew and not replaced.
    for (const mode_t mask : {mode_t{022}, mode_t{027}, mode_t{0}}) {
        SCOPED_TRACE(testing::Message() << "umask " << std::oct << mask);
        std::filesystem::remove(file_);
        const mode_t previous = umask(mask);
        const bool created = settings_.CreateXmlFile({"<a>"}, file_);
        // The mask belongs to the whole process, so it is put back before a failed assertion can
        // leave the test.
        umask(previous);
        EXPECT_TRUE(created);
        struct stat status {};
        ASSERT_EQ(stat(file_.c_str(), &status), 0);
        EXPECT_EQ(status.st_mode & 07777, 0666 & ~mask);
    }
}

TEST_F(CreateXmlFileTest, AnEmptyListTouchesNoFile) {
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
// No progress and no errno: the writer has to take this as a failure, since with this function in
// place a retry would never end.
ssize_t WriteNothing(int, const void*, size_t) { return 0; }
// Accepts a few bytes at a time, then runs out of space.
ssize_t WriteThenFail(int fd, const void* data, size_t size) {
    static int calls = 0;
    // Three calls pass at most 3 bytes each, so no more than 9 of the 117 bytes in the fault test
    // go out before the fourth call fails. The count is static and carries over between uses.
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
    // The descriptor is really closed before the error is reported, so the test itself leaks none.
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
        EXPECT_FALSE(settings_.CreateXmlFile({"<new>", std::string(100, 'n'), "</new>"}, file_));
        // The whole table is put back, so that the next case runs with its own fault alone.
        calls_.Calls() = RealSystemCalls();
        EXPECT_EQ(ReadBytes(file_), oldBytes);
        EXPECT_EQ(directory_.Entries(), Lines{"userSettings.xml"});
    }
}

TEST_F(CreateXmlFileTest, WritesAroundInterruptionsAndShortWrites) {
    // Calls alternate between EINTR and taking at most 5 bytes, so the 37 bytes expected need at
    // least eight successful writes, with an interruption before each.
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

TEST_F(CreateXmlFileTest, StepsAsideFromALeftoverTemporaryName) {
    // A killed earlier run may have left files beside it; they are not overwritten.
    for (int sequence = 0; sequence < 3; ++sequence) {
        // With process id 4711 these are userSettings.xml.new-4711-0 to -2. The four entries
        // expected at the end are these three and the finished file, so the write's own temporary
        // file must be gone.
        WriteBytes(file_ + ".new-" + std::to_string(getpid()) + "-" + std::to_string(sequence),
                   "leftover");
    }
    EXPECT_TRUE(settings_.CreateXmlFile({"<a>"}, file_));
    EXPECT_EQ(ReadBytes(file_), "<a>\r\n");
    EXPECT_EQ(directory_.Entries().size(), 4u);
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

// A directory where files can be created but not removed does not count as replaceable. The
// entries are not compared here, because a file created beside the old one could not be removed
// while unlink fails.
TEST_F(CheckFileReplaceableTest, RefusesWhenEntriesCannotBeRemoved) {
    WriteBytes(file_, "old\n");
    calls_.Calls().unlink = FailUnlink;
    EXPECT_FALSE(settings_.CheckFileReplaceable(file_));
    EXPECT_EQ(ReadBytes(file_), "old\n");
}

TEST_F(CheckFileReplaceableTest, RefusesAMissingFile) {
    EXPECT_FALSE(settings_.CheckFileReplaceable(file_));
    EXPECT_TRUE(directory_.Entries().empty());
}

}  // namespace
