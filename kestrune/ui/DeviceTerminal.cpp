#include "ui/DeviceTerminal.h"

#include <QApplication>
#include <QByteArray>
#include <QDateTime>
#include <QDir>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QVBoxLayout>
#include <algorithm>
#include <chrono>
#include <optional>
#include <string_view>
#include <vector>

#include "capture/CaptureNames.h"
#include "pacing/CommandFile.h"
#include "pacing/SplitLines.h"
#include "ui/CKestruneApp.h"
#include "ui/CaptureFileDialog.h"
#include "ui/DialogUnits.h"
#include "ui/DisplayName.h"
#include "ui/FindBar.h"
#include "ui/Logging.h"
#include "ui/LowerLayerText.h"
#include "ui/OutputField.h"
#include "ui/PastedText.h"
#include "ui/PlainTextBoxes.h"
#include "ui/QuickCommands.h"
#include "ui/Resource.h"
#include "ui/ResourceScript.h"
#include "ui/SendLinesDialog.h"
#include "ui/SendProgress.h"
#include "ui/SnapshotCompare.h"
#include "ui/TerminalPlacement.h"
#include "ui/TerminalUnitSettings.h"
#include "ui/WhoIsOnBar.h"
#include "unit/SendFailureText.h"
#include "unit/SystemRegistry.h"

namespace {

constexpr int kOutputLimit = 64000;
constexpr int kOutputEmptiedAbove = 60000;
// While blocks keep coming they are taken this often: a tenth of the time the eye notices,
// and few enough wake-ups that a stream of 64-byte packets costs little.
constexpr int kReceiveIntervalMs = 10;
// While the output is flooded it shows a picture ten times a second: taking more often than this
// would only add wake-ups, a write to the capture file and a hand-back to the reader each.
constexpr int kFloodedReceiveIntervalMs = 25;
// A unit that sends faster than this (bytes per millisecond, 1.6 MB/s) would soon have its
// reader wait for room between two timed takes: its blocks are then taken as soon as the window
// has handled its other events, as long as that rate holds.
constexpr std::size_t kFastBytesPerMs = 1600;
// What one take hands to the output, the capture and the watchers at most: a few milliseconds'
// work, so that a fast unit's backlog is taken in steps between the window's other events.
constexpr std::size_t kTakeBytes = std::size_t{256} * 1024;
// The columns the output field showed in the dialog font; the fixed-pitch font keeps them.
constexpr int kOutputColumns = 70;
// The input never gets narrower than this many columns.
constexpr int kInputColumns = 16;
constexpr int kProgressEveryMs = 100;
// How often, at most, the capture file is looked for (two file system calls) under a stream of
// batches; a file deleted or moved away is reported within that time.
constexpr int kCapturePlaceLookMs = 100;

// Where the capture dialog opens: the folder of the last capture file chosen.
QString g_lastCaptureFolder;
// Where the command file dialog opens: the folder of the last command file sent.
QString g_lastCommandFolder;
// Where the terminal opened last went; the next one cascades from there.
std::optional<QPoint> g_lastTerminalCorner;

// By its letters, not its flags: some fixed-pitch fonts do not say so.
bool IsFixedPitch(const QFont& font) {
    const QFontMetricsF metrics(font);
    return metrics.horizontalAdvance(QLatin1Char('i')) ==
           metrics.horizontalAdvance(QLatin1Char('M'));
}

QString LineNotSentNotice(SendFailure reason) {
    return DeviceTerminal::tr("[Kestrune] Line not sent: %1.")
        .arg(LowerLayerText(SendFailureText(reason)));
}

}  // namespace

DeviceTerminal::DeviceTerminal() : TemplateDialog(IDD_TERMINAL) {
    m_receiveTimer.setSingleShot(true);
    connect(&m_receiveTimer, &QTimer::timeout, this, [this] { OnReceiveTimer(); });
    m_captureFile.SetPlaceCheckInterval(kCapturePlaceLookMs);
    m_capturePlaceLook.setSingleShot(true);
    connect(&m_capturePlaceLook, &QTimer::timeout, this, [this] { LookAtCapturePlace(); });
}

DeviceTerminal::~DeviceTerminal() = default;

