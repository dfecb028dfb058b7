// kestrune.conf as both programs read it: unit models and sites, in file order, and a refusal
// that names the file and the line.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "TemporaryFolder.h"
#include "config/SettingsFile.h"

namespace {

// Gives each test a folder of its own and a path in it. The file does not exist until Write is
// called, which the test for a missing file relies on.
class SettingsFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        folder = MakeTemporaryFolder("kestrune-settings.");
        // With an empty folder the path would be a bare kestrune.conf in the current directory, so
        // a failure here must keep the test body from running.
        ASSERT_FALSE(folder.empty());
        path = (folder / "kestrune.conf").string();
    }
    void TearDown() override { std::filesystem::remove_all(folder); }

    // Binary mode keeps CR and LF as the test wrote them. The stream is a temporary that closes at
    // the end of the statement, so the text is in the file before a reader opens it, and a second
    // call replaces the first text.
    void Write(const std::string& text) const { std::ofstream(path, std::ios::binary) << text; }

    std::filesystem::path folder;
    std::string path;
};

TEST_F(SettingsFileTest, SitesAreTakenInOrderAndTheLastIdsWhateverTheSpacingAndLineEnds) {
    // Mixes CR LF, LF, a blank line, leading spaces and a tab, blanks around the equals sign, and
    // a last line with no line end.
    Write(
        "# units\r\nids=1234:5678\r\n  remote = ops@site-a\n\n\tids = 1209:fff7,1209:fff8\n"
        "remote=10.0.0.7:2222");
    SettingsFile settings;
    std::string error;
    ASSERT_TRUE(ReadSettingsFile(path, settings, error)) << error;
    // As on the command line, a later ids= line takes the place of an earlier one.
    ASSERT_EQ(settings.unitModels.size(), 2u);
    // The ids are read as hexadecimal without a 0x prefix.
    EXPECT_EQ(settings.unitModels[0].vendorId, 0x1209);
    EXPECT_EQ(settings.unitModels[0].productId, 0xfff7);
    EXPECT_EQ(settings.unitModels[1].productId, 0xfff8);
    ASSERT_EQ(settings.sites.size(), 2u);
    // The label leaves out the user, who is kept in a field of his own, but keeps a port that was
    // written.
    EXPECT_EQ(SiteLabel(settings.sites[0]), "site-a");
    EXPECT_EQ(settings.sites[0].user, "ops");
    EXPECT_EQ(SiteLabel(settings.sites[1]), "10.0.0.7:2222");
}

