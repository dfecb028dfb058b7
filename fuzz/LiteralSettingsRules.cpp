/*
 * Works out, on lines held in memory, how a user's settings file gains the lines it lacks from the
 * default file. SplitLines turns bytes into lines, MergeNewLines compares the tags of both files
 * and inserts what is missing by line position, and WrittenText turns lines back into bytes.
 * WithLanguage separately replaces the locale line. The functions share no state; each result
 * depends on the arguments alone.
 */
#include "LiteralSettingsRules.h"

#include <algorithm>

namespace LiteralSettingsRules {

namespace {

// Both "<locale>en</locale>" and "</locale>" give "locale", as the first slash is dropped. Only
// the first blank goes too, so "<a b>" gives "ab".
std::string TagOf(const std::string& line) {
    const std::size_t open = line.find('<');
    const std::size_t close = line.find('>');
    const std::size_t begin = open == std::string::npos ? 0 : open + 1;
    // A '>' that stands before the '<' is ignored and the tag runs to the end of the line;
    // otherwise the length below would wrap around.
    const std::size_t end = close != std::string::npos && close >= begin ? close : line.size();
    std::string tag = line.substr(begin, end - begin);
    if (const std::size_t slash = tag.find('/'); slash != std::string::npos) tag.erase(slash, 1);
    if (const std::size_t blank = tag.find(' '); blank != std::string::npos) tag.erase(blank, 1);
    return tag;
}

}  // namespace

Lines SplitLines(std::string_view bytes) {
    Lines lines;
    while (!bytes.empty()) {
        const std::size_t lineFeed = bytes.find('\n');
        std::string line(bytes.substr(0, lineFeed));
        // A CR is dropped only as part of CR LF: "a\r\nb\r" gives "a" and "b\r". A final line feed
        // adds no empty line.
        if (lineFeed != std::string_view::npos && !line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        lines.push_back(line);
        bytes.remove_prefix(lineFeed == std::string_view::npos ? bytes.size() : lineFeed + 1);
    }
    return lines;
}

Lines TagsOf(const Lines& lines) {
    Lines tags;
    bool rootSeen = false;
    // The last line is left out, normally the root's closing tag. Writing the bound as i + 1 also
    // keeps an empty list from wrapping around.
    for (std::size_t i = 0; i + 1 < lines.size(); ++i) {
        if (lines[i].empty()) continue;
        // This comes before the root check, so the root line itself yields no tag.
        if (rootSeen) tags.push_back(TagOf(lines[i]));
        if (lines[i].find("userSettings") != std::string::npos) rootSeen = true;
    }
    return tags;
}

Lines WithLanguage(const Lines& userLines, const std::string& language) {
    Lines result;
    for (const std::string& line : userLines) {
        if (line.empty()) continue;
        if (line.find("locale") != std::string::npos) {
            result.push_back("    <locale>" + language + "</locale>");
        } else {
            result.push_back(line);
        }
    }
    return result;
}

std::vector<int> MissingTagLines(const Lines& userTags, const Lines& defaultTags) {
    std::vector<int> lineIndices;
    for (std::size_t p = 0; p < defaultTags.size(); ++p) {
        if (std::find(userTags.begin(), userTags.end(), defaultTags[p]) == userTags.end()) {
            lineIndices.push_back(static_cast<int>(p) + 2);
        }
    }
    return lineIndices;
}

Merge MergeNewLines(Lines userLines, const Lines& defaultLines) {
    Merge merge;
    // Only an empty user file counts as failure; the error messages below leave this true and the
    // user's lines unchanged.
    merge.succeeded = !userLines.empty();
    if (userLines.empty()) return merge;
    merge.lines = userLines;
    if (defaultLines.empty()) {
        merge.printed = "ERROR: Cannot get lines from file defaultUserSettings.xml.\n";
        return merge;
    }
    // Equal line counts are taken as nothing to add, without comparing tags.
    if (userLines.size() == defaultLines.size()) return merge;
    const Lines userTags = TagsOf(userLines);
    const Lines defaultTags = TagsOf(defaultLines);
    if (userTags.empty() || defaultTags.empty()) {
        merge.printed = "ERROR: Cannot insert new lines into file userSettings.xml.\n";
        return merge;
    }
    for (const int k : MissingTagLines(userTags, defaultTags)) {
        // Indices come in ascending order, so earlier insertions have already moved later places
        // down. If the user has declaration, root, a, end and the default has b after a, k is 3
        // and b goes in before the end. An index beyond the user's lines appends.
        const std::size_t at = std::min(static_cast<std::size_t>(k), merge.lines.size());
        merge.lines.insert(merge.lines.begin() + static_cast<std::ptrdiff_t>(at),
                           defaultLines.at(static_cast<std::size_t>(k)));
    }
    return merge;
}

std::string WrittenText(const Lines& lines) {
    std::string text;
    for (const std::string& line : lines) text += line + "\r\n";
    return text;
}

}  // namespace LiteralSettingsRules
