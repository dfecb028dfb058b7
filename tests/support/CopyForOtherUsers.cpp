/*
 * Copies a program into a fresh temporary folder and remembers the folder by program path, so that
 * later calls return the same copy.
 */
#include "CopyForOtherUsers.h"

#include <stdlib.h>

#include <filesystem>
#include <map>
#include <mutex>

namespace {

// The copies, removed when the test process ends.
struct Copies {
    std::mutex mutex;
    std::map<std::string, std::filesystem::path> folders;  // by program
    ~Copies() {
        std::error_code error;
        for (const auto& entry : folders) std::filesystem::remove_all(entry.second, error);
    }
};

}  // namespace

std::string CopyForOtherUsers(const std::string& program) {
    namespace fs = std::filesystem;
    // Destroyed at normal process exit, which removes the folders. The lock below is held through
    // the copying, so two threads asking for one program share a single copy.
    static Copies copies;
    const fs::path name = fs::path(program).filename();
    std::lock_guard lock(copies.mutex);
    if (const auto known = copies.folders.find(program); known != copies.folders.end()) {
        return (known->second / name).string();
    }
    std::string folder = (fs::temp_directory_path() / "kestrune-test-program.XXXXXX").string();
    if (::mkdtemp(folder.data()) == nullptr) return program;
    std::error_code error;
    const fs::path path = fs::path(folder) / name;
    // mkdtemp makes the folder with mode 0700, which would keep other users out.
    fs::permissions(folder, fs::perms(0755), error);
    if (!error) fs::copy_file(program, path, error);
    if (!error) fs::permissions(path, fs::perms(0755), error);
    if (error) {
        fs::remove_all(folder, error);
        return program;
    }
    copies.folders.emplace(program, folder);
    return path.string();
}
