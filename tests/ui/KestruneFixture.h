// Runs the unit list window on simulated units, the way a user drives it: units plugged in,
// items clicked, buttons pressed, keys typed; waits until the windows have caught up.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QString>
#include <QTimer>

#include <gtest/gtest.h>

#include "ui/CKestruneDlg.h"
#include "ui/DeviceTerminal.h"
#include "ui/OutputField.h"
#include "ui/Resource.h"
#include "usblib/SimulatedUsb.h"

// Waits, handling events, until `condition` holds or 10 seconds have passed.
bool WaitUntil(const std::function<bool()>& condition);

// Runs `action` on the next modal window of type Modal once it shows (it waits in its own loop).
template <typename Modal>
void OnNextModal(std::function<void(Modal&)> action) {
    auto* poll = new QTimer;
    auto tries = std::make_shared<int>(0);
    QObject::connect(poll, &QTimer::timeout, [poll, tries, action] {
        auto* modal = dynamic_cast<Modal*>(QApplication::activeModalWidget());
        if (modal != nullptr && modal->isVisible()) {
            poll->stop();
            poll->deleteLater();
            action(*modal);
        } else if (++*tries > 1000) {
            poll->stop();
            poll->deleteLater();
        }
    });
    poll->start(10);
}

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
