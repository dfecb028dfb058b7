// Kestrune --list with sites, the program run as a user runs it against real OpenSSH servers on
// 127.0.0.1: the site units and the sites not reached, no "none found" line when site units
// follow, and no word of trying again from a run that ends.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "ChildProcess.h"
#include "SshServer.h"

namespace {

class SiteListTest : public testing::Test {
protected:
    void SetUp() override {
        folder = SshServer::MakeFolder();
        ASSERT_FALSE(folder.empty());
    }
    void TearDown() override {
        servers.clear();
        if (!folder.empty()) std::system(("rm -rf '" + folder + "'").c_str());
    }

    SshServer* Server(int units) {
        servers.push_back(std::make_unique<SshServer>(
            folder,
            std::string(KESTRUNE_TERM_PATH) + " --serve --simulate=" + std::to_string(units)));
        SshServer& server = *servers.back();
        if (!server.Start()) return nullptr;
        server.TrustHostKey();
        return &server;
    }

    std::string folder;
    std::vector<std::unique_ptr<SshServer>> servers;
};

std::string Site(const SshServer& server) { return "127.0.0.1:" + std::to_string(server.Port()); }

TEST_F(SiteListTest, ListsTheSiteUnitsAndTheSitesNotReachedAndNothingThatIsNotSo) {
    SshServer* reached = Server(2);
    if (reached == nullptr) GTEST_SKIP() << "no OpenSSH server here: " << servers.back()->Failure();
    SshServer* gone = Server(1);
    ASSERT_NE(gone, nullptr) << gone->Failure();
    gone->Kill();  // its port refuses connections now

    const struct {
        const char* what;
        bool withReachedSite;
        int exitStatus;
        bool noneFoundLine;
    } cases[] = {{"a site with units", true, 0, false}, {"no unit anywhere", false, 1, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ChildProcess::Options options;
        // The libusb backend for ids no unit has: no local unit, whatever the machine holds.
        options.command = {KESTRUNE_PROGRAM, "--list", "--wait=1", "--ids=abcd:0042",
                           "--remote=" + Site(*gone)};
        if (c.withReachedSite) options.command.push_back("--remote=" + Site(*reached));
        const std::string path = SshServer::ClientFolder(folder) + ":" + std::getenv("PATH");
        options.prepareChild = [path] { return ::setenv("PATH", path.c_str(), 1) == 0; };
        ChildProcess program(options);
        ASSERT_TRUE(program.Started());
        const auto status = program.Wait(std::chrono::minutes(1));
        ASSERT_TRUE(status.has_value());
        const std::string out = program.Output();
        const std::string err = program.Errors();
        if (out.find("The USB library could not start") != std::string::npos) {
            GTEST_SKIP() << "libusb does not start here: " << out;
        }
        ASSERT_TRUE(WIFEXITED(*status)) << "ended by signal " << WTERMSIG(*status) << out << err;
        EXPECT_EQ(WEXITSTATUS(*status), c.exitStatus) << out << err;
        EXPECT_NE(out.find("site " + Site(*gone) + ": not reached: "), std::string::npos) << out;
        EXPECT_EQ(out.find("No unit found (ids abcd:0042)") != std::string::npos, c.noneFoundLine)
            << out;
        for (const char* unit : {"Demo PBX 1", "Demo PBX 2"}) {
            const std::string line =
                "\"" + std::string(unit) + " @ " + Site(*reached) + "\" at a site: attached\n";
            EXPECT_EQ(out.find(line) != std::string::npos, c.withReachedSite) << out;
        }
        EXPECT_EQ((out + err).find("keeps trying"), std::string::npos) << out << err;
        EXPECT_EQ((out + err).find("connecting again"), std::string::npos) << out << err;
    }
}

// A site greets at once but lists its units only later, as a loaded machine does: the list
// waits for them instead of saying the site has none.
TEST_F(SiteListTest, ASiteThatListsItsUnitsLateIsWaitedFor) {
    servers.push_back(
        std::make_unique<SshServer>(folder, std::string(HOSTILE_SITE_PATH) + " late 1500"));
    SshServer& late = *servers.back();
    if (!late.Start()) GTEST_SKIP() << "no OpenSSH server here: " << late.Failure();
    late.TrustHostKey();
    ChildProcess::Options options;
    options.command = {KESTRUNE_PROGRAM, "--list", "--wait=1", "--ids=abcd:0042",
                       "--remote=" + Site(late)};
    const std::string path = SshServer::ClientFolder(folder) + ":" + std::getenv("PATH");
    options.prepareChild = [path] { return ::setenv("PATH", path.c_str(), 1) == 0; };
    ChildProcess program(options);
    ASSERT_TRUE(program.Started());
    const auto status = program.Wait(std::chrono::minutes(1));
    ASSERT_TRUE(status.has_value());
    const std::string out = program.Output();
    if (out.find("The USB library could not start") != std::string::npos) {
        GTEST_SKIP() << "libusb does not start here: " << out;
    }
    ASSERT_TRUE(WIFEXITED(*status)) << out;
    EXPECT_EQ(WEXITSTATUS(*status), 0) << out;
    EXPECT_NE(out.find("\"Late @ " + Site(late) + "\" at a site: attached\n"), std::string::npos)
        << out;
    EXPECT_EQ(out.find("No unit found"), std::string::npos) << out;
}

}  // namespace
