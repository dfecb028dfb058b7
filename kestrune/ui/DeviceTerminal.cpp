#include "ui/DeviceTerminal.h"

#include <cerrno>
#include <cstring>

#include <QByteArray>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>

#include "ui/CKestruneApp.h"
#include "ui/OutputField.h"
#include "ui/Resource.h"
#include "ui/TextModeWriter.h"
#include "unit/SystemRegistry.h"

namespace {

constexpr int kOutputLimit = 64000;
constexpr int kOutputEmptiedAbove = 60000;

// Where the capture dialog opens: the folder of the last capture file chosen.
QString g_lastCaptureFolder;

}  // namespace

DeviceTerminal::DeviceTerminal() : TemplateDialog(IDD_TERMINAL) {}

DeviceTerminal::~DeviceTerminal() {
    if (m_captureFile.is_open()) {
        m_captureFile.close();
    }
}

void DeviceTerminal::OnSystemData(std::string* text) { PostSystemData(this, text); }

void DeviceTerminal::OnConnectionStateChanged(bool connected) {
    PostWindowMessage(this, WM_CONNECTION_STATE, connected ? 1 : 0, 0);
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
    return QStringLiteral("Terminal for ") + QString::fromLatin1(name.c_str());
}

bool DeviceTerminal::OnInitDialog() {
    TemplateDialog::OnInitDialog();
    m_output->LimitText(kOutputLimit);
    setWindowTitle(TitleBase());
    m_input->setFocus();
    return false;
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
            if (auto* data = dynamic_cast<SystemDataMessage*>(message)) {
                data->TakeText();
            }
            return OnSystemDataMessage(message->wParam, message->lParam) != 0;
        case WM_CONNECTION_STATE:
            return OnConnectionStateMessage(message->wParam, message->lParam) != 0;
        default:
            break;
        }
    }
    return TemplateDialog::event(event);
}

void DeviceTerminal::OnIgnoreCommand() {}

void DeviceTerminal::OnSend() {
    QByteArray line = m_input->text().toLatin1();
    line.append('\r');
    SystemRegistry::Instance()->SendToSystem(m_systemId, line.constData(), static_cast<int>(line.size()));
    m_input->clear();
    m_input->setFocus();
}

void DeviceTerminal::OnCloseTerminal() {
    SystemRegistry::Instance()->CloseSystem(m_systemId);
    PostWindowMessage(theApp.m_pMainWnd, WM_SYSTEMS_CHANGED, 0, 0);
    PostWindowMessage(theApp.m_pMainWnd, WM_TERMINAL_CLOSED, reinterpret_cast<WPARAM>(this), 0);
    OnOK();
}

LRESULT DeviceTerminal::OnSystemDataMessage(WPARAM wParam, LPARAM) {
    auto* text = reinterpret_cast<std::string*>(wParam);
    if (m_output->GetWindowTextLength() > kOutputEmptiedAbove) {
        m_output->SetWindowText(QString());
    }
    m_output->SetCaretToEnd();
    // The field shows a block up to its first zero byte.
    m_output->ReplaceSel(QString::fromLatin1(text->c_str()));
    if (m_capturing) {
        WriteTextMode(m_captureFile, *text);
        m_captureFile.flush();
    }
    delete text;
    // Focus within this window only: a window that is not active is not activated, so typing
    // in another terminal never lands here.
    m_input->setFocus();
    return 1;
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

void DeviceTerminal::OnCapture() {
    if (m_capturing) {
        m_capturing = false;
        m_captureFile.flush();
        m_captureFile.close();
        m_captureButton->setText(QStringLiteral("Start capture"));
        return;
    }

    QFileDialog dialog(nullptr);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    if (!g_lastCaptureFolder.isEmpty() && QFileInfo(g_lastCaptureFolder).isDir()) {
        dialog.setDirectory(g_lastCaptureFolder);
    }
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        return;
    }
    const QString path = dialog.selectedFiles().constFirst();

    // Binary: the line-feed translation is done by WriteTextMode, the same on every platform.
    errno = 0;
    m_captureFile.open(QFile::encodeName(path).constData(), std::ios::out | std::ios::trunc | std::ios::binary);
    if (!m_captureFile.is_open()) {
        const int error = errno;
        m_captureFile.clear();
        const QString reason = error != 0 ? QString::fromLocal8Bit(std::strerror(error))
                                          : QStringLiteral("the file cannot be written");
        QMessageBox::warning(this, QStringLiteral("Kestrune"),
                             QStringLiteral("Cannot capture to \"%1\": %2.").arg(path, reason));
        return;
    }
    g_lastCaptureFolder = QFileInfo(path).absolutePath();
    m_capturing = true;
    m_captureButton->setText(QStringLiteral("Stop Capture"));
}
