#pragma once

#include <string>
#include <vector>

// Brings a user's settings file up to date from the default settings file. The files are line
// lists; settings are found by character rules on single lines, never by parsing XML.
// Every operation returns true on success and keeps no state between calls.
class UserSettings {
public:
    static std::string strFileName;         // "userSettings.xml"
    static std::string strDefaultFileName;  // "defaultUserSettings.xml"

    UserSettings() = default;
    virtual ~UserSettings() = default;

    // True when argc is expected + 1; otherwise prints the usage lines.
    bool CheckArguments(int argumentCount, int expected, std::string programName);

    // Appends the file's lines (split at LF, a CR right before the LF dropped, bytes unchanged).
    // False when the file cannot be opened or a read fails; the list is then left as it was.
    bool GetLines(std::string fileName, std::vector<std::string>& lines);
    bool GetDefaultLines(std::string fileName, std::vector<std::string>& lines);

    // True when the file could be replaced by a new one: a file can be created next to it, and
    // a sticky directory does not protect it from us. Changes nothing.
    bool CheckFileReplaceable(std::string fileName);

    // Appends the tag of every non-empty line after the root line, the last line excepted.
    bool GetTagsFromFile(std::vector<std::string> lines, std::vector<std::string>& tags);

    // Appends the user's lines less the empty ones, each line mentioning "locale" replaced by a
    // locale element holding the language.
    bool InsertLanguage(std::vector<std::string> userLines, std::vector<std::string>& newLines,
                        std::string language);

    // Appends p + 2 for each position p of a default tag that no user tag equals.
    bool GetNewTags(std::vector<std::string> userTags, std::vector<std::string> defaultTags,
                    std::vector<int>& lineIndices);

    // Copies the default lines whose settings the user's lines lack into them, each at the line
    // index it has in the default file (or at the end when the list is shorter).
    bool InsertNewLines(std::vector<std::string>& userLines, std::vector<std::string> defaultLines);

    // Replaces the file by the lines, each followed by CR LF. The new content goes to a temporary
    // file beside it that is synced and then renamed over it, so the old file stays intact until
    // the new one is complete.
    bool CreateXmlFile(std::vector<std::string> lines, std::string fileName);

    // Replaces the first occurrence of search in text; false when there is none.
    bool SearchAndReplace(std::string& text, const std::string& search,
                          const std::string& replacement);
};
