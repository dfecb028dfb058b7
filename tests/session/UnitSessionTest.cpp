// One unit's session on the real registry and transport, on a demo unit: it is the unit's
// observer while attached, and a take shows, captures and releases what the unit sent, in the
// order it came; a take its view refuses captures nothing.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "DemoUnitSteps.h"
#include "PollUntil.h"
#include "TemporaryFolder.h"
#include "demo/DemoUnits.h"
#include "session/UnitSession.h"
#include "unit/SystemRegistry.h"
#include "usb/UnitListWindow.h"
#include "usb/UsbDriver.h"

namespace {

using namespace std::chrono_literals;

// Installed as g_pMainDialog for the length of a test. Both posts are dropped, since the tests
// poll the registry and the session instead.
class NoWindow : public UnitListWindow {
public:
    void PostSystemsChanged() override {}
    void PostUsbProblem(const std::string&) override {}
};

// Opened in binary mode, so that CR and LF arrive exactly as they stand on disk. A file that
// cannot be opened reads as an empty string.
std::string FileBytes(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

class UnitSessionTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Set before the driver starts and cleared only after it has stopped, so the pointer leads
        // to a live window all the while the driver runs.
        g_pMainDialog = &window;
        folder = MakeTemporaryFolder("unit-session-");
        ASSERT_FALSE(folder.empty());
        units = PlugInDemoUnits(1);
        registry = SystemRegistry::Instance();
        ASSERT_TRUE(StartUsbDriver(context));
        const std::optional<SystemId> found = WaitForTheOneUnit(*registry);
        ASSERT_TRUE(found);
        id = *found;
        UnitSession::Wakes wakes;
        // The counters are atomic, so a wake may come from another thread than the one that polls
        // them.
        wakes.received = [this] { ++wakesReceived; };
        wakes.written = [this] { ++wakesWritten; };
        session = std::make_unique<UnitSession>(*registry, id, capture, std::move(wakes));
        // Attaching comes before opening, so that the session is already the observer when the
        // unit's first bytes arrive.
        session->Attach();
        ASSERT_EQ(registry->OpenSystem(id), OpenResult::Opened);
    }
    void TearDown() override {
        // The session is null when SetUp stopped at a failed assertion or the test has reset it.
        // It is closed while the driver and the registry it was built on still exist.
        if (session) session->Close();
        StopUsbDriver(context);
        SystemRegistry::DestroyInstance();
        g_pMainDialog = nullptr;
        std::error_code error;
        std::filesystem::remove_all(folder, error);
    }

    // Takes until `text` has been shown; what was shown.
    std::string ShowUntil(const std::string& text) {
        // Kept across polls, because the text may be spread over several blocks or several takes.
        std::string shown;
        const bool seen = PollUntil(
            [&] {
                session->TakeReceived(SIZE_MAX, [&](const PendingBatch::Blocks& blocks,
                                                    const PendingBatch::Arrivals& arrivals) {
                    EXPECT_EQ(arrivals.size(), blocks.size());
                    for (const auto& block : blocks) shown += *block;
                    return true;
                });
                session->RestReceived();
                return shown.find(text) != std::string::npos;
            },
            60s);
        // PrintToString escapes control characters, so a missing CR or LF can be seen in the
        // failure message.
        EXPECT_TRUE(seen) << testing::PrintToString(shown);
        return shown;
    }

    NoWindow window;
    std::filesystem::path folder;
    std::vector<std::unique_ptr<DemoUnit>> units;
    UsbDriverContext context;
    SystemRegistry* registry = nullptr;
    SystemId id{};
    CaptureFile capture;
    std::atomic<int> wakesReceived{0};
    std::atomic<int> wakesWritten{0};
    // Declared last and so destroyed first, while the capture and the counters it was given are
    // still alive.
    std::unique_ptr<UnitSession> session;
};

TEST_F(UnitSessionTest, ATakeShowsCapturesAndCountsWhatTheUnitSentInOrder) {
    const std::filesystem::path path = folder / "capture.txt";
    std::string reason;
    ASSERT_TRUE(capture.Start(path.string(), CaptureStart{}, reason)) << reason;
    session->Send(LineLedger::Source::Typed, "echo first\r");
    session->Send(LineLedger::Source::Typed, "echo second\r");
    const std::string shown = ShowUntil("second\r\n");
    EXPECT_LT(shown.find("first"), shown.find("second"));
    EXPECT_GE(wakesReceived.load(), 1);
    EXPECT_EQ(session->BytesReceived(), shown.size());
    ASSERT_TRUE(capture.Stop(reason)) << reason;
    // The capture holds one more CR before each LF than the view was shown: "second\r\n" becomes
    // "second\r\r\n" in the file.
    std::string inTextMode;
    for (const char c : shown) {
        if (c == '\n') inTextMode += '\r';
        inTextMode += c;
    }
    EXPECT_EQ(FileBytes(path), inTextMode);
    // One wake is expected for each line sent. Both are awaited before the lines are fetched,
    // which come back in the order of sending.
    ASSERT_TRUE(PollUntil([&] { return wakesWritten.load() == 2; }, 60s));
    EXPECT_EQ(session->LineWritten().line, "echo first\r");
    EXPECT_EQ(session->LineWritten().line, "echo second\r");
    EXPECT_EQ(session->Lines().LinesWritten(), 2u);
}

TEST_F(UnitSessionTest, ATakeTheViewRefusesIsNotCapturedAndClosingLetsTheUnitGo) {
    const std::filesystem::path path = folder / "refused.txt";
    std::string reason;
    ASSERT_TRUE(capture.Start(path.string(), CaptureStart{}, reason)) << reason;
    session->Send(LineLedger::Source::Typed, "echo refused\r");
    // Without this wait the take could find nothing waiting, and there would be nothing for the
    // view to refuse.
    ASSERT_TRUE(PollUntil([&] { return session->HasReceivedWaiting(); }, 60s));
    const UnitSession::Taken taken =
        session->TakeReceived(SIZE_MAX, [](const auto&, const auto&) { return false; });
    EXPECT_FALSE(taken.shown);
    EXPECT_EQ(taken.bytes, 0u);
    EXPECT_EQ(session->BytesReceived(), 0u);
    ASSERT_TRUE(capture.Stop(reason)) << reason;
    EXPECT_EQ(FileBytes(path), "");

    EXPECT_TRUE(registry->IsSystemOpen(id));
    session->Close();
    EXPECT_FALSE(registry->IsSystemOpen(id));
    session.reset();
}

}  // namespace
