// The unit list window: lists every unit the registry knows, opens a terminal on the selected
// unit, owns the USB driver state, and ends the program on "Exit".
#pragma once

#include <QCoreApplication>
#include <QIcon>
#include <cstdint>
#include <map>
#include <string>

#include "sites/RemoteSites.h"
#include "transport/UnitSources.h"
#include "ui/TemplateDialog.h"
#include "ui/WindowMessages.h"
#include "unit/OpenResult.h"
#include "unit/SystemId.h"
#include "usb/UnitListWindow.h"
#include "usb/UsbDriverContext.h"

class QListWidget;
class QListWidgetItem;
class QPushButton;
class QTimer;

class CKestruneDlg : public TemplateDialog, public UnitListWindow {
    Q_DECLARE_TR_FUNCTIONS(CKestruneDlg)

public:
    CKestruneDlg();
    ~CKestruneDlg() override;

    // Any thread.
    void PostSystemsChanged() override;
    // Any thread; the first problem of a run is shown in a message box, every one on stderr.
    void PostUsbProblem(const std::string& text) override;
    // Any thread; worded in the user's language, otherwise as PostUsbProblem.
    void PostRefusedUnit(const UsbRefusedDevice& device) override;
    void PostSiteUnreachable(const std::string& site, const std::string& reason) override;
    // Any thread: the site's open terminals get a notice with the reason.
    void PostSiteLinkLost(const std::string& site, const std::string& reason) override;
    // Any thread: the unit's terminal and its list entry show it.
    void PostSiteUnitNews(const SiteUnitNews& news) override;
    // A site unit's terminal asks for the input; false when its site's link is down.
    bool TakeOverSiteUnit(const std::string& registryName);
    void PostSerialPortProblem(const std::string& path, const std::string& reason) override;
    // Ends the program the way "Exit" does (SIGTERM, SIGINT); closes a modal box first.
    void ExitOnRequest();
    // For the tests: list rebuilds so far, and whether the start still waits for a first unit.
    int RebuildCount() const { return m_rebuilds; }
    bool WaitingForFirstUnit() const;

protected:
    void DoDataExchange() override;
    bool OnInitDialog() override;
    void OnCommand(int id) override;
    bool event(QEvent* event) override;
    bool focusNextPrevChild(bool next) override;

private:
    void OnSysCommand(unsigned int id, LPARAM lParam);
    void OnConnect();
    void OnExit();
    LRESULT OnSystemsChanged(WPARAM wParam, LPARAM lParam);
    void RebuildUnitList();
    void EndFirstUnitWait(bool unitListed);
    LRESULT OnStartUsb(WPARAM wParam, LPARAM lParam);
    LRESULT OnTerminalClosed(WPARAM wParam, LPARAM lParam);
    void OnUnitSelectionChanged();
    void OnUnitDoubleClicked(QListWidgetItem* item);
    bool IsConnectable(SystemId id) const;
    void PostProblemText(const QString& text);
    void ShowUsbProblem(const QString& text);
    // A unit whose reader did not start: said on stderr and in a box, every time.
    void ShowUnitNotOpened(SystemId id, OpenResult result);
    bool IsDrawn() const;
    void OnSiteUnitNews(const SiteUnitNews& news);

    QIcon m_hIcon;
    QListWidget* m_unitList = nullptr;
    UsbDriverContext m_usbDriver;
    RemoteSites m_remoteSites;  // units on other machines, beside the USB library's
    UnitSources m_unitSources;  // units on serial ports (and so on), beside the USB library's
    QPushButton* m_connectButton = nullptr;
    int m_drawWaits = 0;               // times OnStartUsb waited for the window to be drawn
    QTimer* m_rebuildTimer = nullptr;  // one rebuild per event-loop turn, however many changes
    int m_rebuilds = 0;
    QTimer* m_firstUnitWait = nullptr;  // runs from the USB library's start to the first unit
    bool m_usbProblemShown = false;     // a refused unit is shown once per run
    // People on each site unit, by registry name, as their sites last said (those that tell).
    std::map<std::string, std::uint32_t> m_siteClients;
};