void DeviceTerminal::DoDataExchange() {
    m_input = Item<QLineEdit>(IDC_INPUT);
    m_output = Item<OutputField>(IDC_OUTPUT);
    m_sendButton = Item<QPushButton>(IDC_SEND);
    m_captureButton = Item<QPushButton>(IDC_CAPTURE);
    m_sendFileButton = Item<QPushButton>(IDC_SEND_FILE);
}

std::string DeviceTerminal::UnitName() const {
    std::string name;
    SystemRegistry::Instance()->GetSystemName(m_systemId, name);
    return name;
}

QString DeviceTerminal::TitleBase() const {
    return ResourceText(FindDialogTemplate(IDD_TERMINAL)->title).arg(DisplayName(UnitName()));
}

bool DeviceTerminal::OnInitDialog() {
    TemplateDialog::OnInitDialog();
    UnitSession::Wakes wakes;
    wakes.received = [this] { PostWindowMessage(this, WM_SYSTEM_DATA, 0, 0); };
    wakes.connectionChanged = [this](bool connected) {
        PostWindowMessage(this, WM_CONNECTION_STATE, connected ? 1 : 0, 0);
    };
    wakes.notWritten = [this](SendFailure reason) {
        PostWindowMessage(this, WM_SEND_FAILED, static_cast<WPARAM>(reason), 0);
    };
    wakes.written = [this] { PostWindowMessage(this, WM_LINE_WRITTEN, 0, 0); };
    m_session = std::make_unique<UnitSession>(*SystemRegistry::Instance(), m_systemId,
                                              m_captureFile, std::move(wakes));
    // The send of many lines sees every received byte (echo and prompt pacing).
    m_session->SetWatch([this](const PendingBatch::Blocks& blocks) {
        if (!m_sending->Active()) {
            return;
        }
        for (const auto& block : blocks) {
            m_sending->OnReceived(*block);
        }
    });
    m_output->LimitText(kOutputLimit);
    UseFixedPitchFont();
    ArrangeControls();
    m_input->installEventFilter(this);
    connect(m_input, &QLineEdit::textEdited, this,
            [this](const QString& text) { OnInputEdited(text); });
    LineSending::Hooks hooks;
    hooks.lineSent = [this](const std::string& line) { m_history.Add(line); };
    hooks.progressed = [this] { ShowSendProgress(); };
    hooks.notice = [this](const QString& notice) { m_output->AppendNotice(notice); };
    m_output->ProposeSaveName([this] {
        const std::string name =
            ProposedCaptureFileName(UnitName(), QDateTime::currentMSecsSinceEpoch());
        return QString::fromLatin1(name.data(), static_cast<qsizetype>(name.size()));
    });
    hooks.ended = [this] { OnLinesSendEnded(); };
    hooks.send = [this](std::string bytes) {
        m_session->Send(LineLedger::Source::Paced, std::move(bytes));
    };
    m_sending = std::make_unique<LineSending>(std::move(hooks));
    m_progressCatchUp.setSingleShot(true);
    connect(&m_progressCatchUp, &QTimer::timeout, this, [this] { ShowSendProgress(); });
    setWindowTitle(PlainWindowTitle(TitleBase()));
    m_figures.since = QDateTime::currentDateTime();
    const auto captureStamps = [this](LineStamps stamps) {
        m_captureStampsLines = stamps != LineStamps::None;
        if (m_captureStampsLines) m_captureFormat.stampKind = stamps;
    };
    m_unitSettings = new TerminalUnitSettings(m_systemId, {m_output, m_input, m_quickCommands},
                                              this, captureStamps);
    m_unitSettings->Apply();
    // Placed at the size the file's settings give it (a larger font widens the input's row).
    layout()->activate();
    PlaceCascaded();
    m_input->setFocus();
    return false;
}

void DeviceTerminal::UseFixedPitchFont() {
    const int room = m_output->width() - 2 * m_output->frameWidth() -
                     m_output->verticalScrollBar()->sizeHint().width() -
                     2 * OutputField::kTextMargin;
    QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    if (!IsFixedPitch(fixed)) {
        // Platforms without a theme (offscreen, bare X) answer with the proportional default.
        fixed.setFamily(QStringLiteral("monospace"));
        fixed.setStyleHint(QFont::TypeWriter);
        fixed.setFixedPitch(true);
    }
    if (!IsFixedPitch(fixed)) {
        // "monospace" names nothing outside fontconfig, and Windows may lack its usual fixed
        // font (Courier New, under Wine): any fixed-pitch family the system has.
        const QStringList families = QFontDatabase::families();
        const auto found = std::find_if(families.begin(), families.end(), [](const QString& f) {
            return QFontDatabase::isFixedPitch(f) && IsFixedPitch(QFont(f));
        });
        if (found != families.end()) fixed.setFamily(*found);
    }
    // The largest half-point size whose columns fit; never above the dialog font's size by much.
    for (qreal size = font().pointSizeF() + 2; size >= 5; size -= 0.5) {
        fixed.setPointSizeF(size);
        if (QFontMetricsF(fixed).horizontalAdvance(QLatin1Char('M')) * kOutputColumns <= room) {
            break;
        }
    }
    m_output->setFont(fixed);
    m_input->setFont(fixed);
}

