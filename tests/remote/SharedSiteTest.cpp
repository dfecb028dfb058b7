// The desktop's side of a site that serves several people at once (protocol version 2): behind a
// real OpenSSH server on 127.0.0.1, a scripted far end (shared_site) in place of the site
// service, and the desktop side (RemoteSite) feeding the registry. What the window would be
// told (news of the unit) and what the unit's terminal gets are written to one journal, so that
// their order is checked as well as their content.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "PollUntil.h"
#include "SshServer.h"
#include "sites/RemoteSite.h"
#include "sites/SiteUnitNews.h"
#include "unit/SystemRegistry.h"
#include "usb/UnitListWindow.h"

namespace {

constexpr std::chrono::seconds kLimit(60);
constexpr SiteTiming kOnce{std::chrono::hours(1), std::chrono::hours(1), std::chrono::seconds(30)};

// Everything the window and the terminal are told, in the order they are told it.
class Journal {
public:
    void Add(std::string entry) {
        std::lock_guard lock(m_mutex);
        m_entries.push_back(std::move(entry));
    }
    std::vector<std::string> Entries() {
        std::lock_guard lock(m_mutex);
        return m_entries;
    }
    // The position of the first entry that begins with `start`; nullopt when none does.
    std::optional<std::size_t> Find(const std::string& start) {
        std::lock_guard lock(m_mutex);
        for (std::size_t i = 0; i < m_entries.size(); ++i) {
            if (m_entries[i].starts_with(start)) return i;
        }
        return std::nullopt;
    }
    std::size_t Count(const std::string& start) {
        std::lock_guard lock(m_mutex);
        return static_cast<std::size_t>(
            std::count_if(m_entries.begin(), m_entries.end(),
                          [&](const std::string& entry) { return entry.starts_with(start); }));
    }

private:
    std::mutex m_mutex;
    std::vector<std::string> m_entries;
};

class NewsWindow final : public UnitListWindow {
public:
    explicit NewsWindow(Journal& journal) : m_journal(journal) {}
    void PostSystemsChanged() override {}
    void PostUsbProblem(const std::string& text) override { m_journal.Add("problem:" + text); }
    void PostSiteLinkLost(const std::string&, const std::string& reason) override {
        m_journal.Add("lost:" + reason);
    }
    void PostSiteUnitNews(const SiteUnitNews& news) override {
        std::string entry;
        switch (news.kind) {
            case SiteUnitNews::Kind::Replay:
                entry = "replay:" + news.bytes;
                break;
            case SiteUnitNews::Kind::People: {
                static const char* const kParts[] = {"unknown", "watch-only", "watching",
                                                     "holding"};
                entry = "people:" + std::string(kParts[static_cast<int>(news.part)]) + " " +
                        std::to_string(news.clients) + " holder=" + news.holder + " others=";
                for (const std::string& other : news.others) entry += other + ";";
                break;
            }
            case SiteUnitNews::Kind::TakenOver:
                entry = "taken-over:" + news.by;
                break;
            case SiteUnitNews::Kind::Refused:
                entry = "refused:" + news.holder;
                break;
            case SiteUnitNews::Kind::Dropped:
                entry = "dropped:" + news.bytes;
                break;
            case SiteUnitNews::Kind::Gone:
                entry = "gone";
                break;
        }
        m_journal.Add(entry + " @" + news.unit);
    }

private:
    Journal& m_journal;
};

class TerminalDouble final : public SystemObserver,
                             public ConnectionStateObserver,
                             public SendFailureObserver {
public:
    explicit TerminalDouble(Journal& journal) : m_journal(journal) {}
    void OnSystemData(std::string* text) override {
        m_journal.Add("data:" + *text);
        delete text;
    }
    void OnConnectionStateChanged(bool connected) override {
        m_journal.Add(connected ? "connected" : "disconnected");
    }
    void OnSendFailed(SendFailure reason) override {
        m_journal.Add("not-written:" + std::to_string(static_cast<int>(reason)));
    }
    void OnLineWritten() override { m_journal.Add("written"); }

private:
    Journal& m_journal;
};

class SharedSiteTest : public testing::Test {
protected:
    void SetUp() override {
        folder = SshServer::MakeFolder();
        ASSERT_FALSE(folder.empty());
        g_pMainDialog = &window;
        registry = SystemRegistry::Instance();
    }

