#include "ui/DeviceTerminal.h"

#include <QByteArray>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <optional>
#include <string_view>
#include <vector>

#include "ui/CKestruneApp.h"
#include "ui/DisplayName.h"
#include "ui/Logging.h"
#include "ui/OutputField.h"
#include "ui/Resource.h"
#include "ui/TerminalPlacement.h"
#include "unit/SystemRegistry.h"

namespace {

constexpr int kOutputLimit = 64000;
constexpr int kOutputEmptiedAbove = 60000;
// While blocks keep coming they are taken this often: a tenth of the time the eye notices,
// and few enough wake-ups that a stream of 64-byte packets costs little.
constexpr int kReceiveIntervalMs = 10;
// A unit that sends faster than this (bytes per millisecond, 1.6 MB/s) would soon have its
// reader wait for room between two timed takes: its blocks are then taken as soon as the window
// has handled its other events, as long as that rate holds.
constexpr std::size_t kFastBytesPerMs = 1600;
// The columns the output field showed in the dialog font; the fixed-pitch font keeps them.
constexpr int kOutputColumns = 70;

// Where the capture dialog opens: the folder of the last capture file chosen.
QString g_lastCaptureFolder;
// Where the terminal opened last went; the next one cascades from there.
std::optional<QPoint> g_lastTerminalCorner;

// By its letters, not its flags: some fixed-pitch fonts do not say so.
bool IsFixedPitch(const QFont& font) {
    const QFontMetricsF metrics(font);
    return metrics.horizontalAdvance(QLatin1Char('i')) ==
           metrics.horizontalAdvance(QLatin1Char('M'));
}

QString SendFailureText(SendFailure reason) {
    switch (reason) {
        case SendFailure::NotConnected:
            return QStringLiteral("[Kestrune] Line not sent: the unit is not connected.");
        case SendFailure::TimedOut:
            return QStringLiteral("[Kestrune] Line not sent: the unit did not accept it in time.");
        case SendFailure::Stalled:
            return QStringLiteral("[Kestrune] Line not sent: the unit refused it.");
        case SendFailure::Failed:
            break;
    }
    return QStringLiteral("[Kestrune] Line not sent: the transfer failed.");
}

}  // namespace

DeviceTerminal::DeviceTerminal() : TemplateDialog(IDD_TERMINAL) {
    m_receiveTimer.setSingleShot(true);
    connect(&m_receiveTimer, &QTimer::timeout, this, [this] { OnReceiveTimer(); });
}

DeviceTerminal::~DeviceTerminal() = default;

void DeviceTerminal::OnSystemData(std::string* text) {
    if (m_pending.Add(text)) {
        PostWindowMessage(this, WM_SYSTEM_DATA, 0, 0);
    }
}

void DeviceTerminal::OnConnectionStateChanged(bool connected) {
    PostWindowMessage(this, WM_CONNECTION_STATE, connected ? 1 : 0, 0);
}

void DeviceTerminal::OnSendFailed(SendFailure reason) {
    PostWindowMessage(this, WM_SEND_FAILED, static_cast<WPARAM>(reason), 0);
}

void DeviceTerminal::DoDataExchange() {
    m_input = Item<QLineEdit>(IDC_INPUT);
    m_output = Item<OutputField>(IDC_OUTPUT);
    m_sendButton = Item<QPushButton>(IDC_SEND);
    m_captureButton = Item<QPushButton>(IDC_CAPTURE);
}

QString DeviceTerminal::TitleBase() const {
    std::string name;
    SystemRegistry::Instance()->GetSystemName(m_systemId, name);
    return QStringLiteral("Terminal for ") + DisplayName(name);
}

bool DeviceTerminal::OnInitDialog() {
    TemplateDialog::OnInitDialog();
    m_output->LimitText(kOutputLimit);
    UseFixedPitchFont();
    m_input->installEventFilter(this);
    setWindowTitle(TitleBase());
    PlaceCascaded();
    m_input->setFocus();
    return false;
}

void DeviceTerminal::UseFixedPitchFont() {
    const int room = m_output->width() - 2 * m_output->frameWidth() -
                     m_output->verticalScrollBar()->sizeHint().width() -
                     2 * static_cast<int>(m_output->document()->documentMargin());
    QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    if (!IsFixedPitch(fixed)) {
        // Platforms without a theme (offscreen, bare X) answer with the proportional default.
        fixed.setFamily(QStringLiteral("monospace"));
        fixed.setStyleHint(QFont::TypeWriter);
        fixed.setFixedPitch(true);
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

void DeviceTerminal::PlaceCascaded() {
    QWidget* list = parentWidget();
    QScreen* screen = list != nullptr ? list->screen() : this->screen();
    if (screen == nullptr) {
        return;
    }
    const QRect available = screen->availableGeometry();
    const QRect listWindow =
        list != nullptr ? list->frameGeometry() : QRect(available.center(), QSize(1, 1));
    std::vector<QPoint> taken;
    if (list != nullptr) {
        for (DeviceTerminal* other :
             list->findChildren<DeviceTerminal*>(Qt::FindDirectChildrenOnly)) {
            if (other != this && other->isVisible()) {
                taken.push_back(other->pos());
            }
        }
    }
    const QPoint corner = CascadedTerminalPosition(available, frameGeometry().size(), listWindow,
                                                   taken, g_lastTerminalCorner);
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
            default:
                break;
        }
    }
    return TemplateDialog::event(event);
}

bool DeviceTerminal::eventFilter(QObject* watched, QEvent* event) {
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
    QByteArray line = m_input->text().toLatin1();
    m_history.Add(line.toStdString());
    line.append('\r');
    SystemRegistry::Instance()->SendToSystem(m_systemId, line.constData(),
                                             static_cast<int>(line.size()));
    m_input->clear();
    m_input->setFocus();
}

