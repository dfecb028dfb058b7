/*
 * Tests trimmed lines and keys of the settings file by their text alone, so that
 * UnitSettingsFile::ReadText can route lines and report a top-level key that neither key test
 * takes.
 */
#include "config/SettingsSections.h"

namespace {

// A key made of a word, a blank and a qualifier (`quick Show time`).
bool IsQualifiedKey(std::string_view key, std::string_view word) {
    // The length test comes first so that key[word.size()] exists, and it asks for a character
    // after the blank.
    return key.size() > word.size() + 1 && key.starts_with(word) &&
           (key[word.size()] == ' ' || key[word.size()] == '\t');
}

}  // namespace

bool IsSectionHeader(std::string_view line) { return line.starts_with('['); }

bool IsUnitSettingKey(std::string_view key) {
    return key == "pace" || key == "scrollback" || key == "stamps" || key == "capture-folder" ||
           key == "font-size" || key == "highlight" || key == "quick" ||
           IsQualifiedKey(key, "highlight") || IsQualifiedKey(key, "quick");
}

bool IsWholeFileKey(std::string_view key) {
    const std::string_view word = key.substr(0, key.find_first_of(" \t"));
    return word == "ids" || word == "remote" || word == "serial" || word == "snapshot-command" ||
           word == "snapshot-ignore" || word == "snapshot-folder";
}