TEST_F(SettingsFileTest, ABadLineIsRefusedWithTheFileAndItsNumber) {
    const struct {
        const char* text;
        const char* said;  // after the path
    } cases[] = {
        {"ids=1234:zz\n", ", line 1: bad unit id"},
        {"# fine\nremote site-a\n", ", line 2: expected remote = VALUE"},
        {"ids=1234:5678\nids 1234:5678\n", ", line 2: expected ids="},
        {"remote=site-a\nremote=-site\n", ", line 2: "},
        {"ids=\n", ", line 1: "},
        {"remote=ssh://site-a\n", ", line 1: site \"ssh://site-a\" must be written"},
        {"remote=site-a\n\nserial=/dev/ttyUSB0 115200 8X1\n", ", line 3: not a serial format"},
        {"serial=/dev/ttyUSB0\n", ", line 1: expected serial=PATH SPEED FORMAT [NAME]"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        Write(c.text);
        SettingsFile settings;
        std::string error;
        EXPECT_FALSE(ReadSettingsFile(path, settings, error));
        // Searching backwards from position 0 can only match at the start, so a result of 0 means
        // that the error begins with this text.
        EXPECT_EQ(error.rfind(path + c.said, 0), 0u) << error;
    }
}

TEST_F(SettingsFileTest, ErrorsShowTheLinesBytesSafelyAndBounded) {
    const struct {
        std::string text;
        const char* said;  // after the path
    } cases[] = {
        {std::string("remote=site\0\x1b[2J\n", 18), ", line 1: the host in site \"site??[2J\""},
        {"remote=" + std::string(60000, 'h') + "\n", ", line 1: site \"hhhh"},
        {std::string("ids=12\x1b]0;x\a\n"), ", line 1: "},
    };
    for (const auto& c : cases) {
        Write(c.text);
        SettingsFile settings;
        std::string error;
        EXPECT_FALSE(ReadSettingsFile(path, settings, error));
        EXPECT_EQ(error.rfind(path + c.said, 0), 0u) << error;
        // A host of 60000 letters must not be repeated in full: the message may be at most 399
        // bytes longer than the path.
        EXPECT_LT(error.size(), path.size() + 400);
        // Where char is signed, bytes from 0x80 up are negative and would pass for control
        // characters without the cast.
        for (const char byte : error) {
            EXPECT_FALSE(static_cast<unsigned char>(byte) < 0x20 || byte == 0x7f) << error;
        }
    }
}

TEST_F(SettingsFileTest, AtMostSixtyFourSitesAreTaken) {
    std::string text;
    for (int i = 0; i < 64; ++i) text += "remote=site-" + std::to_string(i) + "\n";
    Write(text);
    SettingsFile settings;
    std::string error;
    EXPECT_TRUE(ReadSettingsFile(path, settings, error)) << error;
    EXPECT_EQ(settings.sites.size(), 64u);
    Write(text + "remote=one-more\n");
    SettingsFile more;
    EXPECT_FALSE(ReadSettingsFile(path, more, error));
    EXPECT_EQ(error, path + ", line 65: more than 64 sites; Kestrune reaches at most 64");
}

// A part the command line gives is not read: a bad line of it in the file does not matter.
TEST_F(SettingsFileTest, OnlyThePartsAskedForAreReadAndCanFail) {
    // The same bad line is refused or passed over depending on the mask: "ids=1234:zz" fails with
    // kUnitModelsPart and is skipped with kSitesPart. A mask of 0 asks for nothing, so two bad
    // lines still read well.
    const struct {
        const char* text;
        unsigned parts;
        bool reads;
        std::size_t models;
        std::size_t sites;
    } cases[] = {
        {"ids=1234:zz\nremote=site-a\n", kSitesPart, true, 0, 1},
        {"units=1\nremote=site-a\n", kSitesPart, true, 0, 1},
        {"ids=1234:zz\nremote=site-a\n", kUnitModelsPart, false, 0, 0},
        {"ids=1234:5678\nremote=-site\n", kUnitModelsPart, true, 1, 0},
        {"ids=1234:5678\nremote=-site\n", kSitesPart, false, 0, 0},
        {"ids=1234:zz\nremote=-site\n", 0, true, 0, 0},
        {"ids=1234:zz\nserial=/dev/ttyS0 9600 8N1\n", kSerialPortsPart, true, 0, 0},
        {"serial=/dev/ttyS0 1 8N1\nremote=site-a\n", kSitesPart, true, 0, 1},
        {"serial=/dev/ttyS0 1 8N1\nremote=site-a\n", kSerialPortsPart, false, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.text) + " parts " + std::to_string(c.parts));
        Write(c.text);
        SettingsFile settings;
        std::string error;
        EXPECT_EQ(ReadSettingsFile(path, settings, error, c.parts), c.reads) << error;
        // After a refusal only the result counts; what the settings then hold is not checked.
        if (c.reads) {
            EXPECT_EQ(settings.unitModels.size(), c.models);
            EXPECT_EQ(settings.sites.size(), c.sites);
        }
    }
}

