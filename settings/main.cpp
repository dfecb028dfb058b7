// userSettingsUpdate <language>: brings userSettings.xml in the current directory up to date
// with defaultUserSettings.xml and sets its locale to the language.

#include <iostream>
#include <string>
#include <utility>
#include <vector>

#include "UserSettings.h"

namespace {

int Fail(const char* message) {
    std::cout << message << std::endl;
    return 1;
}

}  // namespace

int main(int argc, char* argv[]) {
    UserSettings settings;

    // An empty argument vector is possible with execve; it then has no program name to show.
    const char* programName = argc > 0 && argv[0] != nullptr ? argv[0] : "";
    if (!settings.CheckArguments(argc, 1, programName)) return 1;

    std::vector<std::string> userLines;
    if (!settings.GetLines(UserSettings::strFileName, userLines)) {
        return Fail("ERROR: Cannot open file userSettings.xml for reading.");
    }

    std::vector<std::string> defaultLines;
    if (!settings.GetDefaultLines(UserSettings::strDefaultFileName, defaultLines)) {
        return Fail("ERROR: Cannot open file defaultUserSettings.xml for reading.");
    }

    // The old file stays in place until the new one replaces it whole; here we only make sure
    // that it can be replaced before any of the work is done.
    if (!settings.CheckFileReplaceable(UserSettings::strFileName)) {
        std::cerr << "ERROR: Could not delete file userSettings.xml" << std::endl;
        return 1;
    }

    std::string language = argv[1];
    if (language.empty()) language = "en_US";

    // Each list is handed on by move once the driver no longer needs it, which keeps the peak
    // memory of a large file down to a few copies.
    std::vector<std::string> newLines;
    if (!settings.InsertLanguage(std::move(userLines), newLines, std::move(language))) {
        return Fail("ERROR: Unable to change language.");
    }

    if (!settings.InsertNewLines(newLines, std::move(defaultLines))) {
        return Fail("ERROR: Cannot add new lines.");
    }

    if (!settings.CreateXmlFile(std::move(newLines), UserSettings::strFileName)) {
        return Fail("ERROR: Cound not create file userSettings.xml");
    }
    return 0;
}