void DeviceTerminal::ArrangeControls() {
    // The template's size is where the window starts (the font above was fitted to it); from
    // there the window may grow or be maximised, the output taking the room.
    const QSize initial = size();
    setMinimumSize(0, 0);
    setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    setWindowFlags(windowFlags() | Qt::WindowMaximizeButtonHint);

    const DialogBaseUnits units = BaseUnitsOf(font());
    const QRect margin = MapDialogRect({7, 7, 2, 3}, units);
    // A button is never narrower than its template, and its longest label keeps a margin.
    const auto fitLabels = [&](QPushButton* button, QStringList labels) {
        const QString shown = button->text();
        int widest = button->width();
        for (const QString& label : labels) {
            button->setText(label);
            widest = std::max(widest, button->sizeHint().width() + units.x);
        }
        button->setText(shown);
        button->setMinimumWidth(widest);
    };
    fitLabels(m_sendButton, {m_sendButton->text()});
    fitLabels(m_sendFileButton, {m_sendFileButton->text()});
    fitLabels(m_captureButton, {m_captureButton->text(), tr("Stop capture"), tr("Start capture")});
    auto* closeButton = Item<QPushButton>(IDC_CLOSE);
    fitLabels(closeButton, {closeButton->text()});

    // Longer labels (German, French) widen the buttons; the window widens with them rather than
    // squeeze the input below a short command's width.
    FitInputWidth();

    m_progress = new SendProgress(this);
    connect(m_progress->CancelButton(), &QPushButton::clicked, this,
            [this] { m_sending->Cancel(); });

    auto* row = new QHBoxLayout;
    row->setSpacing(margin.width());
    row->addWidget(m_input, 1);
    for (QPushButton* button : {m_sendButton, m_sendFileButton, m_captureButton, closeButton}) {
        row->addWidget(button);
    }
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(margin.x(), margin.y(), margin.x(), margin.y());
    column->setSpacing(margin.height());
    AddWhoIsOnBar(column);
    column->addWidget(m_output, 1);
    m_findBar = new FindBar(
        m_output, [this] { m_input->setFocus(); }, this);
    connect(m_output->FindAction(), &QAction::triggered, this, [this] { m_findBar->Open(); });
    // Offered once kestrune-term --snapshot has kept a snapshot of this unit.
    auto* compare = new QAction(tr("Compare with last s&napshot..."), this);
    compare->setObjectName(QStringLiteral("compareWithLastSnapshot"));
    connect(compare, &QAction::triggered, this,
            [this] { CompareWithLastSnapshot(UnitName(), this); });
    m_output->AddMenuActions({m_output->HexAction(), compare},
                             [this, compare] { compare->setVisible(HasSnapshots(UnitName())); });
    column->addWidget(m_findBar);
    m_quickCommands = new QuickCommands(
        [this](const std::vector<std::string>& lines) { SendQuickCommand(lines); }, this);
    column->addWidget(m_quickCommands);
    column->addLayout(row);
    column->addWidget(m_progress);
    m_status = new TerminalStatus(m_figures, this);
    column->addWidget(m_status);
    resize(initial);

    // Natural order: where one types, what sends it, the other buttons left to right, then the
    // output (to select and copy); Cancel comes after "Send file..." while a send runs.
    // A watcher's next step from the input is Take over (shown only then; Send is off).
    setTabOrder(m_input, m_whoIsOn->TakeOverButton());
    setTabOrder(m_whoIsOn->TakeOverButton(), m_sendButton);
    setTabOrder(m_sendButton, m_sendFileButton);
    setTabOrder(m_sendFileButton, m_progress->CancelButton());
    setTabOrder(m_progress->CancelButton(), m_captureButton);
    setTabOrder(m_captureButton, closeButton);
    setTabOrder(closeButton, m_output);
    m_quickCommands->FollowInTabOrder(m_output);
}

