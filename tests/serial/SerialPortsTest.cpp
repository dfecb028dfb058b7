// The source of serial units with the registry, on pseudo-terminals behind links: a port whose
// path is there joins the registry under its name, bytes go both ways through the unit's own
// connection, pulling the far end away makes the unit absent and tells its terminal, and
// plugging it in again brings the same unit back with its terminal reconnected.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "FarEnd.h"
#include "PollUntil.h"
#include "Recorders.h"
#include "serial/SerialPorts.h"
#include "unit/SystemRegistry.h"
#include "usb/UnitListWindow.h"

namespace {

// The unit list window as the source sees it, with the problems it was told.
class ProblemRecordingWindow final : public UnitListWindow {
public:
    void PostSystemsChanged() override {}
    void PostUsbProblem(const std::string& text) override {
        std::lock_guard lock(m_mutex);
        m_problems.push_back(text);
    }
    std::vector<std::string> Problems() const {
        std::lock_guard lock(m_mutex);
        return m_problems;
    }

private:
    mutable std::mutex m_mutex;
    std::vector<std::string> m_problems;
};

class SerialPortsTest : public testing::Test {
protected:
    void SetUp() override {
        char name[] = "/tmp/kestrune-serial.XXXXXX";
        ASSERT_NE(mkdtemp(name), nullptr);
        folder = name;
        g_pMainDialog = &window;
        registry = SystemRegistry::Instance();
    }
    void TearDown() override {
        ports.Stop();
        SystemRegistry::DestroyInstance();
        g_pMainDialog = nullptr;
        farEnds.clear();
        std::filesystem::remove_all(folder);
    }

    FarEnd& AddFarEnd(const std::string& file) {
        farEnds.push_back(std::make_unique<FarEnd>((folder / file).string()));
        return *farEnds.back();
    }

    static SerialPortSetting Setting(const std::string& line) {
        SerialPortSetting setting;
        std::string error;
        EXPECT_TRUE(ParseSerialPortSetting(line, setting, error)) << error;
        return setting;
    }

    std::vector<SystemListing> Listed() { return registry->GetSystemListings(); }

    // The unit of that name, attached or not.
    bool Find(const std::string& name, SystemListing& found) {
        for (const SystemListing& unit : Listed()) {
            if (unit.name == name) {
                found = unit;
                return true;
            }
        }
        return false;
    }

    bool Attached(const std::string& name) {
        SystemListing unit;
        return Find(name, unit) && unit.attached;
    }

    // Two more looks at every port than now: whatever the source was going to do, it did.
    void WaitTwoLooks() {
        const int seen = ports.Looks();
        ASSERT_TRUE(PollUntil([&] { return ports.Looks() >= seen + 2; }));
    }

