// kestrune-term as a child process on a unit on a serial port (a pseudo-terminal behind a link,
// named in the settings file): a piped line reaches the far end with its CR, the far end's reply
// reaches standard output, and the run follows the port through unplug and replug. At a site
// (--serve) the unit is served as the site's USB units are.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "FarEnd.h"
#include "PollUntil.h"
#include "SiteClient.h"
#include "TermProcess.h"

namespace {

class SerialTermTest : public testing::Test {
protected:
    void SetUp() override {
        char name[] = "/tmp/kestrune-serial-term.XXXXXX";
        ASSERT_NE(mkdtemp(name), nullptr);
        folder = name;
        std::filesystem::create_directory(folder / "kestrune");
        farEnd = std::make_unique<FarEnd>((folder / "port").string());
        ASSERT_TRUE(farEnd->PlugIn());
        std::ofstream(folder / "kestrune" / "kestrune.conf")
            << "# the unit's maintenance port\nserial=" << farEnd->Link()
            << " 115200 8N1 Office 3\n";
        // The child takes the settings file from here.
        ::setenv("XDG_CONFIG_HOME", folder.c_str(), 1);
    }
    void TearDown() override {
        ::unsetenv("XDG_CONFIG_HOME");
        farEnd.reset();
        std::filesystem::remove_all(folder);
    }

    std::filesystem::path folder;
    std::unique_ptr<FarEnd> farEnd;
};

TEST_F(SerialTermTest, ALinePipedInReachesThePortWithCrAndTheReplyReachesStandardOutput) {
    TermProcess term({{"--wait=20", "--idle=300", "Office 3"}, std::nullopt, ""});
    ASSERT_TRUE(term.Started());
    term.Write("status\n");
    EXPECT_EQ(farEnd->Receive(7, kTermWaitLimit), "status\r");
    // As a console does: the echo, then the answer with bytes a cooked tty would change.
    const std::string reply =
        std::string("status\r\nCalls today: 3\r\n\x11\x13\xff\x7f", 25) + "PBX> ";
    ASSERT_TRUE(farEnd->Send(reply));
    EXPECT_TRUE(term.WaitForOutput(reply)) << term.Errors();
    term.CloseInput();
    EXPECT_EQ(term.Wait(), 0) << term.Errors();
    EXPECT_EQ(term.Output(), reply);
}

TEST_F(SerialTermTest, TheRunFollowsThePortThroughUnplugAndReplug) {
    TermProcess term({{"--wait=20", "Office 3"}, std::nullopt, ""});
    ASSERT_TRUE(term.Started());
    term.Write("one\n");
    EXPECT_EQ(farEnd->Receive(4, kTermWaitLimit), "one\r");
    ASSERT_TRUE(farEnd->Send("one\r\n"));
    ASSERT_TRUE(term.WaitForOutput("one\r\n"));

    farEnd->Unplug();
    ASSERT_TRUE(PollUntil([&] { return term.Errors().find("went away") != std::string::npos; },
                          kTermWaitLimit))
        << term.Errors();
    ASSERT_TRUE(farEnd->PlugIn());
    ASSERT_TRUE(PollUntil([&] { return term.Errors().find("is back") != std::string::npos; },
                          kTermWaitLimit))
        << term.Errors();
    term.Write("two\n");
    EXPECT_EQ(farEnd->Receive(4, kTermWaitLimit), "two\r");
    ASSERT_TRUE(farEnd->Send("two\r\n"));
    ASSERT_TRUE(term.WaitForOutput("one\r\ntwo\r\n"));
    term.CloseInput();
    EXPECT_EQ(term.Wait(), 0) << term.Errors();
}

TEST_F(SerialTermTest, TheUnitIsListedAndABadSerialLineIsRefusedWithItsFileAndLine) {
    const TermResult listed = RunTerm({"--list", "--wait=20"}, "");
    EXPECT_EQ(listed.status, 0) << listed.errors;
    EXPECT_EQ(listed.output, "Office 3\n");

    const std::string settings = (folder / "kestrune" / "kestrune.conf").string();
    std::ofstream(settings, std::ios::app) << "serial=/dev/ttyS0 115200 8N9\n";
    // Also with the ids on the command line: the serial lines are read all the same.
    const TermResult refused = RunTerm({"--list", "--ids=1209:0001"}, "");
    EXPECT_EQ(refused.status, 2);
    EXPECT_NE(refused.errors.find(settings + ", line 3: not a serial format"), std::string::npos)
        << refused.errors;
}

TEST_F(SerialTermTest, AtASiteTheUnitIsServedWithItsBytesBothWays) {
    SiteClient site({KESTRUNE_TERM_PATH, "--serve"});
    ASSERT_TRUE(site.Started());
    site.Hello();
    const std::optional<std::uint32_t> unit = site.WaitForUnit("Office 3");
    ASSERT_TRUE(unit.has_value()) << site.Errors();
    site.Open(*unit);
    ASSERT_TRUE(site.WaitForFrame([&](const Remote::Frame& frame) {
        return frame.type == Remote::FrameType::State && frame.unit == *unit && frame.value != 0;
    }));
    site.Line(*unit, "status\r");
    EXPECT_EQ(farEnd->Receive(7, kTermWaitLimit), "status\r");
    const std::string reply("PBX> \x00\xff\r\n", 9);
    ASSERT_TRUE(farEnd->Send(reply));
    EXPECT_TRUE(site.WaitForData(*unit, reply));

    farEnd->Unplug();
    EXPECT_TRUE(site.WaitForUnit("Office 3", false).has_value());
    site.CloseInput();
    EXPECT_EQ(site.Wait(), 0) << site.Errors();
}

}  // namespace