TEST_F(SettingsFileTest, SnapshotLinesAreTheirOwnPart) {
    // A repeated snapshot-command replaces the earlier one, while snapshot-ignore lines add up in
    // file order. Blanks around a value are dropped and those inside it are kept, so " ^Time \d "
    // becomes "^Time \d".
    Write(
        "ids=1234:5678\nsnapshot-command = show config\nsnapshot-ignore=^Uptime\n"
        "snapshot-folder=/srv/snapshots\nsnapshot-ignore= ^Time \\d \nsnapshot-command=list\n");
    SettingsFile settings;
    std::string error;
    ASSERT_TRUE(ReadSettingsFile(path, settings, error, kSnapshotsPart)) << error;
    EXPECT_EQ(settings.snapshotCommand, "list");  // the last one
    EXPECT_EQ(settings.snapshotFolder, "/srv/snapshots");
    EXPECT_EQ(settings.snapshotIgnore, (std::vector<std::string>{"^Uptime", "^Time \\d"}));
    EXPECT_TRUE(settings.unitModels.empty());

    // The other parts skip them, and read the rest as before.
    SettingsFile others;
    // Parts combine with a bitwise or.
    ASSERT_TRUE(ReadSettingsFile(path, others, error, kUnitModelsPart | kSitesPart)) << error;
    EXPECT_EQ(others.unitModels.size(), 1u);
    EXPECT_EQ(others.snapshotCommand, "");

    Write("snapshot-ignore=\n");
    EXPECT_FALSE(ReadSettingsFile(path, settings, error, kSnapshotsPart));
    EXPECT_EQ(error, path + ", line 1: snapshot-ignore needs a value");

    // A command for one unit model, beside the one for all.
    Write("snapshot-command 1209:0002 = show time\nsnapshot-command\t1234:abcd=list\n");
    SettingsFile models;
    ASSERT_TRUE(ReadSettingsFile(path, models, error, kSnapshotsPart)) << error;
    // A command that names a model goes into its own list, whether a space or a tab precedes the
    // model, and leaves the general command empty.
    ASSERT_EQ(models.snapshotModelCommands.size(), 2u);
    EXPECT_EQ(models.snapshotModelCommands[0].model.productId, 0x0002);
    EXPECT_EQ(models.snapshotModelCommands[0].command, "show time");
    EXPECT_EQ(models.snapshotModelCommands[1].model.vendorId, 0x1234);
    EXPECT_EQ(models.snapshotCommand, "");
    // The first has an id that is not hexadecimal. The second is a list of two models, a form that
    // ids= takes but this key does not.
    for (const char* bad : {"snapshot-command zz:1 = x\n", "snapshot-command 1:2,3:4 = x\n"}) {
        Write(bad);
        EXPECT_FALSE(ReadSettingsFile(path, models, error, kSnapshotsPart)) << bad;
        EXPECT_EQ(error,
                  path + ", line 1: expected snapshot-command VID:PID = LINE, one unit model");
    }
}

TEST_F(SettingsFileTest, SerialPortsAreTakenInOrderBesideTheOtherParts) {
    // Whatever follows the format is the name, inner space included. Without one, the last part of
    // the path serves: /dev/ttyS1 becomes "ttyS1".
    Write("serial = /dev/ttyUSB0 115200 8N1 Office 3\nremote=site-a\nserial=/dev/ttyS1 9600 7E2\n");
    SettingsFile settings;
    std::string error;
    ASSERT_TRUE(ReadSettingsFile(path, settings, error)) << error;
    ASSERT_EQ(settings.serialPorts.size(), 2u);
    EXPECT_EQ(settings.serialPorts[0].path, "/dev/ttyUSB0");
    EXPECT_EQ(settings.serialPorts[0].name, "Office 3");
    EXPECT_EQ(settings.serialPorts[1].speed, 9600u);
    EXPECT_EQ(settings.serialPorts[1].name, "ttyS1");
    EXPECT_EQ(settings.sites.size(), 1u);
}

TEST_F(SettingsFileTest, NoFileSetsNothingAndWhatIsNoSettingsFileIsRefusedWithoutWaiting) {
    SettingsFile settings;
    std::string error;
    // A missing file is no error, so a program can run without one; an empty path is treated the
    // same way.
    EXPECT_TRUE(ReadSettingsFile(path, settings, error)) << error;
    EXPECT_TRUE(settings.unitModels.empty());
    EXPECT_TRUE(settings.sites.empty());
    EXPECT_TRUE(ReadSettingsFile("", settings, error)) << "no configuration folder known";

    std::filesystem::create_directory(path);
    EXPECT_FALSE(ReadSettingsFile(path, settings, error));
    EXPECT_EQ(error, path + ": not a regular file");
    // Frees the path, so that the pipe or the large file below can take its place.
    std::filesystem::remove(path);

    // A pipe without a writer would hold a blocking open for ever.
    if (kHaveFifos) {
        ASSERT_TRUE(MakeFifo(path));
        EXPECT_FALSE(ReadSettingsFile(path, settings, error));
        EXPECT_EQ(error, path + ": not a regular file");
        std::filesystem::remove(path);
    }

    // The text is 65537 bytes, one more than 64 KiB. It is a single comment line, so nothing but
    // its size can be the reason for the refusal.
    Write(std::string(64 * 1024 + 1, '#'));
    EXPECT_FALSE(ReadSettingsFile(path, settings, error));
    EXPECT_EQ(error, path + ": too large for a settings file");
}

}  // namespace
