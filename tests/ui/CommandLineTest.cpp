/*
 * Exercises ParseCommandLine and UsageText by direct calls, without opening a window. A table of
 * argument lists goes through the parser: accepted rows compare mode, unit count, wait time and id
 * list, refused rows just the verdict and the presence of an error text. The tests after it look
 * closer at number syntax, at the length and wording of errors and at the usage text. Each call
 * builds its own arguments and result, so the cases share no state and can run in any order.
 */
#include <gtest/gtest.h>

#include "ui/CommandLine.h"
#include "ui/Version.h"

namespace {

// The rows sit on the edges of the ranges: 1 and 16 units pass while 0 and 17 fail, waits of 0 and
// 600 pass while -1 and 601 fail. A bare --simulate means 2 units, and without --wait the result
// holds 3. A wait without --list is refused even when its number is good.
TEST(CommandLineTest, ReadsEveryArgumentAndRefusesWhatIsWrong) {
    const QString longArgument = QString(10000, QLatin1Char('x'));
    const struct {
        // Holds the options alone; the loop puts the program name in front.
        QStringList arguments;
        bool valid;
        // From here on the fields count for valid rows only, so what a refused row holds in them
        // is not compared.
        ProgramMode mode;
        int units;
        int wait;
        // Pairs are read as hexadecimal with or without 0x, in either case and without padding:
        // "abcd:EF" gives {0xabcd, 0x00ef}.
        std::vector<UnitModel> ids;
    } cases[] = {
        {{}, true, ProgramMode::Window, 0, 3, {}},
        {{"--simulate"}, true, ProgramMode::Window, 2, 3, {}},
        {{"--simulate=1"}, true, ProgramMode::Window, 1, 3, {}},
        {{"--simulate=16"}, true, ProgramMode::Window, 16, 3, {}},
        {{"--help"}, true, ProgramMode::Help, 0, 3, {}},
        {{"-h", "--simulate=3"}, true, ProgramMode::Help, 3, 3, {}},
        {{"--version"}, true, ProgramMode::Version, 0, 3, {}},
        {{"--list"}, true, ProgramMode::List, 0, 3, {}},
        {{"--list", "--wait=0", "--simulate=4"}, true, ProgramMode::List, 4, 0, {}},
        {{"--wait=600", "--list"}, true, ProgramMode::List, 0, 600, {}},
        {{"--udev-rule", "--ids=1234:5678"}, true, ProgramMode::UdevRule, 0, 3, {{0x1234, 0x5678}}},
        {{"--ids=0x1209:0x0001,abcd:EF,1:2"},
         true,
         ProgramMode::Window,
         0,
         3,
         {{0x1209, 0x0001}, {0xabcd, 0x00ef}, {0x0001, 0x0002}}},
        {{"--verbose", "--simulate"}, true, ProgramMode::Window, 2, 3, {}},
        {{"--simulate=0"}, false, {}, 0, 0, {}},
        {{"--simulate=17"}, false, {}, 0, 0, {}},
        {{"--simulate=abc"}, false, {}, 0, 0, {}},
        {{"--simulate="}, false, {}, 0, 0, {}},
        {{"--bogus"}, false, {}, 0, 0, {}},
        {{"--help", "--bogus"}, false, {}, 0, 0, {}},
        {{longArgument}, false, {}, 0, 0, {}},
        {{"--list", "--wait=-1"}, false, {}, 0, 0, {}},
        {{"--list", "--wait=601"}, false, {}, 0, 0, {}},
        {{"--list", "--wait=soon"}, false, {}, 0, 0, {}},
        {{"--wait=5"}, false, {}, 0, 0, {}},
        {{"--list", "--udev-rule"}, false, {}, 0, 0, {}},
        {{"--ids="}, false, {}, 0, 0, {}},
        {{"--ids=1209"}, false, {}, 0, 0, {}},
        {{"--ids=1209:"}, false, {}, 0, 0, {}},
        {{"--ids=:0001"}, false, {}, 0, 0, {}},
        {{"--ids=12g9:0001"}, false, {}, 0, 0, {}},
        {{"--ids=10000:0001"}, false, {}, 0, 0, {}},
        {{"--ids=1209:0001,"}, false, {}, 0, 0, {}},
        {{"--ids=1209:0001,,1209:0002"}, false, {}, 0, 0, {}},
        {{"--ids=1209:1:2"}, false, {}, 0, 0, {}},
        {{"--ids=0x:1"}, false, {}, 0, 0, {}},
    };
    for (const auto& c : cases) {
        // Cut to 80 characters so that a failure in the 10000-character row stays readable.
        SCOPED_TRACE(c.arguments.join(' ').left(80).toStdString());
        const CommandLine result = ParseCommandLine(QStringList{"Kestrune"} + c.arguments);
        EXPECT_EQ(result.valid, c.valid);
        // Checks both directions: a refusal must carry a text, and an accepted line must leave it
        // empty.
        EXPECT_EQ(!result.error.isEmpty(), !c.valid);
        if (c.valid) {
            EXPECT_EQ(result.mode, c.mode);
            EXPECT_EQ(result.simulatedUnits, c.units);
            EXPECT_EQ(result.waitSeconds, c.wait);
            EXPECT_EQ(result.unitModels, c.ids);
        }
    }
}

// The same digits-only rule as kestrune-term's: a sign, a space or a base is a malformed number.
TEST(CommandLineTest, NumbersArePlainDecimalDigitsOnly) {
    // The last value is a two-byte UTF-8 sequence outside ASCII, which is why the loop converts
    // with fromUtf8 and not fromLatin1.
    for (const char* value : {"+3", " 3", "3 ", "-0", "0x3", "3.0", "\xd9\xa3"}) {
        SCOPED_TRACE(value);
        const QString number = QString::fromUtf8(value);
        EXPECT_FALSE(ParseCommandLine({"Kestrune", "--simulate=" + number}).valid);
        // --list has to be there: without it --wait is refused whatever its number, and the check
        // would prove nothing.
        EXPECT_FALSE(ParseCommandLine({"Kestrune", "--list", "--wait=" + number}).valid);
    }
    EXPECT_EQ(ParseCommandLine({"Kestrune", "--simulate=03"}).simulatedUnits, 3);
}

TEST(CommandLineTest, AnErrorQuotesALongArgumentOnlyInPart) {
    const CommandLine result = ParseCommandLine({"Kestrune", QString(10000, QLatin1Char('y'))});
    ASSERT_FALSE(result.valid);
    // The argument has 10000 characters, so staying under 200 shows it was shortened; the error
    // states the full length instead.
    EXPECT_LT(result.error.size(), 200);
    EXPECT_TRUE(result.error.contains(QStringLiteral("10000 characters")))
        << result.error.toStdString();
}

TEST(CommandLineTest, AnIdErrorSaysWhatIsWrong) {
    const struct {
        const char* argument;
        // A fragment of the error, so the wording around it can change without breaking the test.
        const char* says;
    } cases[] = {
        {"--ids=", "empty"},
        {"--ids=zz:0001", "not a hexadecimal number"},
        {"--ids=1209:10000", "out of range"},
        {"--ids=1209", "not VID:PID"},
    };
    for (const auto& c : cases) {
        const CommandLine result = ParseCommandLine({"Kestrune", QString::fromLatin1(c.argument)});
        ASSERT_FALSE(result.valid) << c.argument;
        EXPECT_TRUE(result.error.contains(QLatin1String(c.says))) << result.error.toStdString();
    }
}

TEST(CommandLineTest, TheUsageNamesTheVersionAndEveryOption) {
    const QString usage = UsageText();
    // "--ids=" and "--wait=" include the equals sign, so the usage must show that they take a
    // value.
    for (const char* part : {KESTRUNE_VERSION, "--simulate", "--ids=", "--list",
                             "--wait=", "--udev-rule", "--verbose", "--help"})
        EXPECT_TRUE(usage.contains(QLatin1String(part))) << part;
}

}  // namespace
