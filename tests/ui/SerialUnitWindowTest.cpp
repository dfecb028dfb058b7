// A unit on a serial port (a pseudo-terminal behind a link) in the desktop program: listed beside
// a USB unit, opened in a terminal that carries typed lines and the unit's text, locked while the
// port is away and reconnected when it is back.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>

#include "FarEnd.h"
#include "KestruneFixture.h"
#include "serial/SerialPorts.h"

namespace {

class SerialUnitWindowTest : public KestruneFixture {
protected:
    void SetUp() override {
        char name[] = "/tmp/kestrune-serial-window.XXXXXX";
        ASSERT_NE(mkdtemp(name), nullptr);
        m_folder = name;
        m_farEnd = std::make_unique<FarEnd>((m_folder / "port").string());
        ASSERT_TRUE(m_farEnd->PlugIn());
        SerialPortSetting setting;
        std::string error;
        ASSERT_TRUE(
            ParseSerialPortSetting(m_farEnd->Link() + " 115200 8N1 Office 3", setting, error));
        SetSerialPortsInForce({setting});
        KestruneFixture::SetUp();
    }
    void TearDown() override {
        KestruneFixture::TearDown();
        SetSerialPortsInForce({});
        m_farEnd.reset();
        std::filesystem::remove_all(m_folder);
    }

    std::filesystem::path m_folder;
    std::unique_ptr<FarEnd> m_farEnd;
};

TEST_F(SerialUnitWindowTest, ListedBesideAUsbUnitItsTerminalWorksAndFollowsThePort) {
    PlugInUnit("PBX East");
    StartProgram(2);
    EXPECT_EQ(ListedNames(), (QStringList{"Office 3", "PBX East"}));
    DeviceTerminal* terminal = ConnectTo("Office 3");
    ASSERT_NE(terminal, nullptr);

    TypeLine(terminal, "status");
    EXPECT_EQ(m_farEnd->Receive(7), "status\r");
    ASSERT_TRUE(m_farEnd->Send("status\r\nPBX> "));
    EXPECT_TRUE(
        HandleEventsUntil([&] { return Output(terminal)->GetWindowText() == "status\r\nPBX> "; }));

    m_farEnd->Unplug();
    EXPECT_TRUE(HandleEventsUntil(
        [&] { return terminal->windowTitle() == "Terminal for Office 3 disconnected!"; }));
    EXPECT_FALSE(Input(terminal)->isEnabled());
    ASSERT_TRUE(m_farEnd->PlugIn());
    EXPECT_TRUE(HandleEventsUntil([&] { return Input(terminal)->isEnabled(); }));
    TypeLine(terminal, "list");
    EXPECT_EQ(m_farEnd->Receive(5), "list\r");
    PressExit();
}

}  // namespace
