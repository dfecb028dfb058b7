// userSettingsUpdate <language>: brings userSettings.xml in the current directory up to date
// with defaultUserSettings.xml and sets its locale to the language.

#include <exception>
#include <iostream>
#include <string>
#include <utility>
#include <vector>

#include "Run.h"
#include "UserSettings.h"

namespace {

// The message of the step that is running, for a failure that comes as an exception (no memory
// left, say): it is reported as that step's failure.
struct Step {
    const char* message = nullptr;  // none while the command line is checked
    bool toStandardError = false;
};

int Fail(const Step& step) {
    if (step.message != nullptr) {
        (step.toStandardError ? std::cerr : std::cout) << step.message << std::endl;
    }
    return 1;
}

int Run(int argc, char* argv[], Step& step) {
    UserSettings settings;

    // An empty argument vector is possible with execve; it then has no program name to show.
    const char* programName = argc > 0 && argv[0] != nullptr ? argv[0] : "";
    if (!settings.CheckArguments(argc, 1, programName)) return 1;

    step = {"ERROR: Cannot open file userSettings.xml for reading."};
    std::vector<std::string> userLines;
    if (!settings.GetLines(UserSettings::strFileName, userLines)) return Fail(step);

    step = {"ERROR: Cannot open file defaultUserSettings.xml for reading."};
    std::vector<std::string> defaultLines;
    if (!settings.GetDefaultLines(UserSettings::strDefaultFileName, defaultLines)) {
        return Fail(step);
    }

    // The old file stays in place until the new one replaces it whole; here we only make sure
    // that it can be replaced before any of the work is done.
    step = {"ERROR: Could not delete file userSettings.xml", true};
    if (!settings.CheckFileReplaceable(UserSettings::strFileName)) return Fail(step);

    step = {"ERROR: Unable to change language."};
    std::string language = argv[1];
    if (language.empty()) language = "en_US";

    // Each list is handed on by move once the driver no longer needs it, which keeps the peak
    // memory of a large file down to a few copies.
    std::vector<std::string> newLines;
    if (!settings.InsertLanguage(std::move(userLines), newLines, std::move(language))) {
        return Fail(step);
    }

    step = {"ERROR: Cannot add new lines."};
    if (!settings.InsertNewLines(newLines, std::move(defaultLines))) return Fail(step);

    step = {"ERROR: Cound not create file userSettings.xml"};
    if (!settings.CreateXmlFile(std::move(newLines), UserSettings::strFileName)) {
        return Fail(step);
    }
    return 0;
}

}  // namespace

int RunUserSettingsUpdate(int argc, char* argv[]) {
    Step step;
    try {
        return Run(argc, argv, step);
    } catch (const std::exception&) {
        return Fail(step);
    }
}

#ifndef _WIN32
int main(int argc, char* argv[]) { return RunUserSettingsUpdate(argc, argv); }
#endif
