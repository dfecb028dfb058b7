// Where the settings file is looked for on POSIX systems: as the toolkit finds it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "config/SettingsFile.h"
#include "platform/Environment.h"

namespace {

TEST(SettingsFilePathTest, TheConfigurationFolderAsTheToolkitFindsIt) {
    // Both values are copied into strings before the loop changes the environment, which may
    // invalidate these pointers. Afterwards the pointers only tell whether a variable was set.
    const char* savedConfig = std::getenv("XDG_CONFIG_HOME");
    const char* savedHome = std::getenv("HOME");
    const std::string config = savedConfig != nullptr ? savedConfig : "";
    const std::string home = savedHome != nullptr ? savedHome : "";
    // XDG_CONFIG_HOME counts only as an absolute path: unset, empty or "relative" falls back to
    // .config under HOME. With neither variable there is no path at all, shown as an empty string.
    const struct {
        const char* config;  // nullptr: unset
        const char* home;
        std::string path;
    } cases[] = {
        {"/cfg", "/home/u", "/cfg/kestrune/kestrune.conf"},
        {nullptr, "/home/u", "/home/u/.config/kestrune/kestrune.conf"},
        {"relative", "/home/u", "/home/u/.config/kestrune/kestrune.conf"},
        {"", "/home/u", "/home/u/.config/kestrune/kestrune.conf"},
        {nullptr, nullptr, ""},
    };
    // Each row sets or unsets both variables, so nothing remains from the row before.
    for (const auto& c : cases) {
        if (c.config != nullptr)
            Platform::SetEnvironment("XDG_CONFIG_HOME", c.config);
        else
            Platform::UnsetEnvironment("XDG_CONFIG_HOME");
        if (c.home != nullptr)
            Platform::SetEnvironment("HOME", c.home);
        else
            Platform::UnsetEnvironment("HOME");
        // EXPECT rather than ASSERT, since an early return would skip the restoring below.
        EXPECT_EQ(SettingsFilePath(), c.path);
    }
    if (savedConfig != nullptr)
        Platform::SetEnvironment("XDG_CONFIG_HOME", config.c_str());
    else
        Platform::UnsetEnvironment("XDG_CONFIG_HOME");
    if (savedHome != nullptr)
        Platform::SetEnvironment("HOME", home.c_str());
    else
        Platform::UnsetEnvironment("HOME");
}

}  // namespace