void DeviceTerminal::FitInputWidth() {
    m_input->setMinimumWidth(
        static_cast<int>(QFontMetricsF(m_input->font()).horizontalAdvance(QLatin1Char('M')) *
                         kInputColumns) +
        2 * BaseUnitsOf(font()).x);
}

void DeviceTerminal::PlaceCascaded() {
    QWidget* list = parentWidget();
    QScreen* screen = list != nullptr ? list->screen() : this->screen();
    if (screen == nullptr) {
        return;
    }
    const QRect available = screen->availableGeometry();
    QRect listWindow =
        list != nullptr ? list->frameGeometry() : QRect(available.center(), QSize(1, 1));
    // Not shown yet, so without its frame: it gets one like the list's.
    QSize size = frameGeometry().size();
    if (list != nullptr) {
        size += list->frameGeometry().size() - list->size();
    }
    std::vector<QPoint> taken;
    std::vector<QRect> otherWindows;  // the demo's Simulator, say: better not covered either
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (window == this || window == list || !window->isVisible() ||
            (window->windowType() != Qt::Window && window->windowType() != Qt::Dialog)) {
            continue;
        }
        if (dynamic_cast<DeviceTerminal*>(window) != nullptr) {
            if (window->parentWidget() == list) {
                taken.push_back(window->pos());
            }
        } else {
            otherWindows.push_back(window->frameGeometry());
        }
    }
    if (list != nullptr && taken.empty()) {
        // The first terminal: the list moves aside when that makes room beside it.
        const auto beside = PlaceBesideList(available, size, listWindow, otherWindows);
        if (beside && beside->listCorner != listWindow.topLeft()) {
            list->move(beside->listCorner);
            listWindow.moveTopLeft(beside->listCorner);
        }
    }
    const QPoint corner =
        CascadedTerminalPosition(available, size, listWindow, taken,
                                 taken.empty() ? std::nullopt : g_lastTerminalCorner, otherWindows);
    move(corner);
    g_lastTerminalCorner = corner;
}

void DeviceTerminal::OnCommand(int id) {
    switch (id) {
        case IDOK:
        case IDCANCEL:
            OnIgnoreCommand();
            break;
        case IDC_SEND:
            OnSend();
            break;
        case IDC_CLOSE:
            OnCloseTerminal();
            break;
        case IDC_CAPTURE:
            OnCapture();
            break;
        case IDC_SEND_FILE:
            OnSendFile();
            break;
        default:
            break;
    }
}

bool DeviceTerminal::event(QEvent* event) {
    if (WindowMessage* message = AsWindowMessage(event)) {
        switch (message->Message()) {
            case WM_SYSTEM_DATA:
                return OnSystemDataMessage(message->wParam, message->lParam) != 0;
            case WM_CONNECTION_STATE:
                return OnConnectionStateMessage(message->wParam, message->lParam) != 0;
            case WM_SEND_FAILED:
                return OnSendFailedMessage(message->wParam, message->lParam) != 0;
            case WM_LINE_WRITTEN:
                return OnLineWrittenMessage(message->wParam, message->lParam) != 0;
            default:
                break;
        }
    }
    return TemplateDialog::event(event);
}

bool DeviceTerminal::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_input) {
        // A block with line breaks is lines to send, never one line with line feeds in it.
        if (const std::optional<QString> pasted = TextPastedBy(event);
            pasted && HasLineBreak(pasted->toLatin1().toStdString())) {
            if (event->type() == QEvent::Drop) {
                static_cast<QDropEvent*>(event)->acceptProposedAction();
            }
            OnPastedWithLineBreaks(TextWithPaste(*m_input, *pasted));
            return true;
        }
    }
    if (watched == m_input && event->type() == QEvent::FontChange) {
        // The settings file's font-size: the columns the input keeps are of its font now.
        FitInputWidth();
    }
    if (watched == m_input && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        const bool up = key->key() == Qt::Key_Up;
        if ((up || key->key() == Qt::Key_Down) && key->modifiers() == Qt::NoModifier) {
            std::string recalled;
            const bool moved =
                up ? m_history.Older(m_input->text().toLatin1().toStdString(), recalled)
                   : m_history.Newer(recalled);
            if (moved) {
                m_input->setText(
                    QString::fromLatin1(recalled.data(), static_cast<qsizetype>(recalled.size())));
            }
            return true;
        }
    }
    return TemplateDialog::eventFilter(watched, event);
}

