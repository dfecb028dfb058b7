// A broken or hostile site never harms the desktop: behind a real OpenSSH server on 127.0.0.1,
// a far end that misbehaves on purpose (hostile_site) in place of kestrune-term --serve, and the
// desktop side (RemoteSite) feeding the registry. Each case counts what the desktop keeps (units,
// registry entries, devices made, descriptors, threads) and why the session ended.
#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "PollUntil.h"
#include "ProblemWindow.h"
#include "SshServer.h"
#include "sites/RemoteSite.h"
#include "sites/RemoteUnitDevice.h"
#include "unit/SystemRegistry.h"
#include "usb/USBConnection.h"

namespace {

constexpr std::chrono::seconds kLimit(120);
// Between the tests' sessions: at once, or not within a test.
constexpr SiteTiming kAtOnce{std::chrono::milliseconds(1), std::chrono::milliseconds(1),
                             std::chrono::seconds(30)};
constexpr SiteTiming kOnce{std::chrono::hours(1), std::chrono::hours(1), std::chrono::seconds(30)};

// A terminal that takes what it is handed and never shows it, so nothing is released.
class StuckTerminal final : public SystemObserver, public ConnectionStateObserver {
public:
    void OnSystemData(std::string* text) override {
        std::lock_guard lock(m_mutex);
        m_bytes += text->size();
        delete text;
    }
    void OnConnectionStateChanged(bool) override {}
    std::size_t Bytes() {
        std::lock_guard lock(m_mutex);
        return m_bytes;
    }

private:
    std::mutex m_mutex;
    std::size_t m_bytes = 0;
};

std::size_t EntriesIn(const char* folder) {
    std::size_t count = 0;
    DIR* dir = ::opendir(folder);
    if (dir == nullptr) return 0;
    while (const dirent* entry = ::readdir(dir)) {
        if (entry->d_name[0] != '.') ++count;
    }
    ::closedir(dir);
    return count;
}

// Less the listing's own.
std::size_t OpenDescriptors() { return EntriesIn("/proc/self/fd") - 1; }
std::size_t Threads() { return EntriesIn("/proc/self/task"); }

class HostileSiteTest : public testing::Test {
protected:
    void SetUp() override {
        folder = SshServer::MakeFolder();
        ASSERT_FALSE(folder.empty());
        g_pMainDialog = &window;
        registry = SystemRegistry::Instance();
    }

    void TearDown() override {
        site.reset();
        if (!m_control.empty()) {
            std::system(
                ("/usr/bin/ssh -o ControlPath=" + m_control + " -O exit x 2>/dev/null").c_str());
        }
        SystemRegistry::DestroyInstance();
        g_pMainDialog = nullptr;
        server.reset();
        if (!folder.empty()) std::system(("rm -rf '" + folder + "'").c_str());
    }

    // The far end runs `hostile_site ARGUMENTS`; false (with servers's failure) without sshd.
    // `multiplexed`: the sessions share one ssh connection (each still its own ssh and far
    // end), so that hundreds of them take seconds rather than a login each.
    bool StartServer(const std::string& arguments, bool multiplexed = false) {
        server =
            std::make_unique<SshServer>(folder, std::string(HOSTILE_SITE_PATH) + " " + arguments);
        if (!server->Start()) return false;
        server->TrustHostKey();
        static std::string path;
        path = SshServer::ClientFolder(folder) + ":" + std::getenv("PATH");
        if (multiplexed) {
            const std::string wrapper = folder + "/mux";
            ::mkdir(wrapper.c_str(), 0755);
            std::ofstream(wrapper + "/ssh")
                << "#!/bin/sh\nexec " << SshServer::ClientFolder(folder)
                << "/ssh -o ControlMaster=auto -o ControlPath=" << folder
                << "/control -o ControlPersist=yes \"$@\"\n";
            ::chmod((wrapper + "/ssh").c_str(), 0755);
            path = wrapper + ":" + path;
            m_control = folder + "/control";
        }
        ::setenv("PATH", path.c_str(), 1);
        return true;
    }