    void TearDown() override {
        if (unit) registry->CloseSystem(*unit);
        site.reset();
        SystemRegistry::DestroyInstance();
        g_pMainDialog = nullptr;
        server.reset();
        if (!folder.empty()) std::system(("rm -rf '" + folder + "'").c_str());
    }

    bool StartServer(const std::string& mode) {
        server = std::make_unique<SshServer>(folder, std::string(SHARED_SITE_PATH) + " " + mode);
        if (!server->Start()) return false;
        server->TrustHostKey();
        static std::string path;
        path = SshServer::ClientFolder(folder) + ":" + std::getenv("PATH");
        ::setenv("PATH", path.c_str(), 1);
        SiteAddress address;
        address.host = "127.0.0.1";
        address.port = static_cast<std::uint16_t>(server->Port());
        site = std::make_unique<RemoteSite>(address, kOnce);
        return true;
    }

    std::string Label() const { return "127.0.0.1:" + std::to_string(server->Port()); }

    // Waits for the site's unit `name` and opens it with the terminal double.
    void Open(const std::string& name) {
        const std::string registered = name + " @ " + Label();
        ASSERT_TRUE(PollUntil(
            [&] {
                for (const SystemId id : registry->GetSystemIds()) {
                    std::string found;
                    if (registry->GetSystemName(id, found) && found == registered) unit = id;
                }
                return unit.has_value();
            },
            kLimit));
        registry->SetSystemObserver(*unit, &terminal);
        registry->SetConnectionStateObserver(*unit, &terminal);
        registry->SetSendFailureObserver(*unit, &terminal);
        ASSERT_EQ(registry->OpenSystem(*unit), OpenResult::Opened);
    }

    bool Told(const std::string& start) {
        return PollUntil([&] { return journal.Find(start).has_value(); }, kLimit);
    }

    void Send(const std::string& line) {
        registry->SendToSystem(*unit, line.data(), static_cast<int>(line.size()));
    }

