/*
 * Runs one set of tests over two readers that split a file into lines and append them to a list.
 * The parameter picks the reader, and the fixture's Read passes each call on to it. Replacement
 * read functions cut the input into single bytes, interrupt it, let the file grow or fail after a
 * set number of reads, so the result must not depend on how the bytes arrive. On failure the list
 * has to stay as it was.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "Bytes.h"
#include "SystemCallsOverride.h"
#include "TemporaryDirectory.h"
#include "UserSettings.h"

namespace {

using Lines = std::vector<std::string>;
// The two readers share one contract.
enum class Reader { kGetLines, kGetDefaultLines };
// GoogleTest finds this function through the enum's namespace and uses it to show the parameter by
// name in failure messages.
void PrintTo(Reader reader, std::ostream* out) {
    *out << (reader == Reader::kGetLines ? "GetLines" : "GetDefaultLines");
}

struct ReadCase {
    const char* name;
    std::string content;
    Lines lines;
};

// A line ends at LF, and just one CR directly before that LF is dropped: a CR CR LF gives a CR. A
// CR elsewhere, even as the last byte of the file, is content. Bytes after the last LF form a line
// of their own, but a final LF starts no further one, so LF alone gives one empty line and an
// empty file gives none.
const ReadCase kReadCases[] = {
    {"empty file", "", {}},
    {"two lines", "a\nb\n", {"a", "b"}},
    {"last line end missing", "a\nb", {"a", "b"}},
    {"CR LF line ends", "a\r\nb\r\n", {"a", "b"}},
    {"single LF", "\n", {""}},
    {"single CR LF", "\r\n", {""}},
    {"empty line between", "a\n\nb\n", {"a", "", "b"}},
    {"line of blanks", "   \n", {"   "}},
    {"indentation kept", "    <alpha>5</alpha>\n\t<x>\n", {"    <alpha>5</alpha>", "\t<x>"}},
    {"byte-order mark kept", "\xEF\xBB\xBF<?xml?>\n<a>\n", {"\xEF\xBB\xBF<?xml?>", "<a>"}},
    {"lone CR inside", "a\rb\n", {"a\rb"}},
    {"CR at end of file", "a\r", {"a\r"}},
    {"only CRs", "\r\r\r", {"\r\r\r"}},
    {"two CRs before LF", "a\r\r\n", {"a\r"}},
    {"CR LF CR", "\r\n\r", {"", "\r"}},
    {"NUL bytes", Bytes("a\0b\n\0\n"), {Bytes("a\0b"), Bytes("\0")}},
    {"invalid UTF-8", "\xFF\xFE\x80\n\xC3(\n", {"\xFF\xFE\x80", "\xC3("}},
    {"trailing blanks", "<a> \t\n", {"<a> \t"}},
};

// A read that hands over at most one byte, to split lines and CR LF across reads.
ssize_t ReadOneByte(int fd, void* buffer, size_t size) {
    // A request for 0 bytes stays 0; larger ones shrink to 1.
    return RealSystemCalls().read(fd, buffer, size < 1 ? size : 1);
}

int readsBeforeFailure = 0;
ssize_t ReadThenFail(int fd, void* buffer, size_t size) {
    // Counts down the reads that still succeed. The test must set the counter before each use,
    // since it is left at or below zero after a failure.
    if (readsBeforeFailure-- <= 0) {
        errno = EIO;
        return -1;
    }
    return ReadOneByte(fd, buffer, size);
}

ssize_t ReadInterrupted(int fd, void* buffer, size_t size) {
    static bool interrupt = false;
    interrupt = !interrupt;
    if (interrupt) {
        errno = EINTR;
        return -1;
    }
    return ReadOneByte(fd, buffer, size);
}

// The file named here gains a line before the first read hands anything over.
std::string fileThatGrows;
ssize_t ReadAfterTheFileGrew(int fd, void* buffer, size_t size) {
    if (!fileThatGrows.empty()) {
        WriteBytes(fileThatGrows, ReadBytes(fileThatGrows) + "c\nd\n");
        // Clearing the name makes the growth happen once; otherwise the file would gain two lines
        // with each read and its end might never be reached.
        fileThatGrows.clear();
    }
    return RealSystemCalls().read(fd, buffer, size);
}

class GetLinesTest : public testing::TestWithParam<Reader> {
protected:
    bool Read(const std::string& fileName, Lines& lines) {
        return GetParam() == Reader::kGetLines ? settings_.GetLines(fileName, lines)
                                               : settings_.GetDefaultLines(fileName, lines);
    }

    TemporaryDirectory directory_;
    UserSettings settings_;
    SystemCallsOverride calls_;
};

TEST_P(GetLinesTest, SplitsAtLineFeedKeepingEveryOtherByte) {
    const std::string file = directory_ / "settings.xml";
    const std::pair<const char*, decltype(SystemCalls::read)> readModes[] = {
        {"whole reads", RealSystemCalls().read},
        {"one byte per read", ReadOneByte},
        {"interrupted reads", ReadInterrupted},
    };
    // The table runs in full for each way of reading. With one byte per read, CR and LF arrive in
    // separate calls, so the reader has to remember a CR from one read to the next.
    for (const auto& [mode, read] : readModes) {
        calls_.Calls().read = read;
        for (const ReadCase& c : kReadCases) {
            SCOPED_TRACE(testing::Message() << mode << ": " << c.name);
            WriteBytes(file, c.content);
            Lines lines;
            EXPECT_TRUE(Read(file, lines));
            EXPECT_EQ(lines, c.lines);
        }
    }
}

TEST_P(GetLinesTest, AppendsAfterExistingEntries) {
    const std::string file = directory_ / "settings.xml";
    WriteBytes(file, "c\nd\n");
    Lines lines{"a", "b"};
    EXPECT_TRUE(Read(file, lines));
    EXPECT_EQ(lines, (Lines{"a", "b", "c", "d"}));
}

TEST_P(GetLinesTest, ReadsLinesLongerThanOneRead) {
    const std::string file = directory_ / "settings.xml";
    // Each long line has 3145745 bytes, and the second one has no line end, so the rest kept at
    // the end of the file is tested at this length too.
    const std::string longLine(3 * 1024 * 1024 + 17, 'x');
    WriteBytes(file, "<a>\r\n" + longLine + "\r\n" + longLine);
    Lines lines;
    EXPECT_TRUE(Read(file, lines));
    EXPECT_EQ(lines, (Lines{"<a>", longLine, longLine}));
}

// A small file is read in a chunk of its size at opening; what is added later still counts.
TEST_P(GetLinesTest, ReadsWhatAFileGainsAfterItWasOpened) {
    const std::string file = directory_ / "settings.xml";
    WriteBytes(file, "a\nb");
    // The reader opens a 3-byte file, which then becomes a LF bc LF d LF. The b that was last at
    // opening must join the c that came later.
    fileThatGrows = file;
    calls_.Calls().read = ReadAfterTheFileGrew;
    Lines lines;
    EXPECT_TRUE(Read(file, lines));
    EXPECT_EQ(lines, (Lines{"a", "bc", "d"}));
}

TEST_P(GetLinesTest, FailsWithoutTouchingTheListWhenTheFileCannotBeRead) {
    const std::string missing = directory_ / "missing.xml";
    const std::string folder = directory_ / "folder.xml";
    std::filesystem::create_directory(folder);
    const std::string file = directory_ / "settings.xml";
    WriteBytes(file, "a\nb\nc\n");

    struct FailureCase {
        const char* name;
        std::string fileName;
        int readsBeforeFailure;  // -1: real reads
    };
    // With 4 reads allowed, a LF b LF arrives and the fifth read fails. Two whole lines are known
    // by then, yet neither may show up in the caller's list. A directory can be opened for reading
    // on POSIX systems, so there the error may come only with the read.
    const FailureCase cases[] = {
        {"missing file", missing, -1},
        {"directory", folder, -1},
        {"error on first read", file, 0},
        {"error after some lines", file, 4},
    };
    for (const FailureCase& c : cases) {
        SCOPED_TRACE(c.name);
        // An earlier case may have left ReadThenFail in the table, so the real read is put back
        // first.
        calls_.Calls().read = RealSystemCalls().read;
        if (c.readsBeforeFailure >= 0) {
            readsBeforeFailure = c.readsBeforeFailure;
            calls_.Calls().read = ReadThenFail;
        }
        Lines lines{"kept"};
        EXPECT_FALSE(Read(c.fileName, lines));
        EXPECT_EQ(lines, Lines{"kept"});
    }
}

// The last argument names the instances, giving
// BothReaders/GetLinesTest.AppendsAfterExistingEntries/GetLines instead of a number at the end.
INSTANTIATE_TEST_SUITE_P(BothReaders, GetLinesTest,
                         testing::Values(Reader::kGetLines, Reader::kGetDefaultLines),
                         [](const testing::TestParamInfo<Reader>& reader) {
                             return reader.param == Reader::kGetLines
                                        ? std::string("GetLines")
                                        : std::string("GetDefaultLines");
                         });

}  // namespace
