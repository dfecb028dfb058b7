// Units on other machines end to end: a real OpenSSH server on 127.0.0.1 with throw-away keys,
// the site's kestrune-term --serve on demo units behind it, and the desktop side (RemoteSite)
// feeding the registry, driven the way a terminal window drives a unit. Cases: the list, open,
// every byte value both ways, a far unit pulled out and back, the server killed and restarted,
// a refused key, an unknown host key and a far side without kestrune-term reported without a
// hang, and two sites with a unit of the same name.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "PollUntil.h"
#include "ProblemWindow.h"
#include "SshServer.h"
#include "sites/RemoteSite.h"
#include "unit/SystemRegistry.h"

namespace {

constexpr std::chrono::seconds kLimit(60);

// What a terminal window is told, and what the unit list window is told.
class TerminalDouble final : public SystemObserver,
                             public ConnectionStateObserver,
                             public SendFailureObserver {
public:
    void OnSystemData(std::string* text) override {
        std::lock_guard lock(m_mutex);
        m_text += *text;
        m_unreleased += text->size();
        delete text;
    }
    void OnConnectionStateChanged(bool connected) override {
        std::lock_guard lock(m_mutex);
        m_states.push_back(connected);
    }
    void OnSendFailed(SendFailure reason) override {
        std::lock_guard lock(m_mutex);
        m_failures.push_back(reason);
    }
    std::string Text() {
        std::lock_guard lock(m_mutex);
        return m_text;
    }
    std::vector<bool> States() {
        std::lock_guard lock(m_mutex);
        return m_states;
    }
    // The last state told; false before any.
    bool LastState() {
        std::lock_guard lock(m_mutex);
        return !m_states.empty() && m_states.back();
    }
    std::size_t Failures() {
        std::lock_guard lock(m_mutex);
        return m_failures.size();
    }
    // As the window does on its own thread: what was shown is released to the reader.
    void Release(SystemRegistry& registry, SystemId id) {
        std::size_t bytes = 0;
        {
            std::lock_guard lock(m_mutex);
            std::swap(bytes, m_unreleased);
        }
        if (bytes > 0) registry.ReleaseReceived(id, bytes);
    }

private:
    std::mutex m_mutex;
    std::string m_text;
    std::size_t m_unreleased = 0;
    std::vector<bool> m_states;
    std::vector<SendFailure> m_failures;
};

std::string ServeCommand(int units) {
    return std::string(KESTRUNE_TERM_PATH) + " --serve --simulate=" + std::to_string(units);
}

class SitesTest : public testing::Test {
protected:
    void SetUp() override {
        folder = SshServer::MakeFolder();
        ASSERT_FALSE(folder.empty());
        g_pMainDialog = &window;
        registry = SystemRegistry::Instance();
    }

    void TearDown() override {
        sites.clear();  // each stops its link and marks its units absent
        SystemRegistry::DestroyInstance();
        g_pMainDialog = nullptr;
        servers.clear();
        if (!folder.empty()) std::system(("rm -rf '" + folder + "'").c_str());
    }

    // Starts a server (or skips the test), trusting its host key unless told not to.
    SshServer* Server(const std::string& command, bool trusted = true) {
        servers.push_back(std::make_unique<SshServer>(folder, command));
        SshServer& server = *servers.back();
        if (!server.Start()) return nullptr;
        if (trusted) server.TrustHostKey();
        // The program runs "ssh" from PATH: the folder's wrapper stands in for the user's own
        // ssh configuration.
        static std::string path;
        path = SshServer::ClientFolder(folder) + ":" + std::getenv("PATH");
        ::setenv("PATH", path.c_str(), 1);
        return &server;
    }

    RemoteSite& Site(const SshServer& server) {
        SiteAddress address;
        address.host = "127.0.0.1";
        address.port = static_cast<std::uint16_t>(server.Port());
        sites.push_back(std::make_unique<RemoteSite>(address));
        sites.back()->Start();
        return *sites.back();
    }

    std::optional<SystemId> FindUnit(const std::string& name) {
        for (const SystemId id : registry->GetSystemIds()) {
            std::string found;
            if (registry->GetSystemName(id, found) && found == name) return id;
        }
        return std::nullopt;
    }

    std::optional<SystemId> WaitForUnit(const std::string& name, bool attached = true) {
        std::optional<SystemId> id;
        PollUntil(
            [&] {
                id = FindUnit(name);
                return id && registry->IsSystemAttached(*id) == attached;
            },
            kLimit);
        if (id && registry->IsSystemAttached(*id) != attached) return std::nullopt;
        return id;
    }

    void Open(SystemId id, TerminalDouble& terminal) {
        registry->SetSystemObserver(id, &terminal);
        registry->SetConnectionStateObserver(id, &terminal);
        registry->SetSendFailureObserver(id, &terminal);
        registry->OpenSystem(id);
    }

