#include "CopyForOtherUsers.h"

#include <stdlib.h>

#include <filesystem>
#include <map>
#include <mutex>

std::string CopyForOtherUsers(const std::string& program) {
    namespace fs = std::filesystem;
    static std::mutex mutex;
    static std::map<std::string, std::string> copies;
    std::lock_guard lock(mutex);
    if (const auto known = copies.find(program); known != copies.end()) return known->second;
    std::string folder = (fs::temp_directory_path() / "kestrune-test-program.XXXXXX").string();
    if (::mkdtemp(folder.data()) == nullptr) return program;
    std::error_code error;
    fs::permissions(folder, fs::perms(0755), error);
    const fs::path path = fs::path(folder) / fs::path(program).filename();
    fs::copy_file(program, path, error);
    if (!error) fs::permissions(path, fs::perms(0755), error);
    const std::string copy = error ? program : path.string();
    copies.emplace(program, copy);
    return copy;
}
