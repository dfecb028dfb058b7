// kestrune-term on a demo unit with the settings file's section for it: the pace where the
// command line gives none (and a new one taken while the run goes on), the capture's stamps
// and folder, and a bad line that is told and ends nothing.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>

#include "TermProcess.h"
#include "TermTestFolder.h"

namespace {

// Runs the terminal program as a child process on a demo unit and checks how a settings file
// changes its pace, its capture and its error messages. The fixture points XDG_CONFIG_HOME at a
// folder inside the test's own one, so the child looks there for its settings and not in the
// user's. A test writes the settings before it starts the child, which inherits the changed
// environment. Three tests let the child run to its end and judge status, output and errors; the
// last one replaces the file under a running child.
class TermUnitSettingsTest : public TermTestFolder {
protected:
    void SetUp() override {
        TermTestFolder::SetUp();
        // An output stream creates no folders, so WriteSettings needs this one to exist.
        std::filesystem::create_directories(folder / "config" / "kestrune");
        const char* saved = std::getenv("XDG_CONFIG_HOME");
        // Copied into a string, since setenv may invalidate the pointer getenv gave; nullopt keeps
        // "not set" apart from "set to nothing".
        m_saved = saved != nullptr ? std::optional<std::string>(saved) : std::nullopt;
        ::setenv("XDG_CONFIG_HOME", (folder / "config").c_str(), 1);  // the child's settings file
    }
    // The environment belongs to the whole test process, so later tests would inherit the changed
    // variable if it were not put back.
    void TearDown() override {
        if (m_saved) {
            ::setenv("XDG_CONFIG_HOME", m_saved->c_str(), 1);
        } else {
            ::unsetenv("XDG_CONFIG_HOME");
        }
        TermTestFolder::TearDown();
    }
    void WriteSettings(const std::string& text) const {
        // As an editor saves: a new file renamed into place.
        const auto path = folder / "config" / "kestrune" / "kestrune.conf";
        // The temporary stream is closed at the end of this statement, so the text is complete on
        // disk before the rename makes it visible to a running child.
        std::ofstream(path.string() + ".new", std::ios::binary) << text;
        std::filesystem::rename(path.string() + ".new", path);
    }

