// The terminal to one opened unit: sends each typed line with a carriage return, sends a pasted
// block or a command file line by line at a pace the unit can follow, shows what the unit sends
// in a bounded output field, copies it into a capture file on request, and locks its input while
// the unit is gone. A view over the unit's session (session/UnitSession), which owns the
// pipeline: the window shows the blocks and reads keys; the session's wakes post its messages.
#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <cstddef>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "session/CaptureFile.h"
#include "session/InputHistory.h"
#include "session/UnitSession.h"
#include "sites/SiteUnitNews.h"
#include "ui/LineSending.h"
#include "ui/TemplateDialog.h"
#include "ui/TerminalStatus.h"
#include "ui/WindowMessages.h"
#include "unit/SendFailureObserver.h"
#include "unit/SystemId.h"

class QBoxLayout;
class QLineEdit;
class QPushButton;
class FindBar;
class OutputField;
class QuickCommands;
class SendProgress;
class TerminalUnitSettings;
class WhoIsOnBar;

class DeviceTerminal : public TemplateDialog {
    Q_DECLARE_TR_FUNCTIONS(DeviceTerminal)

public:
    DeviceTerminal();
    ~DeviceTerminal() override;

    // The unit's session, made by OnInitDialog; the unit list window attaches it before it
    // opens the unit.
    UnitSession& Session() { return *m_session; }

    // What the unit's threads tell the session (see UnitSession): reader thread, the batch
    // posts WM_SYSTEM_DATA only when it was resting. While blocks keep coming the window takes
    // them on a short timer instead, so a stream of small packets wakes it a hundred times a
    // second, not per packet.
    void OnSystemData(std::string* text) { m_session->OnSystemData(text); }
    // Whether received blocks wait to be shown and captured.
    bool HasReceivedWaiting() const { return m_session->HasReceivedWaiting(); }
    // Reader or USB library thread, possibly with the registry's mutex held: only posts.
    void OnConnectionStateChanged(bool connected) {
        m_session->OnConnectionStateChanged(connected);
    }
    // Writer thread or registry mutex held: only post.
    void OnSendFailed(SendFailure reason) { m_session->OnSendFailed(reason); }
    void OnLineWritten() { m_session->OnLineWritten(); }

    // Exit: the readers have stopped and the registry is gone. Shows and captures every block
    // still waiting, so that the capture file is complete before it closes.
    void DeliverWaitingBlocks();

    // What the status line shows, kept current with every batch and state change.
    const TerminalFigures& Figures() const { return m_figures; }

    // Set by the unit list window before it creates the window; never changes afterwards.
    SystemId m_systemId = static_cast<SystemId>(-1);

    // The link to `site` went down: a notice with the reason, when the unit is that site's.
    void NoteSiteLinkLost(const std::string& site, const std::string& reason);
    // What the unit's site says beyond its bytes: earlier output, who is on, a take-over, a
    // refused line (ui/TerminalSiteNews.cpp).
    void OnSiteUnitNews(const SiteUnitNews& news);
    WhoIsOnBar* WhoIsOn() const { return m_whoIsOn; }
    // The earlier output the site replayed last, as shown above the separator.
    const std::string& EarlierOutput() const { return m_earlierOutput; }

protected:
    void DoDataExchange() override;
    bool OnInitDialog() override;
    void OnCommand(int id) override;
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void OnSend();
    void OnCloseTerminal();
    LRESULT OnSystemDataMessage(WPARAM wParam, LPARAM lParam);
    // Shows and captures the waiting blocks, a share at a time; the bytes taken.
    std::size_t TakeReceived();
    // Shows and captures every waiting block: the reader has ended.
    void TakeAllWaiting();
    // Takes, then plans the next take by the rate the unit has been sending at.
    // How long blocks wait between two takes while they keep coming.
    int ReceiveInterval() const;
    void TakeAndPlanNext();
    void OnReceiveTimer();
    LRESULT OnConnectionStateMessage(WPARAM wParam, LPARAM lParam);
    LRESULT OnSendFailedMessage(WPARAM wParam, LPARAM lParam);
    LRESULT OnLineWrittenMessage(WPARAM wParam, LPARAM lParam);
    void OnCapture();
    // Stops capture, or asks for a file and starts it; true when a dialog was shown.
    bool ToggleCapture();
    void OnSendFile();
    // A quick command's lines go as a command file's, at the unit's pace, without a question.
    void SendQuickCommand(const std::vector<std::string>& lines);

