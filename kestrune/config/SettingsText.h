// The settings file's text as both of its readers take it: a regular file of a few lines,
// opened so that a pipe in its place never holds a program up.
#pragma once

#include <string>

enum class SettingsTextRead { Read, Missing, Failed };

// Missing when there is no file (or the user cannot see it); Failed with `error` naming the
// file and the reason.
SettingsTextRead ReadSettingsText(const std::string& path, std::string& text, std::string& error);
