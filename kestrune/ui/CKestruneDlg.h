// The unit list window: lists every unit the registry knows, opens a terminal on the selected
// unit, owns the USB driver state, and ends the program on "Exit".
#pragma once

#include <QIcon>

#include "ui/TemplateDialog.h"
#include "ui/WindowMessages.h"
#include "unit/SystemId.h"
#include "usb/UnitListWindow.h"
#include "usb/UsbDriverContext.h"

class QListWidget;
class QListWidgetItem;
class QPushButton;

class CKestruneDlg : public TemplateDialog, public UnitListWindow {
public:
    CKestruneDlg();
    ~CKestruneDlg() override;

    // Any thread.
    void PostSystemsChanged() override;

protected:
    void DoDataExchange() override;
    bool OnInitDialog() override;
    void OnCommand(int id) override;
    bool event(QEvent* event) override;

private:
    void OnSysCommand(unsigned int id, LPARAM lParam);
    void OnIgnoreCommand();
    void OnConnect();
    void OnExit();
    LRESULT OnSystemsChanged(WPARAM wParam, LPARAM lParam);
    LRESULT OnStartUsb(WPARAM wParam, LPARAM lParam);
    LRESULT OnTerminalClosed(WPARAM wParam, LPARAM lParam);
    void OnUnitSelectionChanged();
    void OnUnitDoubleClicked(QListWidgetItem* item);
    bool IsConnectable(SystemId id) const;

    QIcon m_hIcon;
    QListWidget* m_unitList = nullptr;
    UsbDriverContext m_usbDriver;
    QPushButton* m_connectButton = nullptr;
};
