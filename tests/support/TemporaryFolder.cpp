#include "TemporaryFolder.h"

#include <random>
#include <system_error>

std::filesystem::path MakeTemporaryFolder(const std::string& prefix) {
    std::error_code error;
    const std::filesystem::path base = std::filesystem::temp_directory_path(error);
    if (error) return {};
    std::random_device seed;
    std::mt19937_64 random(seed());
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::filesystem::path folder = base / (prefix + std::to_string(random()));
        // Fails when the name is taken: only a folder made here is handed out.
        if (std::filesystem::create_directory(folder, error)) return folder;
    }
    return {};
}
