// The terminal to one opened unit: sends each typed line with a carriage return, shows what the
// unit sends in a bounded output field, copies it into a capture file on request, and locks its
// input while the unit is gone.
#pragma once

#include <fstream>
#include <string>

#include "ui/TemplateDialog.h"
#include "ui/WindowMessages.h"
#include "unit/ConnectionStateObserver.h"
#include "unit/SystemId.h"
#include "unit/SystemObserver.h"

class QLineEdit;
class QPushButton;
class OutputField;

class DeviceTerminal : public TemplateDialog, public SystemObserver, public ConnectionStateObserver {
public:
    DeviceTerminal();
    ~DeviceTerminal() override;

    // Reader thread: only posts to this window, which then owns `text`.
    void OnSystemData(std::string* text) override;
    // Reader or USB library thread, possibly with the registry's mutex held: only posts.
    void OnConnectionStateChanged(bool connected) override;

    // Set by the unit list window before it creates the window; never changes afterwards.
    SystemId m_systemId = static_cast<SystemId>(-1);

protected:
    void DoDataExchange() override;
    bool OnInitDialog() override;
    void OnCommand(int id) override;
    bool event(QEvent* event) override;

private:
    void OnIgnoreCommand();
    void OnSend();
    void OnCloseTerminal();
    LRESULT OnSystemDataMessage(WPARAM wParam, LPARAM lParam);
    LRESULT OnConnectionStateMessage(WPARAM wParam, LPARAM lParam);
    void OnCapture();

    QString TitleBase() const;

    QLineEdit* m_input = nullptr;
    OutputField* m_output = nullptr;
    QPushButton* m_sendButton = nullptr;
    std::ofstream m_captureFile;
    QPushButton* m_captureButton = nullptr;
    bool m_capturing = false;
};
