// What goes through a regular file opened here comes back byte for byte on every platform
// (Windows would otherwise store LF as CR LF and end a read at Ctrl-Z), and offsets are 64-bit.
#include <gtest/gtest.h>
#include <sys/types.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "TemporaryFolder.h"
#include "files/RegularFile.h"

namespace {

static_assert(sizeof(off_t) == 8, "files past 2 GiB need 64-bit offsets");

TEST(BytesUnchangedTest, EveryByteValueComesBackAsWritten) {
    const std::filesystem::path folder = MakeTemporaryFolder("kestrune-bytes.");
    ASSERT_FALSE(folder.empty());
    const std::string path = (folder / "bytes").string();
    std::string bytes = "line\nother\r\nlone\rend\x1a after Ctrl-Z\n";
    for (int value = 0; value < 256; ++value) bytes += static_cast<char>(value);

    const RegularFileOpen written = OpenRegularFile(path, RegularFileAccess::Replace);
    ASSERT_EQ(written.result, RegularFileOpen::Result::Opened);
    ASSERT_EQ(::write(written.fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    ::close(written.fd);
    EXPECT_EQ(std::filesystem::file_size(path), bytes.size());

    const RegularFileOpen read = OpenRegularFile(path, RegularFileAccess::Read);
    ASSERT_EQ(read.result, RegularFileOpen::Result::Opened);
    std::string back(bytes.size() + 16, '\0');
    std::size_t held = 0;
    for (;;) {
        const ssize_t got = ::read(read.fd, back.data() + held, back.size() - held);
        if (got <= 0) break;
        held += static_cast<std::size_t>(got);
    }
    ::close(read.fd);
    back.resize(held);
    EXPECT_EQ(back, bytes);
    std::filesystem::remove_all(folder);
}

}  // namespace
