// kestrune-term --run and --snapshot over local units and a site's together: a real OpenSSH
// server on 127.0.0.1 with throw-away keys, the site's kestrune-term --serve on demo units
// behind it (needs root and openssh-server, as CI has; skipped with the reason otherwise).
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "../remote/SshServer.h"
#include "TermProcess.h"

namespace {

// The result the table gives a unit: what follows its name and the spaces that line it up.
std::string ResultFor(const std::string& table, const std::string& unit) {
    std::size_t at = 0;
    while ((at = table.find(unit + "  ", at)) != std::string::npos) {
        if (at == 0 || table[at - 1] == '\n') {
            const std::size_t start = table.find_first_not_of(' ', at + unit.size());
            return table.substr(start, table.find('\n', start) - start);
        }
        ++at;
    }
    return "(no line for " + unit + ")";
}

class TermRunSitesTest : public ::testing::Test {
protected:
    void SetUp() override {
        folder = SshServer::MakeFolder();
        ASSERT_FALSE(folder.empty());
        server = std::make_unique<SshServer>(
            folder, std::string(KESTRUNE_TERM_PATH) + " --serve --simulate=2");
        if (!server->Start()) GTEST_SKIP() << "no OpenSSH server here: " << server->Failure();
        ASSERT_TRUE(server->TrustHostKey());
        // The program runs "ssh" from PATH: the folder's wrapper has the throw-away key.
        static std::string path;
        path = SshServer::ClientFolder(folder) + ":" + std::getenv("PATH");
        ::setenv("PATH", path.c_str(), 1);
        site = "127.0.0.1:" + std::to_string(server->Port());
    }
    void TearDown() override {
        server.reset();
        if (!folder.empty()) std::filesystem::remove_all(folder);
    }

    std::string folder;
    std::unique_ptr<SshServer> server;
    std::string site;
};

TEST_F(TermRunSitesTest, ARunOverLocalAndSiteUnits) {
    const std::string commands = folder + "/checks.txt";
    std::ofstream(commands) << "status\n#expect Unit +Demo PBX 1\\b\necho done\n#expect done\n";
    const TermResult result =
        RunTerm({"--simulate=1", "--prompt=PBX> ", "--wait=30", "--remote=" + site, "--run",
                 commands, "Demo PBX 1", "Demo PBX 1 @ " + site, "Demo PBX 2 @ " + site},
                "");
    EXPECT_EQ(result.status, 1) << result.errors;
    EXPECT_EQ(ResultFor(result.output, "Demo PBX 1"), "passed") << result.output;
    EXPECT_EQ(ResultFor(result.output, "Demo PBX 1 @ " + site), "passed") << result.output;
    EXPECT_TRUE(ResultFor(result.output, "Demo PBX 2 @ " + site)
                    .starts_with("failed at line 1: expected /Unit +Demo PBX 1\\b/, came \"Unit "
                                 "       Demo PBX 2\\r\\n"))
        << result.output;
}

TEST_F(TermRunSitesTest, ASnapshotOfASiteUnit) {
    const std::string dir = folder + "/snapshots";
    const std::vector<std::string> snapshot = {"--prompt=PBX> ",   "--wait=30",
                                               "--remote=" + site, "--snapshot=" + dir,
                                               "--command=list",   "Demo PBX 2 @ " + site};
    TermResult result = RunTerm(snapshot, "");
    EXPECT_EQ(result.status, 0) << result.errors;
    EXPECT_NE(result.errors.find("first snapshot"), std::string::npos) << result.errors;
    result = RunTerm(snapshot, "");
    EXPECT_EQ(result.status, 0) << result.output << result.errors;
    EXPECT_NE(result.errors.find("no change since"), std::string::npos) << result.errors;
}

}  // namespace