    std::string folder;
    Journal journal;
    NewsWindow window{journal};
    TerminalDouble terminal{journal};
    SystemRegistry* registry = nullptr;
    std::unique_ptr<SshServer> server;
    std::unique_ptr<RemoteSite> site;
    std::optional<SystemId> unit;
};

#define START_OR_SKIP(mode)                                              \
    if (!StartServer(mode)) {                                            \
        GTEST_SKIP() << "no OpenSSH server here: " << server->Failure(); \
    }

TEST_F(SharedSiteTest, AWatcherSeesTheReplayFirstIsRefusedAndTakesTheInputOver) {
    START_OR_SKIP("shared");
    ASSERT_TRUE(site->Start());
    const std::string at = " @Shared PBX @ " + Label();
    const std::string alice = "alice@" + Label();
    const std::string root = "root@" + Label();
    // Named to the desktop before it opens the unit: a count for the list, no part yet.
    ASSERT_TRUE(Told("people:unknown 1 holder= others=" + alice + ";" + at));
    EXPECT_EQ(site->Version(), 2);
    Open("Shared PBX");
    ASSERT_TRUE(Told("data:live line\r\n"));
    const auto replay = journal.Find("replay:earlier line\r\n" + at);
    ASSERT_TRUE(replay.has_value());
    EXPECT_LT(*replay, *journal.Find("data:"));
    EXPECT_EQ(journal.Count("data:"), 1u) << "the replay is not the unit's data";
    // This desktop's user is not known until the site names it as holder: both are listed.
    EXPECT_TRUE(
        Told("people:watching 2 holder=" + alice + " others=" + alice + ";" + root + ";" + at));

    // A watcher's line: the site refuses it, and the window hears why before the line's report.
    Send("show calls\r");
    ASSERT_TRUE(Told("not-written:"));
    const auto refused = journal.Find("refused:" + alice + at);
    ASSERT_TRUE(refused.has_value());
    EXPECT_LT(*refused, *journal.Find("not-written:"));

    ASSERT_TRUE(site->TakeOver("Shared PBX"));
    EXPECT_FALSE(site->TakeOver("No such PBX"));
    ASSERT_TRUE(Told("people:holding 2 holder=" + root + " others=" + alice + ";" + at));
    Send("show calls\r");
    ASSERT_TRUE(Told("data:echo: show calls\r\n"));
    EXPECT_EQ(journal.Count("written"), 1u);

    // Alice takes it back: this desktop is told who took it, then watches again.
    Send("give\r");
    ASSERT_TRUE(Told("taken-over:" + alice + at));
    ASSERT_TRUE(Told("people:watching 2 holder=" + alice + " others=" + alice + ";" + at));
    EXPECT_FALSE(journal.Find("problem:").has_value());
}

TEST_F(SharedSiteTest, AReplayLongerThan64KiBEndsTheSessionWithTheReason) {
    START_OR_SKIP("replay-flood");
    ASSERT_TRUE(site->Start());
    Open("Replaying PBX");
    ASSERT_TRUE(PollUntil([&] { return !site->LastEnd().empty(); }, kLimit));
    EXPECT_EQ(site->LastEnd(),
              "the site replayed more than 65536 bytes of a unit's earlier output");
    EXPECT_FALSE(journal.Find("replay:").has_value());
    // The unit went with the session, and the window heard that nobody is known to be on.
    EXPECT_TRUE(Told("gone @Replaying PBX @ " + Label()));
}

TEST_F(SharedSiteTest, AUnitDroppedForTheDesktopIsOpenedAgainWithItsReplay) {
    START_OR_SKIP("dropped");
    ASSERT_TRUE(site->Start());
    Open("Dropping PBX");
    ASSERT_TRUE(Told("data:second\r\n"));
    const auto dropped = journal.Find("dropped:it fell behind");
    ASSERT_TRUE(dropped.has_value());
    const auto again = journal.Find("replay:again\r\n");
    ASSERT_TRUE(again.has_value());
    EXPECT_LT(*dropped, *again);
    EXPECT_LT(*again, *journal.Find("data:second"));
    EXPECT_EQ(journal.Count("replay:"), 2u) << "an empty replay is told too";
    // The unit stayed: its terminal never saw it go.
    EXPECT_FALSE(journal.Find("disconnected").has_value());
}

// A site of a build from before version 2 refuses this desktop's offer; the desktop offers it
// version 1 at once (the retry delay here is an hour) and says nothing of it.
TEST_F(SharedSiteTest, ASiteOfAnEarlierBuildIsAskedAgainAtOnceWithVersion1) {
    START_OR_SKIP("old");
    ASSERT_TRUE(site->Start());
    ASSERT_TRUE(PollUntil([&] { return site->Attempts() == 2 && site->Connected(); }, kLimit));
    EXPECT_EQ(site->Version(), 1);
    EXPECT_NE(site->LastEnd().find("the peer speaks protocol version 2, this side version 1"),
              std::string::npos)
        << site->LastEnd();
    Open("Old PBX");
    EXPECT_EQ(site->Attempts(), 2);
    EXPECT_FALSE(journal.Find("problem:").has_value());
    EXPECT_FALSE(journal.Find("lost:").has_value());
    EXPECT_FALSE(journal.Find("people:").has_value());
}

// A site that breaks the version-2 rules has its session ended with the reason.
struct HostileCase {
    const char* mode;
    const char* unit;  // opened by the desktop first, when not null
    const char* reason;
};

class SharedSiteBounds : public SharedSiteTest, public testing::WithParamInterface<HostileCase> {};

TEST_P(SharedSiteBounds, EndTheSessionWithTheReason) {
    START_OR_SKIP(GetParam().mode);
    ASSERT_TRUE(site->Start());
    if (GetParam().unit != nullptr) Open(GetParam().unit);
    ASSERT_TRUE(PollUntil([&] { return !site->LastEnd().empty(); }, kLimit));
    EXPECT_EQ(site->LastEnd(), GetParam().reason);
    EXPECT_FALSE(site->TakeOver("Busy PBX")) << "nothing of the session is left to ask";
}

INSTANTIATE_TEST_SUITE_P(
    Table, SharedSiteBounds,
    testing::Values(HostileCase{"people-flood", nullptr,
                                "the site told who is on its units more than 100 times a second"},
                    HostileCase{"holder-first", nullptr,
                                "the site sent a frame for a unit the desktop had not opened"},
                    HostileCase{"replay-twice", "Twice PBX",
                                "the site replayed a unit's earlier output twice for one opening"}),
    [](const testing::TestParamInfo<HostileCase>& tested) {
        std::string name;
        for (const char c : std::string(tested.param.mode)) {
            if (c != '-') name += c;
        }
        return name;
    });

}  // namespace