void DeviceTerminal::OnSend() {
    if (m_sending->Active() || Watching()) {
        return;
    }
    QByteArray line = m_input->text().toLatin1();
    if (HasLineBreak(line.toStdString())) {
        // No path sends a line feed from the input: such text is lines, and asked about.
        OnPastedWithLineBreaks(m_input->text());
        return;
    }
    m_history.Add(line.toStdString());
    line.append('\r');
    m_session->Send(LineLedger::Source::Typed, line.toStdString());
    m_input->clear();
    m_input->setFocus();
}

void DeviceTerminal::DeliverWaitingBlocks() {
    // The registry is gone: a send must not reach for it again.
    m_sending->EndAtOnce();
    m_session->ForgetRegistry();
    TakeAllWaiting();
}

void DeviceTerminal::OnCloseTerminal() {
    // No further line goes; CloseSystem drops the one queued, if any.
    m_sending->EndAtOnce();
    m_session->Close();
    // The reader has ended: what it handed over is shown and captured before the window hides.
    TakeAllWaiting();
    PostWindowMessage(theApp.m_pMainWnd, WM_SYSTEMS_CHANGED, 0, 0);
    PostWindowMessage(theApp.m_pMainWnd, WM_TERMINAL_CLOSED, reinterpret_cast<WPARAM>(this), 0);
    OnOK();
}

LRESULT DeviceTerminal::OnSystemDataMessage(WPARAM, LPARAM) {
    // A stream that paused for less than a timer's step is taken at its step: taken at once,
    // the take would hold the first few blocks of what is coming and the rest a step later.
    const int interval = ReceiveInterval();
    const qint64 sinceTake = m_lastTake.isValid() ? m_lastTake.elapsed() : interval;
    if (sinceTake < interval && !m_intakeFast && !m_sending->Active()) {
        m_receiveTimer.start(static_cast<int>(interval - sinceTake));
        return 1;
    }
    TakeAndPlanNext();
    return 1;
}

void DeviceTerminal::OnReceiveTimer() {
    if (m_session->RestReceived()) {
        // Quiet for now: the next block posts again. The rate is kept: a fast unit whose reader
        // the window has caught up with is still fast.
        return;
    }
    TakeAndPlanNext();
}

void DeviceTerminal::TakeAndPlanNext() {
    const std::size_t taken = TakeReceived();
    if (taken > 0) m_lastTake.start();
    m_intakeBytes += taken;
    if (!m_intakeSince.isValid()) {
        m_intakeSince.start();
    }
    const qint64 elapsedMs = m_intakeSince.elapsed();
    if (elapsedMs >= kReceiveIntervalMs) {
        m_intakeFast = m_intakeBytes > kFastBytesPerMs * static_cast<std::size_t>(elapsedMs);
        m_intakeBytes = 0;
        m_intakeSince.start();
    }
    // A send of many lines waits for each line's echo or prompt: it moves on as soon as the reply
    // is seen, not a timer's tick later. A take that stopped at its share leaves more waiting.
    const bool takeAtOnce = m_intakeFast || m_sending->Active() || taken >= kTakeBytes;
    m_receiveTimer.start(takeAtOnce ? 0 : ReceiveInterval());
}

int DeviceTerminal::ReceiveInterval() const {
    // A send of many lines waits for each echo: it never waits longer for one.
    return m_output->Flooded() && !m_sending->Active() ? kFloodedReceiveIntervalMs
                                                       : kReceiveIntervalMs;
}

void DeviceTerminal::TakeAllWaiting() {
    while (m_session->HasReceivedWaiting()) {
        TakeReceived();
    }
}

