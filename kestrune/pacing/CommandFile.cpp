#include "pacing/CommandFile.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

#include "pacing/SplitLines.h"

bool ReadCommandFile(const std::string& path, std::vector<std::string>& lines,
                     std::string& reason) {
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error)) {
        reason = error ? error.message() : "it is not a regular file";
        return false;
    }
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        reason = std::strerror(errno);
        return false;
    }
    // One byte more than the limit tells a file that is too large, also one that grows.
    std::string bytes(kCommandFileLimit + 1, '\0');
    file.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (file.bad()) {
        reason = "it cannot be read";
        return false;
    }
    bytes.resize(static_cast<std::size_t>(file.gcount()));
    if (bytes.size() > kCommandFileLimit) {
        reason = "it is larger than 1 MB";
        return false;
    }
    if (bytes.find('\0') != std::string::npos) {
        reason = "it holds a zero byte, so it is not a text file";
        return false;
    }
    lines = SplitLines(bytes);
    if (lines.empty()) {
        reason = "it is empty";
        return false;
    }
    return true;
}
