// Sites as the desktop program takes them on the command line: --remote, repeatable. The
// settings file's remote= lines are read with the file (tests/config).
#include <gtest/gtest.h>

#include "ui/CommandLine.h"

namespace {

TEST(SitesSettingsTest, RemoteArgumentsAreTakenInOrderAndABadOneIsRefused) {
    // --simulate stands between the two sites, so the indexes below also show that another option
    // leaves their order alone. The first value splits at the @ into user and host; the second
    // carries its port after the colon.
    const CommandLine two = ParseCommandLine(
        {"Kestrune", "--remote=ops@site-a", "--simulate", "--remote=127.0.0.1:2202"});
    ASSERT_TRUE(two.valid) << two.error.toStdString();
    ASSERT_EQ(two.sites.size(), 2u);
    EXPECT_EQ(two.sites[0].user, "ops");
    EXPECT_EQ(two.sites[0].host, "site-a");
    EXPECT_EQ(two.sites[1].port, 2202);
    // One value begins with a dash, in the form of an ssh option, one is empty and one holds a
    // space. Each is parsed alone, so no other argument can cause the refusal.
    for (const char* bad : {"--remote=-oProxyCommand=x", "--remote=", "--remote=a b"}) {
        const CommandLine refused = ParseCommandLine({"Kestrune", bad});
        EXPECT_FALSE(refused.valid) << bad;
        EXPECT_TRUE(refused.error.startsWith(QStringLiteral("--remote"))) << bad;
    }
}

TEST(SitesSettingsTest, AtMostSixtyFourSitesAreTaken) {
    std::vector<std::string> arguments = {"Kestrune"};
    for (int i = 0; i < 64; ++i) arguments.push_back("--remote=site-" + std::to_string(i));
    QStringList list;
    for (const std::string& argument : arguments) list << QString::fromStdString(argument);
    const CommandLine taken = ParseCommandLine(list);
    ASSERT_TRUE(taken.valid) << taken.error.toStdString();
    EXPECT_EQ(taken.sites.size(), 64u);
    // The list just accepted grows from 64 to 65 sites, so only the count can decide the refusal.
    list << QStringLiteral("--remote=one-more");
    const CommandLine refused = ParseCommandLine(list);
    EXPECT_FALSE(refused.valid);
    EXPECT_EQ(refused.error,
              QStringLiteral("--remote: more than 64 sites; Kestrune reaches at most 64"));
}

}  // namespace
