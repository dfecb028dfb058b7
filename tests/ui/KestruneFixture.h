// Runs the unit list window on simulated units, the way a user drives it: units plugged in,
// items clicked, buttons pressed, keys typed; waits until the windows have caught up.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QString>
#include <QTimer>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "support/HandleEvents.h"
#include "support/NextModal.h"
#include "ui/CKestruneDlg.h"
#include "ui/DeviceTerminal.h"
#include "ui/OutputField.h"
#include "ui/Resource.h"
#include "usblib/SimulatedUsb.h"

// The controls of a terminal window.
QLineEdit* Input(DeviceTerminal* terminal);
OutputField* Output(DeviceTerminal* terminal);
QPushButton* SendButton(DeviceTerminal* terminal);
QPushButton* CaptureButton(DeviceTerminal* terminal);
QPushButton* CloseButton(DeviceTerminal* terminal);

// Types `line` into the terminal's input field and presses Enter.
void TypeLine(DeviceTerminal* terminal, const QString& line);
// Hands the terminal one received block, as its unit's reader would.
void Deliver(DeviceTerminal* terminal, const std::string& block);

class KestruneFixture : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    std::shared_ptr<SimulatedUnit> PlugInUnit(const std::string& name, int model = 0);
    // Creates the unit list window and waits until it lists `units` entries.
    void StartProgram(int units);

    QListWidget* UnitList() const;
    QPushButton* ConnectButton() const;
    QStringList ListedNames() const;
    bool ListShows(const QStringList& names) const;
    // Clicks the item of that name.
    void SelectUnit(const QString& name);
    // Selects the unit, presses Connect and returns the new terminal (nullptr when none opened).
    DeviceTerminal* ConnectTo(const QString& name);
    std::vector<DeviceTerminal*> VisibleTerminals() const;
    void PressExit();

    std::unique_ptr<CKestruneDlg> m_dialog;
    bool m_exited = false;
};
