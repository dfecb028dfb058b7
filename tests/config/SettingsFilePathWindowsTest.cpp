// Where the settings file is looked for on Windows: in the user's roaming application data.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "config/SettingsFile.h"
#include "platform/Environment.h"

namespace {

TEST(SettingsFilePathTest, TheUsersApplicationDataFolder) {
    const char* saved = std::getenv("APPDATA");
    const std::string appData = saved != nullptr ? saved : "";
    const struct {
        const char* appData;  // nullptr: unset
        std::string path;
    } cases[] = {
        {"C:\\Users\\u\\AppData\\Roaming",
         "C:\\Users\\u\\AppData\\Roaming\\Kestrune\\kestrune.conf"},
        {nullptr, ""},
    };
    for (const auto& c : cases) {
        if (c.appData != nullptr)
            Platform::SetEnvironment("APPDATA", c.appData);
        else
            Platform::UnsetEnvironment("APPDATA");
        EXPECT_EQ(SettingsFilePath(), c.path);
    }
    // XDG_CONFIG_HOME and HOME mean nothing here.
    Platform::SetEnvironment("APPDATA", "C:\\A");
    Platform::SetEnvironment("XDG_CONFIG_HOME", "C:\\cfg");
    EXPECT_EQ(SettingsFilePath(), "C:\\A\\Kestrune\\kestrune.conf");
    Platform::UnsetEnvironment("XDG_CONFIG_HOME");
    if (saved != nullptr)
        Platform::SetEnvironment("APPDATA", appData);
    else
        Platform::UnsetEnvironment("APPDATA");
}

}  // namespace
