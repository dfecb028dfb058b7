// Sites as the desktop program takes them: --remote on the command line (repeatable) and
// remote= lines in the settings file, beside the ids= lines that the unit models' reader keeps.
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include "ui/CommandLine.h"
#include "ui/SitesFile.h"
#include "ui/UnitIdsFile.h"

namespace {

TEST(SitesSettingsTest, RemoteArgumentsAreTakenInOrderAndABadOneIsRefused) {
    const CommandLine two = ParseCommandLine(
        {"Kestrune", "--remote=ops@site-a", "--simulate", "--remote=127.0.0.1:2202"});
    ASSERT_TRUE(two.valid) << two.error.toStdString();
    ASSERT_EQ(two.sites.size(), 2u);
    EXPECT_EQ(two.sites[0].user, "ops");
    EXPECT_EQ(two.sites[0].host, "site-a");
    EXPECT_EQ(two.sites[1].port, 2202);
    for (const char* bad : {"--remote=-oProxyCommand=x", "--remote=", "--remote=a b"}) {
        const CommandLine refused = ParseCommandLine({"Kestrune", bad});
        EXPECT_FALSE(refused.valid) << bad;
        EXPECT_TRUE(refused.error.startsWith(QStringLiteral("--remote"))) << bad;
    }
}

TEST(SitesSettingsTest, TheSettingsFileHoldsSitesBesideTheIds) {
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("kestrune.conf"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("# units\nids=1234:5678\nremote = ops@site-a\n\nremote=10.0.0.7:2222\n");
    file.close();

    std::vector<SiteAddress> sites;
    QString error;
    ASSERT_TRUE(ReadSitesFile(path, sites, error)) << error.toStdString();
    ASSERT_EQ(sites.size(), 2u);
    EXPECT_EQ(SiteLabel(sites[0]), "site-a");
    EXPECT_EQ(SiteLabel(sites[1]), "10.0.0.7:2222");
    // The unit models' reader is not put off by the sites.
    std::vector<UnitModel> models;
    ASSERT_TRUE(ReadUnitIdsFile(path, models, error)) << error.toStdString();
    ASSERT_EQ(models.size(), 1u);
    EXPECT_EQ(models[0].vendorId, 0x1234);
}

TEST(SitesSettingsTest, ABadSiteLineNamesTheFileAndLine) {
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("kestrune.conf"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("remote=site-a\nremote=-site\n");
    file.close();
    std::vector<SiteAddress> sites;
    QString error;
    EXPECT_FALSE(ReadSitesFile(path, sites, error));
    EXPECT_TRUE(error.contains(QStringLiteral("line 2"))) << error.toStdString();
    // No file: no sites, no error.
    sites.clear();
    EXPECT_TRUE(ReadSitesFile(folder.filePath(QStringLiteral("none.conf")), sites, error));
    EXPECT_TRUE(sites.empty());
}

}  // namespace