    std::optional<std::string> m_saved;
};

TEST_F(TermUnitSettingsTest, TheUnitsPaceIsTakenWhereTheCommandLineGivesNone) {
    const struct {
        const char* what;
        std::string settings;
        std::vector<std::string> options;
        int status;
        const char* said;  // on standard error; nullptr: nothing in particular
    } cases[] = {
        {"the unit's prompt, never shown",
         "[unit Demo PBX 1]\npace = prompt \"NEVER> \" 1\n",
         {},
         3,
         "the prompt did not arrive within 1 s"},
        {"the command line's pace instead",
         "[unit Demo PBX 1]\npace = prompt \"NEVER> \" 1\n",
         {"--line-delay=0"},
         0,
         nullptr},
        {"the unit's section over the top level",
         "pace = prompt \"NEVER> \" 1\n[unit Demo PBX 1]\npace = delay 1\n",
         {},
         0,
         nullptr},
        {"another unit's section",
         "[unit Demo PBX 2]\npace = prompt \"NEVER> \" 1\n",
         {},
         0,
         nullptr},
        {"the unit's model",
         "[model 1209:0001]\npace = prompt \"NEVER> \" 1\n",
         {},
         3,
         "the prompt did not arrive within 1 s"},
        {"the demo's own prompt", "[unit Demo PBX 1]\npace = prompt \"PBX> \"\n", {}, 0, nullptr},
        {"a bad line, told",
         "stamps = maybe\n[unit Demo PBX 1]\npace = fast\n",
         {},
         0,
         "kestrune.conf, line 3: expected pace = none"},
        {"a typo at the top level, told as in a section",
         "stamp = utc\nbogus line\n[unit Demo PBX 1]\npace = delay 1\n",
         {},
         0,
         "kestrune.conf, line 1: not a setting: stamp (line ignored)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        WriteSettings(c.settings);
        std::vector<std::string> arguments = {"--simulate=1", "Demo PBX 1"};
        arguments.insert(arguments.end(), c.options.begin(), c.options.end());
        const TermResult result = RunTerm(arguments, "status\nstatus\n");
        EXPECT_EQ(result.status, c.status) << result.errors;
        if (c.said != nullptr) {
            EXPECT_NE(result.errors.find(c.said), std::string::npos) << result.errors;
        }
        // Expected for status 3 as well: the first line's reply is there before the wait for the
        // prompt fails.
        EXPECT_NE(result.output.find("Calls today"), std::string::npos);
    }
}

TEST_F(TermUnitSettingsTest, TheCaptureGoesToTheUnitsFolderWithItsStamps) {
    const auto captures = folder / "captures";
    std::filesystem::create_directories(captures);
    WriteSettings("[unit Demo PBX 1]\ncapture-folder = " + captures.string() + "\nstamps = utc\n");
    // Matches a start such as "[2024-01-31 09:05:07.123Z] ".
    const std::regex utcStamp(R"(^\[\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3}Z\] )");
    const struct {
        const char* what;
        std::vector<std::string> options;
        std::filesystem::path file;
        bool stamped;
    } cases[] = {
        {"a bare name", {"--capture=office.txt"}, captures / "office.txt", true},
        {"no stamps asked for",
         {"--capture=plain.txt", "--timestamps=off"},
         captures / "plain.txt",
         false},
        {"a path of its own",
         {"--capture=" + (folder / "here.txt").string()},
         folder / "here.txt",
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> arguments = {"--simulate=1", "Demo PBX 1"};
        arguments.insert(arguments.end(), c.options.begin(), c.options.end());
        const TermResult result = RunTerm(arguments, "status\n");
        ASSERT_EQ(result.status, 0) << result.errors;
        const std::string stored = ReadFile(c.file);
        ASSERT_NE(stored.find("Calls today"), std::string::npos) << c.file;
        // Compared with the flag, so a stamp where none was asked for fails as well.
        EXPECT_EQ(std::regex_search(stored, utcStamp), c.stamped) << stored.substr(0, 80);
    }
}

// "~/" in the capture folder is the home folder: the capture lands there, not in a folder "~".
TEST_F(TermUnitSettingsTest, TheCaptureFolderMayStartAtTheHomeFolder) {
    std::filesystem::create_directories(folder / "captures");
    const char* saved = std::getenv("HOME");
    const std::optional<std::string> home =
        saved != nullptr ? std::optional<std::string>(saved) : std::nullopt;
    ::setenv("HOME", folder.c_str(), 1);  // the child's home
    WriteSettings("[unit Demo PBX 1]\ncapture-folder = ~/captures\n");
    const TermResult result =
        RunTerm({"--simulate=1", "Demo PBX 1", "--capture=office.txt"}, "status\n");
    // Put back before the assertions, since a failing ASSERT leaves the test at once.
    if (home) {
        ::setenv("HOME", home->c_str(), 1);
    } else {
        ::unsetenv("HOME");
    }
    ASSERT_EQ(result.status, 0) << result.errors;
    EXPECT_NE(ReadFile(folder / "captures" / "office.txt").find("Calls today"), std::string::npos);
}

TEST_F(TermUnitSettingsTest, APaceChangedWhileTheRunGoesOnIsTaken) {
    // A bad line that stays bad is told once, not at each read.
    WriteSettings("stamps = maybe\n[unit Demo PBX 1]\npace = prompt \"PBX> \"\n");
    TermProcess term({{"--simulate=1", "Demo PBX 1"}, std::nullopt, ""});
    ASSERT_TRUE(term.Started());
    term.Write("status\n");
    // Shows that the first pace is in use before the file is replaced.
    ASSERT_TRUE(term.WaitForOutput("Calls today"));
    WriteSettings("stamps = maybe\n[unit Demo PBX 1]\npace = prompt \"NEVER> \" 1\n");
    // The file is looked at once a second: lines go with the old pace until then, and the
    // first one after waits in vain for the new prompt.
    int status = -1;
    // A status of -1 is taken as still running. The new prompt's limit of 1 s fits in the 2 s
    // wait; 20 rounds bound the loop to about 40 s of waiting.
    for (int i = 0; i < 20 && status == -1; ++i) {
        term.Write("status\n");
        status = term.Wait(std::chrono::seconds(2));
    }
    EXPECT_EQ(status, 3) << term.Errors();
    EXPECT_NE(term.Errors().find("the prompt did not arrive within 1 s"), std::string::npos)
        << term.Errors();
    const std::string errors = term.Errors();
    const std::string bad = "kestrune.conf, line 1: stamps must be";
    const std::size_t first = errors.find(bad);
    EXPECT_NE(first, std::string::npos) << errors;
    // The search starts one past the first find, so a hit would be a second telling.
    EXPECT_EQ(errors.find(bad, first + 1), std::string::npos) << errors;
}

}  // namespace