    // Asks before anything goes; the input keeps its text when the user declines.
    void OfferToSendLines(std::vector<std::string> lines);
    void OnPastedWithLineBreaks(const QString& inputWithPaste);
    void OnInputEdited(const QString& text);
    void OnLinesSendEnded();
    void ShowSendProgress();
    // Typing is possible while the unit is there and no send of many lines runs.
    void UpdateInputLock();
    void ArrangeControls();
    QString TitleBase() const;
    std::string UnitName() const;
    void UseFixedPitchFont();
    // The input keeps a short command's columns in its font, the window widening when needed.
    void FitInputWidth();
    void PlaceCascaded();
    // Capture is off already; tells the user which file and why, once the handler has returned.
    void ReportCaptureEnded(const QString& path, const std::string& reason);
    // Capture failed and is off: the button and the figures say so, and the user is told.
    void CaptureEnded(const std::string& reason);
    // The capture file is looked for when a batch went without a look (see CaptureFile).
    void LookAtCapturePlace();
    // The site's side of the terminal (ui/TerminalSiteNews.cpp).
    void AddWhoIsOnBar(QBoxLayout* column);
    void ShowEarlierOutput(const std::string& bytes);
    // Capture has started: the earlier output goes first when the user asked for it.
    void CaptureEarlierOutput();
    void OnTakeOver();
    // Another holds the site unit's input: lines typed here would be refused.
    bool Watching() const;
    // A line's "not sent" notice, or the site's refusal of it when the site refused it.
    QString NotSentNotice(SendFailure reason, const QString& plainNotice);

    QLineEdit* m_input = nullptr;
    OutputField* m_output = nullptr;
    FindBar* m_findBar = nullptr;
    QPushButton* m_sendButton = nullptr;
    CaptureFile m_captureFile;
    QString m_capturePath;
    CaptureFormatChoice m_captureFormat;  // the last choice in this terminal's capture dialog
    QPushButton* m_captureButton = nullptr;
    bool m_capturing = false;
    bool m_captureStampsLines = false;  // the last choice in this terminal's capture dialog
    std::unique_ptr<UnitSession> m_session;
    QTimer m_receiveTimer;      // runs while the batch is awake
    QTimer m_capturePlaceLook;  // runs while a look at the capture file's place is due
    QElapsedTimer m_intakeSince;
    QElapsedTimer m_lastTake;       // the last timed or posted take that brought bytes
    std::size_t m_intakeBytes = 0;  // taken since m_intakeSince
    bool m_intakeFast = false;
    InputHistory m_history;
    QPushButton* m_sendFileButton = nullptr;
    SendProgress* m_progress = nullptr;
    QElapsedTimer m_progressShown;
    QTimer m_progressCatchUp;
    bool m_progressShowedPause = false;
    std::unique_ptr<LineSending> m_sending;
    bool m_connected = true;
    // The input's text before an edit that brought a line break into it.
    QString m_inputWithoutBreaks;
    TerminalFigures m_figures;
    TerminalStatus* m_status = nullptr;
    QuickCommands* m_quickCommands = nullptr;
    TerminalUnitSettings* m_unitSettings = nullptr;
    WhoIsOnBar* m_whoIsOn = nullptr;
    std::string m_earlierOutput;
    bool m_captureEarlier = false;   // the last choice in this terminal's capture dialog
    std::deque<QString> m_refusals;  // of lines whose "not sent" report is still to come
};