void DeviceTerminal::OnCloseTerminal() {
    SystemRegistry::Instance()->CloseSystem(m_systemId);
    PostWindowMessage(theApp.m_pMainWnd, WM_SYSTEMS_CHANGED, 0, 0);
    PostWindowMessage(theApp.m_pMainWnd, WM_TERMINAL_CLOSED, reinterpret_cast<WPARAM>(this), 0);
    OnOK();
}

LRESULT DeviceTerminal::OnSystemDataMessage(WPARAM, LPARAM) {
    TakeAndPlanNext();
    return 1;
}

void DeviceTerminal::OnReceiveTimer() {
    if (m_pending.Rest()) {
        // Quiet for now: the next block posts again. The rate is kept: a fast unit whose reader
        // the window has caught up with is still fast.
        return;
    }
    TakeAndPlanNext();
}

void DeviceTerminal::TakeAndPlanNext() {
    m_intakeBytes += TakeReceived();
    if (!m_intakeSince.isValid()) {
        m_intakeSince.start();
    }
    const qint64 elapsedMs = m_intakeSince.elapsed();
    if (elapsedMs >= kReceiveIntervalMs) {
        m_intakeFast = m_intakeBytes > kFastBytesPerMs * static_cast<std::size_t>(elapsedMs);
        m_intakeBytes = 0;
        m_intakeSince.start();
    }
    m_receiveTimer.start(m_intakeFast ? 0 : kReceiveIntervalMs);
}

std::size_t DeviceTerminal::TakeReceived() {
    const PendingBatch::Blocks blocks = m_pending.Take();
    if (blocks.empty()) {
        return 0;
    }
    std::vector<std::string_view> pieces;
    pieces.reserve(blocks.size());
    for (const auto& block : blocks) {
        pieces.emplace_back(*block);
    }
    m_output->AppendPieces(pieces, kOutputEmptiedAbove);
    if (m_capturing) {
        std::string reason;
        if (!m_captureFile.Append(blocks, reason)) {
            m_capturing = false;
            m_captureButton->setText(QStringLiteral("Start capture"));
            ReportCaptureEnded(m_capturePath, reason);
        }
    }
    const std::size_t bytes = TotalBytes(blocks);
    SystemRegistry::Instance()->ReleaseReceived(m_systemId, bytes);
    // Only from nowhere, or from the output field when the user neither tabbed there nor
    // selected text to copy: a button the user tabbed to or is pressing keeps the focus, and
    // another window is never activated.
    QWidget* focused = focusWidget();
    const bool idleInOutput = focused == m_output && !m_output->FocusCameByKeyboard() &&
                              !m_output->textCursor().hasSelection();
    if (focused == nullptr || focused == this || idleInOutput) {
        m_input->setFocus();
    }
    return bytes;
}

LRESULT DeviceTerminal::OnConnectionStateMessage(WPARAM wParam, LPARAM) {
    const QString title = TitleBase();
    if (wParam != 0) {
        m_input->setEnabled(true);
        m_sendButton->setEnabled(true);
        setWindowTitle(title);
        m_input->setFocus();
    } else {
        m_input->setEnabled(false);
        m_sendButton->setEnabled(false);
        setWindowTitle(title + QStringLiteral(" disconnected!"));
    }
    return 1;
}

LRESULT DeviceTerminal::OnSendFailedMessage(WPARAM wParam, LPARAM) {
    m_output->AppendNotice(SendFailureText(static_cast<SendFailure>(wParam)));
    return 1;
}

void DeviceTerminal::ReportCaptureEnded(const QString& path, const std::string& reason) {
    const QString text =
        QStringLiteral("Capture to \"%1\" stopped: %2.").arg(path, QString::fromLocal8Bit(reason));
    qCDebug(lcUi) << "capture failed and ended:" << reason.c_str();
    // After the handler has returned: a message box runs its own event loop.
    QPointer<DeviceTerminal> self(this);
    QMetaObject::invokeMethod(
        this,
        [self, text] {
            if (self != nullptr) {
                QMessageBox::warning(self, QStringLiteral("Kestrune"), text);
            }
        },
        Qt::QueuedConnection);
}

void DeviceTerminal::OnCapture() {
    if (m_capturing) {
        m_capturing = false;
        std::string reason;
        const bool closed = m_captureFile.Stop(reason);
        m_captureButton->setText(QStringLiteral("Start capture"));
        qCDebug(lcUi) << "capture stopped";
        if (!closed) {
            ReportCaptureEnded(m_capturePath, reason);
        }
        return;
    }

    // A save dialog: it asks before replacing an existing file, naming it.
    QFileDialog dialog(nullptr, QStringLiteral("Capture to file"));
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setLabelText(QFileDialog::Accept, QStringLiteral("Capture"));
    if (!g_lastCaptureFolder.isEmpty() && QFileInfo(g_lastCaptureFolder).isDir()) {
        dialog.setDirectory(g_lastCaptureFolder);
    }
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        return;
    }
    const QString path = dialog.selectedFiles().constFirst();

    std::string reason;
    if (!m_captureFile.Start(QFile::encodeName(path).toStdString(), reason)) {
        qCDebug(lcUi) << "capture could not start:" << reason.c_str();
        QMessageBox::warning(this, QStringLiteral("Kestrune"),
                             QStringLiteral("Cannot capture to \"%1\": %2.")
                                 .arg(path, QString::fromLocal8Bit(reason)));
        return;
    }
    g_lastCaptureFolder = QFileInfo(path).absolutePath();
    m_capturePath = path;
    m_capturing = true;
    m_captureButton->setText(QStringLiteral("Stop Capture"));
    qCDebug(lcUi) << "capture started";
}