std::size_t DeviceTerminal::TakeReceived() {
    const UnitSession::Taken taken = m_session->TakeReceived(
        kTakeBytes,
        [this](const PendingBatch::Blocks& blocks, const PendingBatch::Arrivals& arrivalsMs) {
            // One arrival time per block, so per piece: pieces[i] arrived at arrivalsMs[i].
            std::vector<std::string_view> pieces;
            pieces.reserve(blocks.size());
            for (const auto& block : blocks) {
                pieces.emplace_back(*block);
            }
            m_output->AppendPieces(pieces, kOutputEmptiedAbove, arrivalsMs);
            return true;
        });
    if (taken.bytes == 0) {
        return 0;
    }
    if (m_capturing) {
        if (taken.captureEnded) {
            CaptureEnded(taken.captureReason);
        } else if (m_captureFile.PlaceCheckDue() && !m_capturePlaceLook.isActive()) {
            m_capturePlaceLook.start(kCapturePlaceLookMs);
        }
        m_figures.captureSize = m_captureFile.Size();
    }
    const std::size_t bytes = taken.bytes;
    m_figures.bytesReceived += bytes;
    // Only from nowhere, or from the output field when the user neither tabbed there nor
    // selected text to copy: a button the user tabbed to or is pressing keeps the focus, and
    // another window is never activated.
    QWidget* focused = focusWidget();
    const bool idleInOutput =
        focused == m_output && !m_output->FocusCameByKeyboard() && !m_output->HasSelection();
    if (focused == nullptr || focused == this || idleInOutput) {
        m_input->setFocus();
    }
    return bytes;
}

void DeviceTerminal::NoteSiteLinkLost(const std::string& site, const std::string& reason) {
    if (!UnitName().ends_with(" @ " + site)) return;
    m_output->AppendNotice(tr("[Kestrune] The link to the site %1 was lost: %2.")
                               .arg(QString::fromStdString(site), LowerLayerText(reason)));
}

LRESULT DeviceTerminal::OnConnectionStateMessage(WPARAM wParam, LPARAM) {
    const QString title = TitleBase();
    const bool changed = m_connected != (wParam != 0);
    if (changed) {
        m_figures.since = QDateTime::currentDateTime();
        const QString at = m_figures.since.toString(QStringLiteral("HH:mm:ss"));
        if (wParam == 0) {
            // What the unit sent before it went comes first.
            TakeAllWaiting();
            m_output->AppendNotice(tr("[Kestrune] Unit disconnected at %1.").arg(at));
        } else {
            m_output->AppendNotice(tr("[Kestrune] Unit connected again at %1.").arg(at));
        }
    }
    m_connected = wParam != 0;
    m_figures.connected = m_connected;
    UpdateInputLock();
    if (m_connected) {
        setWindowTitle(PlainWindowTitle(title));
        if (m_input->isEnabled()) {
            m_input->setFocus();
        }
        m_sending->OnUnitBack();
        m_unitSettings->Apply();
    } else {
        setWindowTitle(PlainWindowTitle(tr("%1 disconnected!").arg(title)));
        m_sending->OnUnitGone();
    }
    if (changed) {
        // The title alone is not heard, nor the input's lock.
        QAccessibleEvent renamed(this, QAccessible::NameChanged);
        QAccessible::updateAccessibility(&renamed);
        m_output->Announce(m_connected ? tr("Unit %1 connected again").arg(DisplayName(UnitName()))
                                       : windowTitle());
    }
    return 1;
}

LRESULT DeviceTerminal::OnSendFailedMessage(WPARAM wParam, LPARAM) {
    const auto reason = static_cast<SendFailure>(wParam);
    const LineLedger::Report report = m_session->LineNotWritten();
    const bool typed = report.open && report.source == LineLedger::Source::Typed;
    if (!typed && m_sending->Active()) {
        // A line of the send that found no unit goes again when the unit is back; only a
        // line the unit did not take is reported as not sent.
        if (reason != SendFailure::NotConnected) {
            m_output->AppendNotice(NotSentNotice(reason, LineNotSentNotice(reason)));
        }
        m_sending->OnNotWritten(reason);
        return 1;
    }
    m_output->AppendNotice(NotSentNotice(reason, LineNotSentNotice(reason)));
    return 1;
}

LRESULT DeviceTerminal::OnLineWrittenMessage(WPARAM, LPARAM) {
    const LineLedger::Report report = m_session->LineWritten();
    m_figures.linesSent = m_session->Lines().LinesWritten();
    if (!report.open || report.source == LineLedger::Source::Paced) {
        m_sending->OnWritten();
    }
    return 1;
}

