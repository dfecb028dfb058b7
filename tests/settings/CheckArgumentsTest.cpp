/*
 * Checks that an argument count passes when it equals the expected number plus one, the extra one
 * being the program name, and that otherwise an error and a usage line go to standard output. Each
 * table row gets its own settings object and its own capture, so the text compared belongs to that
 * row alone.
 */
#include <gtest/gtest.h>

#include "CapturedCout.h"
#include "UserSettings.h"

namespace {

struct ArgumentCase {
    const char* name;
    int count;
    int expected;
    std::string programName;
    bool accepted;
    std::string output;
};

// With 3 expected and a count of 1, the usage line is the program name followed by [argv1] [argv2]
// [argv3]; with 0 expected it is the name alone. The name is printed as passed, path included.
TEST(CheckArgumentsTest, AcceptsExactlyExpectedPlusOneAndOtherwisePrintsUsage) {
    const ArgumentCase cases[] = {
        {"one argument", 2, 1, "userSettingsUpdate", true, ""},
        {"no argument", 1, 1, "userSettingsUpdate", false,
         "ERROR: Incorrect number of arguments!\nUSAGE:\nuserSettingsUpdate [argv1]\n"},
        {"two arguments", 3, 1, "userSettingsUpdate", false,
         "ERROR: Incorrect number of arguments!\nUSAGE:\nuserSettingsUpdate [argv1]\n"},
        {"path kept as given", 1, 1, "./bin/userSettingsUpdate", false,
         "ERROR: Incorrect number of arguments!\nUSAGE:\n./bin/userSettingsUpdate [argv1]\n"},
        {"no argument vector", 0, 1, "", false,
         "ERROR: Incorrect number of arguments!\nUSAGE:\n [argv1]\n"},
        {"three expected", 1, 3, "tool", false,
         "ERROR: Incorrect number of arguments!\nUSAGE:\ntool [argv1] [argv2] [argv3]\n"},
        {"none expected", 1, 0, "tool", true, ""},
        {"none expected, one given", 2, 0, "tool", false,
         "ERROR: Incorrect number of arguments!\nUSAGE:\ntool\n"},
    };
    for (const ArgumentCase& c : cases) {
        SCOPED_TRACE(c.name);
        UserSettings settings;
        const CapturedCout printed;
        const bool accepted = settings.CheckArguments(c.count, c.expected, c.programName);
        EXPECT_EQ(printed.Text(), c.output);
        EXPECT_EQ(accepted, c.accepted);
    }
}

}  // namespace
