#pragma once

#include <filesystem>

// Writes defaultUserSettings.xml of about `lines` lines into `directory`, and userSettings.xml:
// the same settings less every tenth element, some values changed, another locale, CR LF ends.
// Returns false when a file cannot be written.
bool GenerateSettingsPair(long lines, const std::filesystem::path& directory);