void DeviceTerminal::UpdateInputLock() {
    const bool typing = m_connected && !m_sending->Active();
    // Another holds the site unit's input: its output can still be read and copied here.
    const bool watching = Watching();
    m_input->setEnabled(typing);
    m_input->setReadOnly(watching);
    m_sendButton->setEnabled(typing && !watching);
    m_sendFileButton->setEnabled(typing && !watching);
    m_quickCommands->SetSendable(typing && !watching);
}

void DeviceTerminal::OnInputEdited(const QString& text) {
    if (!text.contains(QLatin1Char('\n')) && !text.contains(QLatin1Char('\r'))) {
        m_inputWithoutBreaks = text;
        return;
    }
    // A way in that the paste keys do not cover (the context menu, say): the field goes back
    // to what it held, and the lines are offered.
    m_input->setText(m_inputWithoutBreaks);
    OnPastedWithLineBreaks(text);
}

void DeviceTerminal::OnPastedWithLineBreaks(const QString& inputWithPaste) {
    std::vector<std::string> lines = SplitLines(inputWithPaste.toLatin1().toStdString());
    // After the event that brought the text has been handled: the question runs its own loop.
    QPointer<DeviceTerminal> self(this);
    QMetaObject::invokeMethod(
        this,
        [self, lines = std::move(lines)]() mutable {
            if (self != nullptr) {
                self->OfferToSendLines(std::move(lines));
            }
        },
        Qt::QueuedConnection);
}

void DeviceTerminal::OfferToSendLines(std::vector<std::string> lines) {
    if (lines.empty() || m_sending->Active() || !m_connected || Watching()) {
        return;
    }
    std::string name;
    SystemRegistry::Instance()->GetSystemName(m_systemId, name);
    SendLinesDialog question(this, DisplayName(name), lines, RememberedPacing(name));
    if (question.exec() != QDialog::Accepted || m_sending->Active() || !isVisible()) {
        return;
    }
    RememberPacing(name, question.Pacing());
    m_input->clear();
    m_inputWithoutBreaks.clear();
    m_sending->Start(std::move(lines), question.Pacing());
    if (m_sending->Active()) {
        UpdateInputLock();
        m_progress->CancelButton()->setFocus();
    }
}

void DeviceTerminal::ShowSendProgress() {
    const PacedSend* send = m_sending->Current();
    if (send == nullptr) {
        return;
    }
    // A new text lays the row out again: a fast send shows its progress a few times a second,
    // a pause or a slow line at once.
    const bool pauseChanged = send->Paused() != m_progressShowedPause;
    if (m_progress->isVisible() && !pauseChanged && m_progressShown.isValid() &&
        m_progressShown.elapsed() < kProgressEveryMs) {
        if (!m_progressCatchUp.isActive()) {
            m_progressCatchUp.start(kProgressEveryMs);
        }
        return;
    }
    m_progressCatchUp.stop();
    m_progressShown.start();
    m_progressShowedPause = send->Paused();
    m_progress->Show(send->Current() + 1, send->Total(), send->Written(), send->Paused());
}

void DeviceTerminal::OnLinesSendEnded() {
    const bool cancelHadFocus = focusWidget() == m_progress->CancelButton();
    m_progressCatchUp.stop();
    m_progressShown.invalidate();
    m_progress->hide();
    UpdateInputLock();
    if (m_input->isEnabled() && (cancelHadFocus || focusWidget() == nullptr)) {
        m_input->setFocus();
    }
}

void DeviceTerminal::OnSendFile() {
    QFileDialog dialog(this, tr("Send a file of commands"));
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setLabelText(QFileDialog::Accept, tr("Send"));
    if (!g_lastCommandFolder.isEmpty() && QFileInfo(g_lastCommandFolder).isDir()) {
        dialog.setDirectory(g_lastCommandFolder);
    }
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        return;
    }
    const QString path = dialog.selectedFiles().constFirst();
    g_lastCommandFolder = QFileInfo(path).absolutePath();
    std::vector<std::string> lines;
    std::string reason;
    if (!ReadCommandFile(QFile::encodeName(path).toStdString(), lines, reason)) {
        qCDebug(lcUi) << "command file refused:" << reason.c_str();
        WarnPlainly(this, tr("Cannot send \"%1\": %2.").arg(path, LowerLayerText(reason)));
        return;
    }
    OfferToSendLines(std::move(lines));
}

