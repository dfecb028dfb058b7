// Opening regular files only: each kind of path for each access, what the caller gets (a
// blocking descriptor, or why not), and what happens to the file; nothing else is opened for long,
// emptied or waited on.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

#include "files/RegularFile.h"

namespace {

using Result = RegularFileOpen::Result;

std::string FileBytes(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// A folder of its own holding one path of each kind, removed with the object. Made afresh for
// every case, since Replace empties the file.
class EachKindOfPath {
public:
    EachKindOfPath() = default;
    EachKindOfPath(const EachKindOfPath&) = delete;
    EachKindOfPath& operator=(const EachKindOfPath&) = delete;
    ~EachKindOfPath() {
        if (!m_folder.empty()) std::filesystem::remove_all(m_folder);
    }

    void Make() {
        char name[] = "/tmp/kestrune-files.XXXXXX";
        ASSERT_NE(mkdtemp(name), nullptr);
        m_folder = name;
        std::ofstream(m_folder / "file", std::ios::binary) << "held";
        ASSERT_TRUE(std::filesystem::create_directory(m_folder / "folder"));
        ASSERT_EQ(mkfifo((m_folder / "pipe").c_str(), 0600), 0);  // nobody at its other end
        std::filesystem::create_symlink("file", m_folder / "link");
        std::filesystem::create_symlink("pipe", m_folder / "pipe-link");
    }

    // `name` in the folder; a name starting with '/' as it is.
    std::filesystem::path Path(const char* name) const {
        return name[0] == '/' ? std::filesystem::path(name) : m_folder / name;
    }

private:
    std::filesystem::path m_folder;
};

TEST(RegularFileTest, EachKindOfPathIsOpenedOrRefusedWithoutBlocking) {
    constexpr auto kRead = RegularFileAccess::Read;
    constexpr auto kWrite = RegularFileAccess::Write;
    constexpr auto kReplace = RegularFileAccess::Replace;
    const struct {
        const char* name;  // in the folder; absolute when it starts with '/'
        RegularFileAccess access;
        Result result;
        int error;
        const char* bytesAfter;  // what the path holds afterwards; nullptr: not a file
    } cases[] = {
        {"file", kRead, Result::Opened, 0, "held"},
        {"file", kWrite, Result::Opened, 0, "held"},
        {"file", kReplace, Result::Opened, 0, ""},
        {"link", kRead, Result::Opened, 0, "held"},
        {"link", kReplace, Result::Opened, 0, ""},
        {"folder", kRead, Result::Folder, EISDIR, nullptr},
        {"folder", kWrite, Result::Folder, EISDIR, nullptr},
        {"folder", kReplace, Result::Folder, EISDIR, nullptr},
        // A blocking open of either would wait for a partner for ever.
        {"pipe", kRead, Result::NotRegular, 0, nullptr},
        {"pipe", kWrite, Result::NotRegular, 0, nullptr},
        {"pipe", kReplace, Result::NotRegular, 0, nullptr},
        {"pipe-link", kRead, Result::NotRegular, 0, nullptr},
        {"pipe-link", kWrite, Result::NotRegular, 0, nullptr},
        {"/dev/null", kRead, Result::NotRegular, 0, nullptr},
        {"/dev/null", kReplace, Result::NotRegular, 0, nullptr},
        {"missing", kRead, Result::Missing, ENOENT, nullptr},
        {"missing", kWrite, Result::Opened, 0, ""},
        {"missing", kReplace, Result::Opened, 0, ""},
        {"no-folder/missing", kWrite, Result::Missing, ENOENT, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + ", access " +
                     std::to_string(static_cast<int>(c.access)));
        EachKindOfPath paths;
        ASSERT_NO_FATAL_FAILURE(paths.Make());
        const std::filesystem::path path = paths.Path(c.name);
        const RegularFileOpen opened = OpenRegularFile(path.string(), c.access);
        EXPECT_EQ(opened.result, c.result);
        EXPECT_EQ(opened.error, c.error);
        if (opened.result == Result::Opened) {
            ASSERT_GE(opened.fd, 0);
            struct stat status {};
            ASSERT_EQ(fstat(opened.fd, &status), 0);
            EXPECT_TRUE(S_ISREG(status.st_mode));
            const int statusFlags = fcntl(opened.fd, F_GETFL);
            EXPECT_EQ(statusFlags & O_NONBLOCK, 0) << "left non-blocking";
            EXPECT_EQ(statusFlags & O_ACCMODE, c.access == kRead ? O_RDONLY : O_WRONLY);
            EXPECT_NE(fcntl(opened.fd, F_GETFD) & FD_CLOEXEC, 0) << "handed on to children";
            close(opened.fd);
        } else {
            EXPECT_EQ(opened.fd, -1);
        }
        if (c.bytesAfter != nullptr) {
            EXPECT_TRUE(std::filesystem::is_regular_file(path));
            EXPECT_EQ(FileBytes(path), c.bytesAfter);
        } else if (c.name[0] != '/') {
            EXPECT_FALSE(std::filesystem::is_regular_file(path)) << "made a file";
        }
    }
}

TEST(RegularFileTest, AWriteGoesToTheFileALinkNames) {
    EachKindOfPath paths;
    ASSERT_NO_FATAL_FAILURE(paths.Make());
    const RegularFileOpen opened =
        OpenRegularFile(paths.Path("link").string(), RegularFileAccess::Replace);
    ASSERT_EQ(opened.result, Result::Opened);
    ASSERT_EQ(write(opened.fd, "new", 3), 3);
    close(opened.fd);
    EXPECT_EQ(FileBytes(paths.Path("file")), "new");
    EXPECT_TRUE(std::filesystem::is_symlink(paths.Path("link"))) << "the link stays a link";
}

TEST(RegularFileTest, TheKindOfEachPathIsToldWithoutOpeningIt) {
    EachKindOfPath paths;
    ASSERT_NO_FATAL_FAILURE(paths.Make());
    const struct {
        const char* name;
        PathKind kind;
    } cases[] = {
        {"file", PathKind::RegularFile}, {"link", PathKind::RegularFile},
        {"folder", PathKind::Folder},    {"pipe", PathKind::Other},
        {"pipe-link", PathKind::Other},  {"/dev/null", PathKind::Other},
        {"missing", PathKind::Missing},  {"no-folder/missing", PathKind::Missing},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(KindOfPath(paths.Path(c.name).string()), c.kind) << c.name;
    }
}

// Another process may put a pipe where a file was at any moment: whatever the path holds when
// it is opened, the caller gets a regular file or a refusal, and never waits.
TEST(RegularFileTest, APipeSwappedInForTheFileIsRefusedOnTheDescriptor) {
    EachKindOfPath paths;
    ASSERT_NO_FATAL_FAILURE(paths.Make());
    const std::filesystem::path path = paths.Path("swapped");
    const std::filesystem::path nextFile = paths.Path("next-file");
    const std::filesystem::path nextPipe = paths.Path("next-pipe");
    std::filesystem::copy_file(paths.Path("file"), path);
    std::atomic<bool> done{false};
    std::atomic<bool> swapFailed{false};
    std::thread swapper([&] {
        while (!done.load()) {
            std::ofstream(nextFile, std::ios::binary) << "held";
            if (mkfifo(nextPipe.c_str(), 0600) != 0 ||
                rename(nextPipe.c_str(), path.c_str()) != 0 ||
                rename(nextFile.c_str(), path.c_str()) != 0) {
                swapFailed = true;
                return;
            }
        }
    });
    int opened = 0;
    int refused = 0;
    // Both states must have been met: a swapper that the scheduler holds back for a while would
    // otherwise leave one of them unseen.
    const auto giveUpAt = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    for (int attempt = 0; (attempt < 20000 || opened == 0 || refused == 0) && !swapFailed.load() &&
                          std::chrono::steady_clock::now() < giveUpAt;
         ++attempt) {
        const RegularFileOpen result = OpenRegularFile(path.string(), RegularFileAccess::Read);
        if (result.result == Result::Opened) {
            struct stat status {};
            const bool regular = fstat(result.fd, &status) == 0 && S_ISREG(status.st_mode);
            close(result.fd);
            ASSERT_TRUE(regular) << "a pipe was taken for a file";
            ++opened;
        } else {
            ASSERT_EQ(result.result, Result::NotRegular) << "error " << result.error;
            ++refused;
        }
    }
    done = true;
    swapper.join();
    EXPECT_FALSE(swapFailed.load());
    EXPECT_GT(opened, 0);
    EXPECT_GT(refused, 0);
}

}  // namespace