    bool WaitForText(TerminalDouble& terminal, SystemId id, const std::string& text,
                     std::size_t from = 0) {
        return PollUntil(
            [&] {
                terminal.Release(*registry, id);
                const std::string shown = terminal.Text();
                return shown.size() > from && shown.find(text, from) != std::string::npos;
            },
            kLimit);
    }

    void Send(SystemId id, const std::string& line) {
        registry->SendToSystem(id, line.data(), static_cast<int>(line.size()));
    }

    std::string folder;
    ProblemWindow window;
    SystemRegistry* registry = nullptr;
    std::vector<std::unique_ptr<SshServer>> servers;
    std::vector<std::unique_ptr<RemoteSite>> sites;
    // Outlive the sites' stop in TearDown, which still tells them of their units' end.
    std::vector<std::unique_ptr<TerminalDouble>> terminals;

    TerminalDouble& NewTerminal() {
        terminals.push_back(std::make_unique<TerminalDouble>());
        return *terminals.back();
    }
};

#define START_SERVER_OR_SKIP(variable, ...)                                      \
    SshServer* variable = Server(__VA_ARGS__);                                   \
    if (variable == nullptr) {                                                   \
        GTEST_SKIP() << "no OpenSSH server here: " << servers.back()->Failure(); \
    }

std::string Label(const SshServer& server) { return "127.0.0.1:" + std::to_string(server.Port()); }

TEST_F(SitesTest, ListsTheSiteUnitsOpensOneAndCarriesEveryByteValueBothWays) {
    START_SERVER_OR_SKIP(server, ServeCommand(2));
    Site(*server);
    const auto first = WaitForUnit("Demo PBX 1 @ " + Label(*server));
    const auto second = WaitForUnit("Demo PBX 2 @ " + Label(*server));
    ASSERT_TRUE(first && second);
    EXPECT_EQ(registry->GetSystemIds().size(), 2u);

    TerminalDouble& terminal = NewTerminal();
    Open(*second, terminal);
    ASSERT_TRUE(WaitForText(terminal, *second, "Demo PBX 2 - demo telephone system"));
    ASSERT_TRUE(WaitForText(terminal, *second, "PBX> "));
    std::string everyByte;
    for (int value = 0; value < 256; ++value) {
        if (value != '\r') everyByte.push_back(static_cast<char>(value));
    }
    Send(*second, everyByte + "\r");
    EXPECT_TRUE(WaitForText(terminal, *second, everyByte + "\r\n"));
    Send(*second, "echo done\r");
    EXPECT_TRUE(WaitForText(terminal, *second, "done\r\nPBX> "));
    EXPECT_EQ(terminal.Failures(), 0u);
    registry->CloseSystem(*second);
    EXPECT_FALSE(registry->IsSystemOpen(*second));
    EXPECT_TRUE(window.Problems().empty());
}

TEST_F(SitesTest, AFarUnitPulledOutLocksTheTerminalAndItResumesWhenTheUnitIsBack) {
    START_SERVER_OR_SKIP(server, ServeCommand(1));
    Site(*server);
    const std::string name = "Demo PBX 1 @ " + Label(*server);
    const auto id = WaitForUnit(name);
    ASSERT_TRUE(id);
    TerminalDouble& terminal = NewTerminal();
    Open(*id, terminal);
    ASSERT_TRUE(WaitForText(terminal, *id, "PBX> "));
    Send(*id, "restart\r");
    ASSERT_TRUE(PollUntil([&] { return !terminal.States().empty(); }, kLimit));
    EXPECT_FALSE(terminal.States().at(0));
    // Back under the same entry, reading again by itself (the removal and the reader's end
    // each said "not connected" first, as for a local unit).
    ASSERT_TRUE(PollUntil([&] { return terminal.LastState(); }, kLimit));
    EXPECT_EQ(WaitForUnit(name), id);
    const std::size_t before = terminal.Text().size();
    Send(*id, "echo resumed\r");
    EXPECT_TRUE(WaitForText(terminal, *id, "resumed\r\nPBX> ", before));
}

TEST_F(SitesTest, ALostLinkMarksTheUnitsAbsentAndTheyComeBackWithIt) {
    START_SERVER_OR_SKIP(server, ServeCommand(1));
    RemoteSite& site = Site(*server);
    const std::string name = "Demo PBX 1 @ " + Label(*server);
    const auto id = WaitForUnit(name);
    ASSERT_TRUE(id);
    TerminalDouble& terminal = NewTerminal();
    Open(*id, terminal);
    ASSERT_TRUE(WaitForText(terminal, *id, "PBX> "));

    server->Kill();
    EXPECT_TRUE(WaitForUnit(name, false));
    ASSERT_TRUE(PollUntil([&] { return !terminal.States().empty(); }, kLimit));
    EXPECT_FALSE(terminal.LastState());
    // The window hears why, for the site's terminals.
    ASSERT_TRUE(PollUntil([&] { return !window.LinksLost().empty(); }, kLimit));
    EXPECT_EQ(window.LinksLost().front().rfind(Label(*server) + ": ", 0), 0u)
        << window.LinksLost().front();
    // A line while the site is away is reported as not sent, not lost silently.
    Send(*id, "echo away\r");
    EXPECT_TRUE(PollUntil([&] { return terminal.Failures() == 1; }, kLimit));

    ASSERT_TRUE(server->Restart()) << server->Failure();
    EXPECT_EQ(WaitForUnit(name), id);
    ASSERT_TRUE(PollUntil([&] { return terminal.LastState(); }, kLimit));
    const std::size_t before = terminal.Text().size();
    Send(*id, "echo after the link came back\r");
    EXPECT_TRUE(WaitForText(terminal, *id, "after the link came back\r\nPBX> ", before));
    EXPECT_GE(site.Attempts(), 2);
    // A link that was up and came back is not a problem to show.
    EXPECT_TRUE(window.Problems().empty());
}

TEST_F(SitesTest, TwoSitesWithAUnitOfTheSameNameShowTwoUnits) {
    START_SERVER_OR_SKIP(first, ServeCommand(1));
    START_SERVER_OR_SKIP(second, ServeCommand(1));
    Site(*first);
    Site(*second);
    const auto a = WaitForUnit("Demo PBX 1 @ " + Label(*first));
    const auto b = WaitForUnit("Demo PBX 1 @ " + Label(*second));
    ASSERT_TRUE(a && b);
    EXPECT_NE(*a, *b);
    TerminalDouble& terminalA = NewTerminal();
    TerminalDouble& terminalB = NewTerminal();
    Open(*a, terminalA);
    Open(*b, terminalB);
    ASSERT_TRUE(WaitForText(terminalA, *a, "PBX> "));
    ASSERT_TRUE(WaitForText(terminalB, *b, "PBX> "));
    Send(*a, "echo only at a\r");
    EXPECT_TRUE(WaitForText(terminalA, *a, "only at a\r\n"));
    Send(*b, "echo b\r");
    EXPECT_TRUE(WaitForText(terminalB, *b, "b\r\nPBX> "));
    EXPECT_EQ(terminalB.Text().find("only at a"), std::string::npos);
}

struct RefusalCase {
    const char* what;
    bool trustHostKey;
    bool wrongKey;
    const char* command;  // empty: kestrune-term --serve
    const char* reasonHas;
};

class SiteRefusals : public SitesTest, public testing::WithParamInterface<RefusalCase> {};

TEST_P(SiteRefusals, AreReportedOnceWithSshsReasonAndRetriedQuietly) {
    const RefusalCase& param = GetParam();
    const std::string command =
        param.command[0] != '\0' ? std::string(param.command) : ServeCommand(1);
    START_SERVER_OR_SKIP(server, command, param.trustHostKey);
    if (param.wrongKey) {
        // The server knows another key than the user's.
        const std::string other = folder + "/other_key";
        ASSERT_EQ(std::system(("/usr/bin/ssh-keygen -q -t ed25519 -N '' -f " + other).c_str()), 0);
        ASSERT_EQ(std::system(("cp " + other + ".pub " + folder + "/authorized_keys").c_str()), 0);
    }
    RemoteSite& site = Site(*server);
    ASSERT_TRUE(PollUntil([&] { return !window.Problems().empty(); }, kLimit));
    const std::string problem = window.Problems().front();
    EXPECT_NE(problem.find(param.reasonHas), std::string::npos) << problem;
    EXPECT_NE(problem.find(Label(*server)), std::string::npos) << problem;
    // Retried (1 s, then 2 s later) without a second report.
    ASSERT_TRUE(PollUntil([&] { return site.Attempts() >= 3; }, kLimit));
    EXPECT_EQ(window.Problems().size(), 1u);
    EXPECT_FALSE(site.Connected());
    EXPECT_TRUE(registry->GetSystemIds().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Table, SiteRefusals,
    testing::Values(RefusalCase{"WrongKey", true, true, "", "Permission denied"},
                    RefusalCase{"UnknownHostKey", false, false, "", "Host key verification failed"},
                    RefusalCase{"NoKestruneTermThere", true, false,
                                "kestrune-term-not-installed --serve", "not found"}),
    [](const testing::TestParamInfo<RefusalCase>& param) { return std::string(param.param.what); });

}  // namespace
