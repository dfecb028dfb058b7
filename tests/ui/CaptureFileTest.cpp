// The capture file on its own: one write and one flush per batch, a failed write or flush ends
// the capture and says why, and opening takes only regular files, never blocking.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QTemporaryDir>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "CaptureFake.h"
#include "TemporaryFolder.h"
#include "session/CaptureFile.h"

namespace {

// Binary mode keeps each CR LF as stored. A file that cannot be opened reads as empty.
std::string FileBytes(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// Builds the vector with push_back because an initializer list can only be copied from, and
// unique_ptr cannot be copied.
std::vector<std::unique_ptr<std::string>> Blocks(std::initializer_list<std::string> texts) {
    std::vector<std::unique_ptr<std::string>> blocks;
    for (const std::string& text : texts) {
        blocks.push_back(std::make_unique<std::string>(text));
    }
    return blocks;
}

class CaptureFileTest : public ::testing::Test {
protected:
    // The opener set by UseCaptureFake is not tied to the fixture, so it is reset here; otherwise
    // later tests that use real files could still reach the fake.
    void TearDown() override { SetCaptureOpener(nullptr); }

    // Shared with the fake, so a test can still read the bytes and flags after the capture has
    // closed its stream.
    CaptureFake::Record m_record = std::make_shared<CaptureFake::Written>();
};

TEST_F(CaptureFileTest, EachBatchIsOneWriteAndOneFlushInTextMode) {
    UseCaptureFake(m_record, CaptureFake::Failure{});
    CaptureFile capture;
    std::string reason;
    ASSERT_TRUE(capture.Start("x", reason));
    // The explicit length 2 keeps the NUL, which would otherwise end the string at once. Stored
    // sizes are 3 for "a\r\n", 2 for the NUL and "b", and 4 for "c\r\r\n": the 9 bytes expected
    // below.
    ASSERT_TRUE(capture.Append(Blocks({"a\n", std::string("\0b", 2), "c\r\n"}), reason));
    EXPECT_EQ(m_record->bytes, std::string("a\r\n\0bc\r\r\n", 9));
    EXPECT_EQ(m_record->writes, 1);
    EXPECT_EQ(m_record->flushes, 1);
    EXPECT_TRUE(capture.Stop(reason));
    EXPECT_TRUE(m_record->closed);
}

TEST_F(CaptureFileTest, AFailedWriteOrFlushEndsTheCaptureAndSaysWhy) {
    // Both cases append "abc" and "def" as one batch of six bytes. A limit of 4 cuts inside the
    // second block and keeps "abcd"; in the flush case there is no limit, so all six bytes arrive
    // before the error.
    const struct {
        const char* what;
        CaptureFake::Failure failure;
        int error;
        std::string kept;
    } cases[] = {
        {"disk full after 4 bytes", {4, ENOSPC, 0}, ENOSPC, "abcd"},
        {"flush fails", {-1, 0, EIO}, EIO, "abcdef"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh record for each case, or the bytes and the closed flag of the first would carry
        // over into the second.
        m_record = std::make_shared<CaptureFake::Written>();
        UseCaptureFake(m_record, c.failure);
        CaptureFile capture;
        std::string reason;
        ASSERT_TRUE(capture.Start("x", reason));
        EXPECT_FALSE(capture.Append(Blocks({"abc", "def"}), reason));
        EXPECT_EQ(reason, std::strerror(c.error));
        EXPECT_FALSE(capture.IsOn());
        EXPECT_TRUE(m_record->closed);
        EXPECT_EQ(m_record->bytes, c.kept);
        // Once the capture has ended, Append reports success and drops the blocks, so a caller
        // sees the failure once and not again for each later batch.
        EXPECT_TRUE(capture.Append(Blocks({"later"}), reason))
            << "capture is off: nothing to write";
        EXPECT_EQ(m_record->bytes, c.kept);
    }
}

TEST_F(CaptureFileTest, ARegularFileIsEmptiedAndWritten) {
    QTemporaryDir folder;
    const std::string path = folder.filePath("old.txt").toStdString();
    std::ofstream(path) << "previous";
    CaptureFile capture;
    std::string reason;
    ASSERT_TRUE(capture.Start(path, reason)) << reason;
    // The old content goes at Start, before any batch is appended.
    EXPECT_EQ(FileBytes(path), "");
    ASSERT_TRUE(capture.Append(Blocks({"new\n"}), reason));
    // Read while the capture is still open, so the bytes are visible only because Append flushed
    // them.
    EXPECT_EQ(FileBytes(path), "new\r\n") << "flushed with the batch";
    EXPECT_TRUE(capture.Stop(reason));
}

// An appended capture as received, stamped in UTC: the separator says UTC, the bytes stay.
TEST_F(CaptureFileTest, AnAppendedCaptureFollowsItsFormat) {
    QTemporaryDir folder;
    const std::string path = folder.filePath("old.txt").toStdString();
    std::ofstream(path) << "previous";
    CaptureFile capture;
    CaptureStart how;
    how.append = true;
    how.stampLines = true;
    how.stampKind = LineStamps::Utc;
    // Keeps the CR LF of the block as it is; text mode would store it as CR CR LF.
    how.asReceived = true;
    how.unitName = "Alpha";
    std::string reason;
    ASSERT_TRUE(capture.Start(path, how, reason)) << reason;
    // 2026-12-14 22:31:02.007 UTC.
    ASSERT_TRUE(capture.Append(Blocks({"a\r\nb"}), {1797287462007}, reason)) << reason;
    EXPECT_TRUE(capture.Stop(reason));
    const std::string stored = FileBytes(path);
    // The old content has no line end of its own, so the CR LF before the dashes is what puts the
    // separator on a new line.
    const std::string head = "previous\r\n----- Kestrune capture appended ";
    ASSERT_EQ(stored.substr(0, head.size()), head) << stored;
    // Both lines come from one block with one time, so they carry the same stamp. The last line
    // stays without a line end, as it was received.
    const std::string tail =
        "Z, unit Alpha -----\r\n"
        "[2026-12-14 22:31:02.007Z] a\r\n"
        "[2026-12-14 22:31:02.007Z] b";
    // Guards the subtraction below: with a shorter file the unsigned difference would wrap and
    // substr would throw.
    ASSERT_GE(stored.size(), tail.size());
    EXPECT_EQ(stored.substr(stored.size() - tail.size()), tail);
}

// None of these may block or be emptied; each is refused with a reason.
TEST_F(CaptureFileTest, WhatIsNotARegularFileIsRefusedAtOnce) {
    QTemporaryDir folder;
    struct Case {
        std::string path;
        std::string reason;
    };
    // A folder, and a file whose parent folder does not exist; for both the reason is the system's
    // own error text.
    std::vector<Case> cases = {
        {folder.path().toStdString(), std::strerror(EISDIR)},
        {folder.filePath("missing/x.txt").toStdString(), std::strerror(ENOENT)},
    };
    // Where the system has them.
    const std::string pipe = folder.filePath("pipe").toStdString();
    if (kHaveFifos) {
        ASSERT_TRUE(MakeFifo(pipe));
        cases.push_back({pipe, "it is not a regular file"});  // no reader: a blocking open hangs
    }
    // This device can be opened but fails each write with ENOSPC, so the refusal has to come from
    // the check of the file type in Start, not from a failed write.
    if (std::filesystem::exists("/dev/full")) {
        cases.push_back({"/dev/full", "it is not a regular file"});
    }
    for (const auto& c : cases) {
        CaptureFile capture;
        std::string reason;
        EXPECT_FALSE(capture.Start(c.path, reason)) << c.path;
        EXPECT_EQ(reason, c.reason) << c.path;
        EXPECT_FALSE(capture.IsOn());
    }
}

}  // namespace
