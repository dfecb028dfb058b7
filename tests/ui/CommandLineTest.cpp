#include <gtest/gtest.h>

#include "ui/CommandLine.h"

namespace {

TEST(CommandLineTest, ReadsTheDemoModeAndHelpAndRefusesTheRest) {
    const struct {
        QStringList arguments;
        bool valid;
        bool help;
        int units;
    } cases[] = {
        {{}, true, false, 0},
        {{"--simulate"}, true, false, 2},
        {{"--simulate=1"}, true, false, 1},
        {{"--simulate=16"}, true, false, 16},
        {{"--simulate=0"}, false, false, 0},
        {{"--simulate=17"}, false, false, 0},
        {{"--simulate=two"}, false, false, 0},
        {{"--help"}, true, true, 0},
        {{"-h", "--simulate=3"}, true, true, 3},
        {{"--frobnicate"}, false, false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments.join(' ').toStdString());
        const CommandLine result = ParseCommandLine(QStringList{"Kestrune"} + c.arguments);
        EXPECT_EQ(result.valid, c.valid);
        EXPECT_EQ(!result.error.isEmpty(), !c.valid);
        if (c.valid) {
            EXPECT_EQ(result.help, c.help);
            EXPECT_EQ(result.simulatedUnits, c.units);
        }
    }
}

}  // namespace