void DeviceTerminal::SendQuickCommand(const std::vector<std::string>& lines) {
    if (lines.empty() || m_sending->Active() || !m_connected) {
        return;
    }
    m_sending->Start(lines, RememberedPacing(UnitName()));
    if (m_sending->Active()) {
        UpdateInputLock();
        m_progress->CancelButton()->setFocus();
    }
}

void DeviceTerminal::CaptureEnded(const std::string& reason) {
    m_capturing = false;
    m_figures.capturing = false;
    m_captureButton->setText(tr("Start capture"));
    ReportCaptureEnded(m_capturePath, reason);
}

void DeviceTerminal::LookAtCapturePlace() {
    std::string reason;
    if (m_capturing && !m_captureFile.CheckPlace(reason)) {
        CaptureEnded(reason);
    }
}

void DeviceTerminal::ReportCaptureEnded(const QString& path, const std::string& reason) {
    const QString text = tr("Capture to \"%1\" stopped: %2.").arg(path, LowerLayerText(reason));
    qCDebug(lcUi) << "capture failed and ended:" << reason.c_str();
    // After the handler has returned: a message box runs its own event loop.
    QPointer<DeviceTerminal> self(this);
    QMetaObject::invokeMethod(
        this,
        [self, text] {
            if (self != nullptr) {
                WarnPlainly(self, text);
            }
        },
        Qt::QueuedConnection);
}

void DeviceTerminal::OnCapture() {
    // After the file dialog the next thing the user does is type to the unit: left on the
    // button, a space in a command would press it and stop the capture. Without a dialog the
    // focus stays on the button, where the user's next key is meant to go.
    if (ToggleCapture() && m_input->isEnabled()) {
        m_input->setFocus();
    }
}

bool DeviceTerminal::ToggleCapture() {
    if (m_capturing) {
        m_capturing = false;
        m_figures.capturing = false;
        std::string reason;
        const bool closed = m_captureFile.Stop(reason);
        m_captureButton->setText(tr("Start capture"));
        qCDebug(lcUi) << "capture stopped";
        if (!closed) {
            ReportCaptureEnded(m_capturePath, reason);
        }
        return false;
    }

    const std::string unitName = UnitName();
    CaptureFileDialog dialog;
    dialog.SetFormatChoice(m_captureFormat);
    const QString unitFolder = m_unitSettings->CaptureFolder();
    const QString folder =
        !unitFolder.isEmpty() && QFileInfo(unitFolder).isDir() ? unitFolder
        : !g_lastCaptureFolder.isEmpty() && QFileInfo(g_lastCaptureFolder).isDir()
            ? g_lastCaptureFolder
            : QDir::currentPath();
    const std::string proposed =
        ProposedCaptureFileName(unitName, QDateTime::currentMSecsSinceEpoch());
    dialog.Propose(folder,
                   QString::fromLatin1(proposed.data(), static_cast<qsizetype>(proposed.size())));
    dialog.SetStampsLines(m_captureStampsLines);
    if (!m_earlierOutput.empty()) dialog.OfferEarlierOutput(m_captureEarlier);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        return true;
    }
    if (!m_earlierOutput.empty()) m_captureEarlier = dialog.CapturesEarlierOutput();
    const QString path = dialog.selectedFiles().constFirst();
    m_captureStampsLines = dialog.StampsLines();

    CaptureStart how;
    how.append = dialog.Appends();
    how.stampLines = dialog.StampsLines();
    m_captureFormat = dialog.FormatChoice();
    how.stampKind = m_captureFormat.stampKind;
    how.asReceived = m_captureFormat.asReceived;
    how.unitName = unitName;
    std::string reason;
    if (!m_captureFile.Start(QFile::encodeName(path).toStdString(), how, reason)) {
        qCDebug(lcUi) << "capture could not start:" << reason.c_str();
        WarnPlainly(this, tr("Cannot capture to \"%1\": %2.").arg(path, LowerLayerText(reason)));
        return true;
    }
    g_lastCaptureFolder = QFileInfo(path).absolutePath();
    m_capturePath = path;
    m_capturing = true;
    m_figures.capturing = true;
    m_figures.captureName = QFileInfo(path).fileName();
    m_figures.captureSize = m_captureFile.Size();
    m_status->Refresh();
    m_captureButton->setText(tr("Stop capture"));
    CaptureEarlierOutput();
    qCDebug(lcUi) << "capture started, appending:" << how.append
                  << "stamped lines:" << how.stampLines;
    return true;
}
