#include "UserSettings.h"

#include <fcntl.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <deque>
#include <exception>
#include <filesystem>
#include <functional>
#include <iostream>
#include <iterator>
#include <string_view>
#include <system_error>
#include <utility>

#include "Platform.h"
#include "SystemCalls.h"

std::string UserSettings::strFileName = "userSettings.xml";
std::string UserSettings::strDefaultFileName = "defaultUserSettings.xml";

namespace {

constexpr std::size_t kReadChunkSize = 1 << 20;
constexpr std::size_t kWriteChunkSize = 1 << 20;
constexpr int kTemporaryNameAttempts = 100;
// Far above any real settings file; a link to an endless device ends here, not in memory.
constexpr std::int64_t kLargestFile = std::int64_t{256} << 20;

void PrintLine(const char* text) { std::cout << text << std::endl; }

int OpenFile(const std::string& path, int flags, mode_t mode) {
    int fd;
    do {
        fd = ActiveSystemCalls().open(path.c_str(), flags | Platform::kOpenFlags, mode);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

// Guesses the line count of the whole file from its first chunk, to spare the list most of its
// regrowth. Files of very short lines are left alone: a guess from them could be far too big.
void ReserveForFile(std::vector<std::string>& lines, std::size_t firstChunkBytes,
                    std::int64_t fileSize) {
    constexpr std::size_t kShortestLineForGuess = 8;
    const std::size_t bytesPerLine = firstChunkBytes / lines.size();
    if (bytesPerLine < kShortestLineForGuess || fileSize <= 0) return;
    const std::size_t guess = static_cast<std::size_t>(fileSize) / bytesPerLine;
    lines.reserve(guess + guess / 8 + 16);
}

// Splits the bytes of the regular file of `fileSize` bytes into lines as they arrive, so that no
// second copy of the whole file is ever held. False on a read error, or when the file grows past
// the bound meanwhile: a truncated list must never be taken for the file.
bool ReadLines(int fd, std::int64_t fileSize, std::vector<std::string>& lines) {
    // A small file gets a chunk of its own size: filling a whole chunk with zeros first would
    // cost more than the reading. A file that grows meanwhile just takes more reads.
    const std::size_t chunkSize = fileSize < static_cast<std::int64_t>(kReadChunkSize)
                                      ? static_cast<std::size_t>(fileSize) + 1
                                      : kReadChunkSize;
    std::int64_t total = 0;
    std::vector<char> chunk(chunkSize);
    std::string pending;  // the bytes of a line whose LF has not arrived yet
    bool reserved = false;
    for (;;) {
        const ssize_t count = ActiveSystemCalls().read(fd, chunk.data(), chunk.size());
        if (count < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (count == 0) break;
        total += count;
        if (total > kLargestFile) return false;
        const char* data = chunk.data();
        const char* end = data + count;
        while (data < end) {
            const char* lineFeed = static_cast<const char*>(std::memchr(data, '\n', end - data));
            if (lineFeed == nullptr) {
                pending.append(data, end);
                break;
            }
            if (pending.empty()) {
                const char* lineEnd = lineFeed;
                if (lineEnd > data && lineEnd[-1] == '\r') --lineEnd;
                lines.emplace_back(data, lineEnd);
            } else {
                pending.append(data, lineFeed);
                if (pending.back() == '\r') pending.pop_back();
                lines.push_back(std::move(pending));
                pending.clear();
            }
            data = lineFeed + 1;
        }
        if (!reserved && !lines.empty()) {
            reserved = true;
            ReserveForFile(lines, static_cast<std::size_t>(count), fileSize);
        }
    }
    if (!pending.empty()) lines.push_back(std::move(pending));
    return true;
}

bool WriteAll(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t written = ActiveSystemCalls().write(fd, data, size);
        if (written < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (written == 0) return false;
        data += written;
        size -= static_cast<std::size_t>(written);
    }
    return true;
}

bool WriteLines(int fd, const std::vector<std::string>& lines) {
    // A small file needs no buffer of a whole chunk, whose pages would cost more than the writing.
    std::size_t fileSize = 0;
    for (const std::string& line : lines) fileSize += line.size() + 2;
    std::string buffer;
    buffer.reserve(std::min(fileSize, kWriteChunkSize) + 2);
    for (const std::string& line : lines) {
        if (line.size() >= kWriteChunkSize) {
            // A huge line goes out directly rather than through a copy in the buffer.
            if (!WriteAll(fd, buffer.data(), buffer.size())) return false;
            buffer.clear();
            if (!WriteAll(fd, line.data(), line.size())) return false;
        } else {
            buffer += line;
        }
        buffer += "\r\n";
        if (buffer.size() >= kWriteChunkSize) {
            if (!WriteAll(fd, buffer.data(), buffer.size())) return false;
            buffer.clear();
        }
    }
    return WriteAll(fd, buffer.data(), buffer.size());
}

// Creates a new, empty file in the directory of fileName, with the permission bits a fresh
// file gets (0666 less the umask). Returns its descriptor, or -1.
int CreateFileBeside(const std::string& fileName, std::string& createdName) {
    // A run leaves no such file behind, so a name can only be taken by a killed earlier run.
    for (int attempt = 0; attempt < kTemporaryNameAttempts; ++attempt) {
        createdName = fileName + ".new-" + std::to_string(Platform::ProcessId()) + "-" +
                      std::to_string(attempt);
        const int fd = OpenFile(createdName, O_WRONLY | O_CREAT | O_EXCL, 0666);
        if (fd >= 0) return fd;
        if (errno != EEXIST) break;
    }
    createdName.clear();
    return -1;
}

// Removes the files "NAME.new-PID-N" beside fileName that runs killed before they could rename
// them left behind; a process of that id that still runs may be writing its own.
void RemoveLeftoversOfKilledRuns(const std::string& fileName) {
    const std::filesystem::path file(fileName);
    const std::filesystem::path folder = file.has_parent_path() ? file.parent_path() : ".";
    const std::string prefix = file.filename().string() + ".new-";
    std::error_code error;
    for (std::filesystem::directory_iterator entry(folder, error), end; !error && entry != end;
         entry.increment(error)) {
        const std::u8string name8 = entry->path().filename().u8string();
        const std::string name(name8.begin(), name8.end());
        if (!name.starts_with(prefix)) continue;
        const char* const begin = name.data() + prefix.size();
        const char* const last = name.data() + name.size();
        long processId = 0;
        const auto [afterId, idError] = std::from_chars(begin, last, processId);
        if (idError != std::errc() || afterId == begin || afterId == last || *afterId != '-') {
            continue;
        }
        unsigned attempt = 0;
        const auto [afterAttempt, attemptError] = std::from_chars(afterId + 1, last, attempt);
        if (attemptError != std::errc() || afterAttempt == afterId + 1 || afterAttempt != last) {
            continue;
        }
        // An id of ours is a killed run's: this process has not begun to write.
        if (processId != Platform::ProcessId() && Platform::ProcessRuns(processId)) continue;
        Platform::RemoveRegularFile((folder / entry->path().filename()).string());
    }
}

// Whether a failure to create a file in a folder says that nothing in it can be replaced,
// rather than that the folder is full (no free inode, say): that is for the writing to report.
bool RefusesChanges(int error) {
    return error == EACCES || error == EPERM || error == EROFS || error == ENOENT ||
           error == ENOTDIR;
}

// Cuts the tag of one line: the text after its first "<" up to its first ">", less the first
// "/" and then the first blank. Most tags are a plain slice of the line and come back as a view
// of it; the others are built in cutTags, which keeps them alive.
std::string_view CutTag(UserSettings& settings, std::string_view line,
                        std::deque<std::string>& cutTags) {
    const std::size_t open = line.find('<');
    const std::size_t close = line.find('>');
    const std::size_t begin = open == std::string_view::npos ? 0 : open + 1;
    const std::size_t end = close != std::string_view::npos && close >= begin ? close : line.size();
    const std::string_view tag = line.substr(begin, end - begin);

    const std::size_t slash = tag.find('/');
    if (slash == std::string_view::npos || slash == 0 || slash + 1 == tag.size()) {
        std::string_view withoutSlash = tag;
        if (slash == 0) withoutSlash.remove_prefix(1);
        if (slash != 0 && slash != std::string_view::npos) withoutSlash.remove_suffix(1);
        if (withoutSlash.find(' ') == std::string_view::npos) return withoutSlash;
    }
    std::string& cut = cutTags.emplace_back(tag);
    settings.SearchAndReplace(cut, "/", "");
    settings.SearchAndReplace(cut, " ", "");
    return cut;
}

// Appends the tag of every non-empty line after the root line; the last line, normally the root
// end tag, is never looked at.
void CutTags(UserSettings& settings, const std::vector<std::string>& lines,
             std::vector<std::string_view>& tags, std::deque<std::string>& cutTags) {
    tags.reserve(tags.size() + lines.size());
    bool rootSeen = false;
    for (std::size_t i = 0; i + 1 < lines.size(); ++i) {
        const std::string& line = lines[i];
        if (line.empty()) continue;
        if (rootSeen) {
            tags.push_back(CutTag(settings, line, cutTags));
        } else if (line.find("userSettings") != std::string::npos) {
            rootSeen = true;
        }
    }
}

// The distinct tags of a list, for presence lookups. Open addressing in one flat table of 8-byte
// slots keeps a lookup to about one cache miss, which matters with a million tags. A slot holds
// the top bits of the tag's hash over its position in the list plus one (0: empty); a list of
// 2^40 tags could never be held in memory, so the position always fits.
class TagSet {
public:
    explicit TagSet(const std::vector<std::string_view>& tags) : m_tags(tags) {
        const std::size_t capacity = std::bit_ceil(std::max<std::size_t>(16, tags.size() * 2));
        m_slots.resize(capacity);
        m_mask = capacity - 1;
        for (std::size_t position = 0; position < tags.size(); ++position) {
            const std::uint64_t hash = Hash(tags[position]);
            std::uint64_t& slot = m_slots[SlotOf(tags[position], hash)];
            if (slot == 0) slot = (hash & kHashBits) | (position + 1);
        }
    }

    bool Contains(std::string_view tag) const { return m_slots[SlotOf(tag, Hash(tag))] != 0; }

private:
    static constexpr std::uint64_t kHashBits = ~std::uint64_t{0} << 40;

    static std::uint64_t Hash(std::string_view tag) { return std::hash<std::string_view>{}(tag); }

    // The slot holding the tag, or the empty slot where it belongs.
    std::size_t SlotOf(std::string_view tag, std::uint64_t hash) const {
        for (std::size_t at = hash & m_mask;; at = (at + 1) & m_mask) {
            const std::uint64_t slot = m_slots[at];
            if (slot == 0) return at;
            if ((slot & kHashBits) == (hash & kHashBits) &&
                m_tags[(slot & ~kHashBits) - 1] == tag) {
                return at;
            }
        }
    }

    const std::vector<std::string_view>& m_tags;
    std::vector<std::uint64_t> m_slots;
    std::size_t m_mask = 0;
};

// Appends p + 2 for each position p of a default tag that is not among the user's tags.
void AppendMissingTagLines(const std::vector<std::string_view>& userTags,
                           const std::vector<std::string_view>& defaultTags,
                           std::vector<int>& lineIndices) {
    const TagSet knownTags(userTags);
    for (std::size_t position = 0; position < defaultTags.size(); ++position) {
        if (!knownTags.Contains(defaultTags[position])) {
            lineIndices.push_back(static_cast<int>(position) + 2);
        }
    }
}

}  // namespace

bool UserSettings::CheckArguments(int argumentCount, int expected, std::string programName) {
    if (static_cast<long long>(argumentCount) == static_cast<long long>(expected) + 1) return true;
    std::cout << "ERROR: Incorrect number of arguments!" << std::endl;
    std::cout << "USAGE:" << std::endl;
    std::cout << programName;
    for (int i = 1; i <= expected; ++i) std::cout << " [argv" << i << "]";
    std::cout << std::endl;
    return false;
}

bool UserSettings::GetLines(std::string fileName, std::vector<std::string>& lines) {
    // Only a regular file is read: a named pipe would hold the run forever, a device such as
    // /dev/zero would fill the memory.
    const int fd = OpenFile(fileName, O_RDONLY | Platform::kOpenForReadingFlags, 0);
    if (fd < 0) return false;
    const std::int64_t fileSize = Platform::RegularFileSize(fd);
    bool complete = false;
    std::vector<std::string> fileLines;
    if (fileSize >= 0 && fileSize <= kLargestFile) {
        try {
            complete = ReadLines(fd, fileSize, fileLines);
        } catch (const std::exception&) {
            complete = false;  // out of memory: a file that cannot be held cannot be read
        }
    }
    ActiveSystemCalls().close(fd);
    if (!complete) return false;
    if (lines.empty()) {
        lines = std::move(fileLines);
        return true;
    }
    try {
        lines.insert(lines.end(), std::make_move_iterator(fileLines.begin()),
                     std::make_move_iterator(fileLines.end()));
    } catch (const std::exception&) {
        return false;
    }
    return true;
}

bool UserSettings::GetDefaultLines(std::string fileName, std::vector<std::string>& lines) {
    return GetLines(std::move(fileName), lines);
}

bool UserSettings::CheckFileReplaceable(std::string fileName) {
    std::string probeName;
    const int fd = CreateFileBeside(fileName, probeName);
    if (fd < 0) {
        if (RefusesChanges(errno)) return false;
    } else {
        ActiveSystemCalls().close(fd);
        if (ActiveSystemCalls().unlink(probeName.c_str()) != 0) return false;
    }
    return Platform::FolderLetsReplace(fileName);
}

bool UserSettings::GetTagsFromFile(std::vector<std::string> lines, std::vector<std::string>& tags) {
    if (lines.empty()) return false;
    std::vector<std::string_view> tagViews;
    std::deque<std::string> cutTags;
    CutTags(*this, lines, tagViews, cutTags);
    tags.insert(tags.end(), tagViews.begin(), tagViews.end());
    return true;
}

bool UserSettings::InsertLanguage(std::vector<std::string> userLines,
                                  std::vector<std::string>& newLines, std::string language) {
    if (userLines.empty()) return false;
    const std::string localeLine = "    <locale>" + language + "</locale>";
    newLines.reserve(newLines.size() + userLines.size());
    for (std::string& line : userLines) {
        if (line.empty()) continue;
        if (line.find("locale") != std::string::npos) {
            newLines.push_back(localeLine);
        } else {
            newLines.push_back(std::move(line));
        }
    }
    return true;
}

bool UserSettings::GetNewTags(std::vector<std::string> userTags,
                              std::vector<std::string> defaultTags, std::vector<int>& lineIndices) {
    if (userTags.empty() || defaultTags.empty()) return false;
    const std::vector<std::string_view> userTagViews(userTags.begin(), userTags.end());
    const std::vector<std::string_view> defaultTagViews(defaultTags.begin(), defaultTags.end());
    AppendMissingTagLines(userTagViews, defaultTagViews, lineIndices);
    return true;
}

bool UserSettings::InsertNewLines(std::vector<std::string>& userLines,
                                  std::vector<std::string> defaultLines) {
    if (userLines.empty()) return false;
    if (defaultLines.empty()) {
        PrintLine("ERROR: Cannot get lines from file defaultUserSettings.xml.");
        return true;
    }
    if (userLines.size() == defaultLines.size()) return true;

    std::vector<int> lineIndices;
    {
        // The tags are views into the lines (or into cutTags); they go before the merge moves
        // the lines, and their memory is free again for the merged list.
        std::deque<std::string> cutTags;
        std::vector<std::string_view> userTags;
        std::vector<std::string_view> defaultTags;
        CutTags(*this, userLines, userTags, cutTags);
        CutTags(*this, defaultLines, defaultTags, cutTags);
        if (userTags.empty() || defaultTags.empty()) {
            PrintLine("ERROR: Cannot insert new lines into file userSettings.xml.");
            return true;
        }
        AppendMissingTagLines(userTags, defaultTags, lineIndices);
    }
    if (lineIndices.empty()) return true;

    // Inserting each default line k at position k, in ascending order of k, is the same as
    // building the list front to back: user lines fill up to k, then default line k follows.
    // When the user's lines run out first the default line goes to the end. Indices come from
    // tags of lines before the default list's last line, so line k always exists, and each
    // index occurs once, so the line can be moved out.
    std::vector<std::string> merged;
    merged.reserve(userLines.size() + lineIndices.size());
    std::size_t nextUserLine = 0;
    for (const int index : lineIndices) {
        const std::size_t position = static_cast<std::size_t>(index);
        while (merged.size() < position && nextUserLine < userLines.size()) {
            merged.push_back(std::move(userLines[nextUserLine++]));
        }
        merged.push_back(std::move(defaultLines[position]));
    }
    while (nextUserLine < userLines.size()) merged.push_back(std::move(userLines[nextUserLine++]));
    userLines = std::move(merged);
    return true;
}

bool UserSettings::CreateXmlFile(std::vector<std::string> lines, std::string fileName) {
    if (lines.empty()) return false;
    try {
        RemoveLeftoversOfKilledRuns(fileName);
    } catch (const std::exception&) {
        // They only take room; the new file gets a name of its own anyway.
    }
    std::string temporaryName;
    const int fd = CreateFileBeside(fileName, temporaryName);
    if (fd < 0) return false;
    Platform::TakeOverOwnerAndMode(fd, fileName);
    const SystemCalls& calls = ActiveSystemCalls();
    bool written = false;
    try {
        written = WriteLines(fd, lines) && calls.fsync(fd) == 0;
    } catch (const std::exception&) {
        written = false;
    }
    const bool closed = calls.close(fd) == 0;
    if (written && closed && calls.rename(temporaryName.c_str(), fileName.c_str()) == 0) {
        return true;
    }
    calls.unlink(temporaryName.c_str());
    return false;
}

bool UserSettings::SearchAndReplace(std::string& text, const std::string& search,
                                    const std::string& replacement) {
    const std::size_t position = text.find(search);
    if (position == std::string::npos) return false;
    text.replace(position, search.size(), replacement);
    return true;
}