    RemoteSite& MakeSite(SiteTiming timing) {
        SiteAddress address;
        address.host = "127.0.0.1";
        address.port = static_cast<std::uint16_t>(server->Port());
        site = std::make_unique<RemoteSite>(address, timing);
        return *site;
    }

    std::string Label() const { return "127.0.0.1:" + std::to_string(server->Port()); }

    std::vector<std::string> Names() {
        std::vector<std::string> names;
        for (const SystemId id : registry->GetSystemIds()) {
            std::string name;
            if (registry->GetSystemName(id, name)) names.push_back(name);
        }
        return names;
    }

    // Waits for the first session's end; its reason.
    std::string FirstEnd() {
        PollUntil([&] { return !site->LastEnd().empty(); }, kLimit);
        return site->LastEnd();
    }

    std::string folder;
    ProblemWindow window;
    SystemRegistry* registry = nullptr;
    std::unique_ptr<SshServer> server;
    std::unique_ptr<RemoteSite> site;

private:
    std::string m_control;  // the shared connection's socket, if any
};

#define START_OR_SKIP(...)                                               \
    if (!StartServer(__VA_ARGS__)) {                                     \
        GTEST_SKIP() << "no OpenSSH server here: " << server->Failure(); \
    }

TEST_F(HostileSiteTest, BrokenSessionsLeaveNoDescriptorThreadOrDeviceBehind) {
    START_OR_SKIP("bad-frame", true);
    RemoteSite& hostile = MakeSite(kAtOnce);
    // A sanitizer starts a thread of its own with the process's second one: not the site's.
    std::thread([] {}).join();
    const std::size_t descriptors = OpenDescriptors();
    const std::size_t threads = Threads();
    const std::uint64_t made = RemoteUnitDevice::Made();
    ASSERT_TRUE(hostile.Start());
    ASSERT_TRUE(PollUntil([&] { return hostile.Attempts() >= 200; }, std::chrono::minutes(4)));
    hostile.Stop();
    EXPECT_NE(hostile.LastEnd().find("broken"), std::string::npos) << hostile.LastEnd();
    // Told once in the run, not at every session.
    EXPECT_EQ(window.Problems().size(), 1u);
    EXPECT_EQ(OpenDescriptors(), descriptors);
    EXPECT_EQ(Threads(), threads);
    // One unit name, one device for the whole run, one entry.
    EXPECT_EQ(RemoteUnitDevice::Made() - made, 1u);
    EXPECT_EQ(Names(), std::vector<std::string>{"Demo PBX 1 @ " + Label()});
}

struct BoundCase {
    const char* what;
    const char* arguments;
    const char* reasonHas;
    std::size_t entries;  // registry entries after the session
};

class SiteBounds : public HostileSiteTest, public testing::WithParamInterface<BoundCase> {};

TEST_P(SiteBounds, EndTheSessionWithTheReasonAndKeepTheRegistrySmall) {
    const BoundCase& param = GetParam();
    START_OR_SKIP(param.arguments);
    const std::uint64_t made = RemoteUnitDevice::Made();
    MakeSite(kOnce).Start();
    const std::string reason = FirstEnd();
    EXPECT_NE(reason.find(param.reasonHas), std::string::npos) << reason;
    // The site's thread notes why the session ended, then tells the window.
    ASSERT_TRUE(PollUntil([&] { return !window.Problems().empty(); }, kLimit));
    ASSERT_EQ(window.Problems().size(), 1u);
    EXPECT_NE(window.Problems()[0].find(param.reasonHas), std::string::npos);
    EXPECT_EQ(Names().size(), param.entries);
    EXPECT_LE(RemoteUnitDevice::Made() - made, param.entries);
    for (const SystemId id : registry->GetSystemIds()) EXPECT_FALSE(registry->IsSystemAttached(id));
}

INSTANTIATE_TEST_SUITE_P(
    Table, SiteBounds,
    testing::Values(
        // One unit under ten thousand names: one entry, renamed, until the changes come too fast.
        BoundCase{"TenThousandRenames", "renames 10000", "changed more than 100 times", 1},
        BoundCase{"TenThousandUnits", "units 10000", "more than 1024 units", 1024},
        BoundCase{"TwentyThousandToggles", "toggle 20000", "changed more than 100 times", 1},
        BoundCase{"DataBeforeOpen", "data-first", "a unit the desktop had not opened", 1}),
    [](const testing::TestParamInfo<BoundCase>& param) { return std::string(param.param.what); });

TEST_F(HostileSiteTest, ManyUnitsAgainAndAgainAddNothingAfterTheFirstSession) {
    START_OR_SKIP("units 10000");
    const std::uint64_t made = RemoteUnitDevice::Made();
    RemoteSite& hostile = MakeSite(kAtOnce);
    hostile.Start();
    ASSERT_TRUE(PollUntil([&] { return hostile.Attempts() >= 5; }, kLimit));
    hostile.Stop();
    EXPECT_EQ(Names().size(), RemoteSite::kMostUnits);
    EXPECT_EQ(RemoteUnitDevice::Made() - made, RemoteSite::kMostUnits);
}

TEST_F(HostileSiteTest, ASiteThatNeverGreetsIsReportedOnceAndTriedAgain) {
    START_OR_SKIP("silent");
    RemoteSite& hostile = MakeSite({std::chrono::milliseconds(1), std::chrono::milliseconds(1),
                                    std::chrono::milliseconds(300)});
    hostile.Start();
    ASSERT_TRUE(PollUntil([&] { return hostile.Attempts() >= 3; }, kLimit));
    ASSERT_TRUE(PollUntil([&] { return !hostile.LastProblem().empty(); }, kLimit));
    EXPECT_NE(hostile.LastProblem().find("did not answer"), std::string::npos)
        << hostile.LastProblem();
    hostile.Stop();
    ASSERT_EQ(window.Problems().size(), 1u);
    EXPECT_NE(window.Problems()[0].find(Label()), std::string::npos) << window.Problems()[0];
    EXPECT_FALSE(hostile.Connected());
}

TEST_F(HostileSiteTest, ASiteSendingBeyondItsCreditEndsTheSessionWithBoundedMemory) {
    START_OR_SKIP("flood 4194304");
    MakeSite(kOnce).Start();
    const std::string name = "Flooder @ " + Label();
    std::optional<SystemId> unit;
    ASSERT_TRUE(PollUntil(
        [&] {
            for (const SystemId id : registry->GetSystemIds()) {
                std::string found;
                if (registry->GetSystemName(id, found) && found == name) unit = id;
            }
            return unit.has_value();
        },
        kLimit));
    StuckTerminal terminal;
    registry->SetSystemObserver(*unit, &terminal);
    registry->SetConnectionStateObserver(*unit, &terminal);
    registry->OpenSystem(*unit);
    const std::string reason = FirstEnd();
    EXPECT_NE(reason.find("more than the desktop allowed"), std::string::npos) << reason;
    // The terminal took what the reader may hand it before it waits; the site got no further.
    EXPECT_LE(terminal.Bytes(),
              USBConnection::kReceiveBacklogBound + RemoteUnitDevice::kPacketSize);
    registry->CloseSystem(*unit);
}

TEST_F(HostileSiteTest, UnitNamesAreKeptByteForByteUnderTheSiteName) {
    START_OR_SKIP("names");
    RemoteSite& hostile = MakeSite(kOnce);
    hostile.Start();
    ASSERT_TRUE(PollUntil([&] { return Names().size() == 3; }, kLimit));
    std::vector<std::string> names = Names();
    std::sort(names.begin(), names.end());
    const std::string at = " @ " + Label();
    std::vector<std::string> expected = {std::string("Demo PBX 1\0", 11) + at, at,
                                         "Bell\a\x1b[2J" + at};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(names, expected);
    EXPECT_TRUE(hostile.Connected());
}

}  // namespace