    std::filesystem::path folder;
    ProblemRecordingWindow window;
    SystemRegistry* registry = nullptr;
    std::vector<std::unique_ptr<FarEnd>> farEnds;
    SerialPorts ports;
};

TEST_F(SerialPortsTest, APortThereIsListedByItsNameOrItsBaseNameAndAMissingOneIsNot) {
    FarEnd& office = AddFarEnd("usb-Office-if00");
    FarEnd& plain = AddFarEnd("ttyPlain");
    ASSERT_TRUE(office.PlugIn());
    ASSERT_TRUE(plain.PlugIn());
    ports.Start({Setting(office.Link() + " 115200 8N1 Office 3"),
                 Setting(plain.Link() + " 9600 7E1"),
                 Setting((folder / "never").string() + " 9600 8N1 Never")});
    ASSERT_TRUE(PollUntil([&] { return Attached("Office 3") && Attached("ttyPlain"); }));
    WaitTwoLooks();
    EXPECT_EQ(Listed().size(), 2u);
    // A port that is simply not there is no problem.
    EXPECT_TRUE(window.Problems().empty());

    ports.Stop();
    EXPECT_FALSE(Attached("Office 3"));
    EXPECT_FALSE(Attached("ttyPlain"));
}

TEST_F(SerialPortsTest, BytesGoBothWaysThroughTheUnitsConnection) {
    FarEnd& far = AddFarEnd("port");
    ASSERT_TRUE(far.PlugIn());
    ports.Start({Setting(far.Link() + " 115200 8N1 Office 3")});
    SystemListing unit;
    ASSERT_TRUE(PollUntil([&] { return Find("Office 3", unit) && unit.attached; }));
    RecordingSystemObserver terminal;
    RecordingStateObserver states;
    registry->SetSystemObserver(unit.id, &terminal);
    registry->SetConnectionStateObserver(unit.id, &states);
    ASSERT_EQ(registry->OpenSystem(unit.id), OpenResult::Opened);

    std::string everyByte;
    for (int value = 0; value < 256; ++value) everyByte.push_back(static_cast<char>(value));
    ASSERT_TRUE(far.Send(everyByte));
    ASSERT_TRUE(PollUntil([&] { return terminal.Text().size() >= everyByte.size(); }));
    EXPECT_EQ(terminal.Text(), everyByte);

    registry->SendToSystem(unit.id, everyByte.data(), static_cast<int>(everyByte.size()));
    EXPECT_EQ(far.Receive(everyByte.size()), everyByte);
    registry->CloseSystem(unit.id);
}

TEST_F(SerialPortsTest, UnpluggedTheUnitIsAbsentAndPluggedAgainItsTerminalReconnects) {
    FarEnd& far = AddFarEnd("port");
    ASSERT_TRUE(far.PlugIn());
    ports.Start({Setting(far.Link() + " 115200 8N1 Office 3")});
    SystemListing unit;
    ASSERT_TRUE(PollUntil([&] { return Find("Office 3", unit) && unit.attached; }));
    RecordingSystemObserver terminal;
    RecordingStateObserver states;
    registry->SetSystemObserver(unit.id, &terminal);
    registry->SetConnectionStateObserver(unit.id, &states);
    ASSERT_EQ(registry->OpenSystem(unit.id), OpenResult::Opened);
    ASSERT_TRUE(far.Send("before\r\n"));
    ASSERT_TRUE(PollUntil([&] { return terminal.Text() == "before\r\n"; }));

    far.Unplug();
    ASSERT_TRUE(PollUntil([&] { return !Attached("Office 3"); }));
    EXPECT_TRUE(registry->IsSystemOpen(unit.id));
    ASSERT_TRUE(PollUntil([&] { return states.Count() >= 1; }));
    EXPECT_FALSE(states.States().front());

    ASSERT_TRUE(far.PlugIn());
    ASSERT_TRUE(PollUntil([&] { return Attached("Office 3"); }));
    // The same unit, not a second one of that name; its terminal was told it is back.
    SystemListing back;
    ASSERT_TRUE(Find("Office 3", back));
    EXPECT_EQ(back.id, unit.id);
    EXPECT_EQ(Listed().size(), 1u);
    ASSERT_TRUE(PollUntil([&] {
        const std::vector<bool> seen = states.States();
        return !seen.empty() && seen.back();
    }));

    // Its connection reads from and writes to the new port.
    ASSERT_TRUE(far.Send("after\r\n"));
    ASSERT_TRUE(PollUntil([&] { return terminal.Text() == "before\r\nafter\r\n"; }));
    registry->SendToSystem(unit.id, "status\r", 7);
    EXPECT_EQ(far.Receive(7), "status\r");
    registry->CloseSystem(unit.id);
}

TEST_F(SerialPortsTest, APathThatIsNoSerialPortIsReportedOnceAndNotListed) {
    const std::string file = (folder / "file").string();
    std::FILE* made = std::fopen(file.c_str(), "w");
    ASSERT_NE(made, nullptr);
    std::fclose(made);
    ports.Start({Setting(file + " 9600 8N1 Wrong")});
    ASSERT_TRUE(PollUntil([&] { return !window.Problems().empty(); }));
    WaitTwoLooks();
    ASSERT_EQ(window.Problems().size(), 1u);
    EXPECT_EQ(
        window.Problems()[0],
        "The serial port " + file + " cannot be opened: not a serial port (no character device)");
    EXPECT_TRUE(Listed().empty());
}

}  // namespace
