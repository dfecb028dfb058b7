// Draws the README's pictures of the windows on demo units: the unit list, a terminal connected
// and disconnected, the question before a pasted block is sent, quick commands, the About box
// and the Simulator,
// in English or in the language given (fr, de). Run under any Qt platform (offscreen included):
//   kestrune_screenshots <output folder> [language]
// The window manager's caption is not part of a widget's picture, so each picture gets a plain
// caption strip with the window's title.
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDateTime>
#include <QFile>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QRegularExpression>
#include <QStyleHints>
#include <QTemporaryDir>
#include <chrono>
#include <cstdio>
#include <functional>
#include <vector>

#include "demo/DemoUnit.h"
#include "support/HandleEvents.h"
#include "support/NextModal.h"
#include "support/PrivateRuntimeDir.h"
#include "support/QuietOffscreen.h"
#include "support/VisibleTerminals.h"
#include "ui/CAboutDlg.h"
#include "ui/CKestruneApp.h"
#include "ui/CKestruneDlg.h"
#include "ui/DeviceTerminal.h"
#include "ui/FindBar.h"
#include "ui/HexView.h"
#include "ui/LineSending.h"
#include "ui/OutputField.h"
#include "ui/QuickCommands.h"
#include "ui/Resource.h"
#include "ui/ResourceScript.h"
#include "ui/SendLinesDialog.h"
#include "ui/TerminalStatus.h"
#include "ui/Translations.h"
#include "ui/UnitSettingsInForce.h"
#include "ui/demo/SimulatorWindow.h"
#include "unit/SystemRegistry.h"
#include "usblib/UsbBackend.h"

namespace {

QString g_folder;
bool g_ok = true;

void Save(QWidget& window, const QString& name) {
    const QPixmap client = window.grab();
    const int caption = QFontMetrics(window.font()).height() + 10;
    QPixmap picture(client.width() + 2, client.height() + caption + 1);
    picture.fill(QColor(0x4a, 0x5a, 0x70));
    QPainter painter(&picture);
    painter.drawPixmap(1, caption, client);
    painter.drawPixmap(6, (caption - 16) / 2, LoadAppIcon().pixmap(16, 16));
    painter.setPen(Qt::white);
    painter.drawText(QRect(28, 0, picture.width() - 32, caption), Qt::AlignVCenter | Qt::AlignLeft,
                     window.windowTitle());
    painter.end();
    const QString path = g_folder + QLatin1Char('/') + name;
    if (!picture.save(path)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        g_ok = false;
    } else {
        std::printf("%s\n", qPrintable(path));
    }
}

// The text as the output field's picture holds it once it has caught up with what arrived: every
// line end shown as one line break.
QString AsShown(const QString& received) {
    QString shown = received;
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    shown.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return shown;
}

// Whether the field shows everything it holds and that ends in a prompt after `prompts` prompts.
bool ShowsPrompt(const OutputField& output, int prompts) {
    const QString& held = output.GetWindowText();
    return held.count(QStringLiteral("PBX> ")) == prompts &&
           held.endsWith(QStringLiteral("PBX> ")) && output.toPlainText() == AsShown(held);
}

// Waits for `condition`; when it does not come, says what was missing and fails the run.
bool WaitFor(const char* what, const std::function<bool()>& condition) {
    if (HandleEventsUntil(condition)) {
        return true;
    }
    std::fprintf(stderr, "gave up waiting for %s\n", what);
    g_ok = false;
    return false;
}

// Lets the events queued so far (layouts, focus) take effect before a picture is taken.
void Settle() { QCoreApplication::sendPostedEvents(); }

}  // namespace

int main(int argc, char** argv) {
    const PrivateRuntimeDir runtimeDir;
    DropOffscreenSizeHintsWarning();
    QApplication application(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    if (argc != 2 && argc != 3) {
        std::fprintf(stderr, "usage: %s <output folder> [language]\n", argv[0]);
        return 2;
    }
    g_folder = QString::fromLocal8Bit(argv[1]);
    // English unless a language is named: the pictures must not depend on the machine's locale.
    const ProgramTranslations translations(
        QLocale(argc == 3 ? QString::fromLocal8Bit(argv[2]) : QStringLiteral("en")));
    if (argc == 3 && !translations.Found()) {
        std::fprintf(stderr, "no translation for %s\n", argv[2]);
        return 2;
    }
    QApplication::setWindowIcon(LoadAppIcon());
    // A blinking caret would be caught on or off by chance.
    QGuiApplication::styleHints()->setCursorFlashTime(0);
    UsbSelectBackend(UsbBackendKind::Simulated);
    // No status line of their own may come between the typed exchange.
    DemoUnit first("Demo PBX 1", 0, std::chrono::hours(1));
    DemoUnit second("Demo PBX 2", 1, std::chrono::hours(1));
    first.PlugIn();
    second.PlugIn();

    {
        CKestruneDlg dialog;
        theApp.m_pMainWnd = &dialog;
        dialog.Create(IDD_UNIT_LIST, nullptr);
        auto* list = dialog.Item<QListWidget>(IDC_UNIT_LIST);
        if (!WaitFor("the demo units to be listed", [&] { return list->count() == 2; }) ||
            !WaitFor("the unit list to be active",
                     [&] { return dialog.isActiveWindow() && list->hasFocus(); })) {
            return 1;
        }
        list->setCurrentRow(list->row(list->findItems("Demo PBX 1", Qt::MatchExactly).first()));
        Settle();
        Save(dialog, QStringLiteral("unit-list.png"));

        dialog.Item<QPushButton>(IDC_CONNECT)->click();
        const std::vector<DeviceTerminal*> terminals = VisibleTerminalsOf(dialog);
        if (terminals.size() != 1) {
            std::fprintf(stderr, "no terminal opened\n");
            return 1;
        }
        DeviceTerminal* terminal = terminals.front();
        auto* output = terminal->Item<OutputField>(IDC_OUTPUT);
        auto* input = terminal->Item<QLineEdit>(IDC_INPUT);
        WaitFor("the banner", [&] { return ShowsPrompt(*output, 1); });
        int prompts = 1;
        for (const char* line : {"status", "echo Hello from Kestrune"}) {
            input->setText(QString::fromLatin1(line));
            terminal->Item<QPushButton>(IDC_SEND)->click();
            ++prompts;
            WaitFor(line, [&] { return ShowsPrompt(*output, prompts); });
        }
        if (!output->GetWindowText().contains(QStringLiteral("Uptime      0:00:00"))) {
            std::fprintf(
                stderr, "the demo unit's uptime passed a second: run again on a quieter machine\n");
            g_ok = false;
        }
        input->setText(QStringLiteral("list"));
        const QString connectedTitle = terminal->windowTitle();
        WaitFor("the terminal to be active",
                [&] { return terminal->isActiveWindow() && input->hasFocus(); });
        Settle();
        Save(*terminal, QStringLiteral("terminal-connected.png"));

        first.PullOut();
        WaitFor("the terminal to show the unit gone",
                [&] { return terminal->windowTitle() != connectedTitle && !input->isEnabled(); });
        Settle();
        Save(*terminal, QStringLiteral("terminal-disconnected.png"));

        first.PlugIn();
        WaitFor("the terminal to show the unit back", [&] { return input->isEnabled(); });
        input->clear();
        QApplication::clipboard()->setText(
            QStringLiteral("set extension 201 name Reception\r\nset extension 202 name Office\r\n"
                           "set extension 203 name Store\r\nlist\r\n"));
        bool asked = false;
        OnNextModal<SendLinesDialog>([&asked](SendLinesDialog& question) {
            auto* wait = question.findChild<QComboBox*>(QStringLiteral("wait"));
            wait->setCurrentIndex(2);  // the prompt
            question.findChild<QLineEdit*>(QStringLiteral("prompt"))
                ->setText(QStringLiteral("PBX> "));
            Settle();
            Save(question, QStringLiteral("send-lines-question.png"));
            asked = true;
            question.reject();
        });
        input->paste();
        WaitFor("the question before sending a pasted block", [&] { return asked; });

        // The same exchange again with time stamps and a search. Stamps are the clock's, so the
        // text goes in once more with fixed arrival times: every run draws the same picture.
        {
            const QByteArray held = output->GetWindowText().toLatin1();
            std::vector<std::string_view> lines;
            std::vector<std::int64_t> arrived;
            const qint64 start = QDateTime(QDate(2026, 5, 4), QTime(9, 30, 0)).toMSecsSinceEpoch();
            for (qsizetype from = 0; from < held.size();) {
                const qsizetype end = held.indexOf('\n', from);
                const qsizetype next = end < 0 ? held.size() : end + 1;
                lines.emplace_back(held.constData() + from, static_cast<std::size_t>(next - from));
                arrived.push_back(start + static_cast<qint64>(lines.size()) * 137);
                from = next;
            }
            output->SetWindowText(QString());
            output->AppendPieces(lines, 60000, arrived);
            output->ShowTimeStamps(true);
            FindBar* find = nullptr;
            for (QWidget* child : terminal->findChildren<QWidget*>()) {
                find = find != nullptr ? find : dynamic_cast<FindBar*>(child);
            }
            if (find == nullptr) {
                std::fprintf(stderr, "no find bar\n");
                return 1;
            }
            find->Open();
            find->Term()->setText(QStringLiteral("ext"));
            find->FindNext();
            Settle();
            Save(*terminal, QStringLiteral("terminal-find-stamps.png"));
            find->Close();
            output->ShowTimeStamps(false);

            // The hex view of a reply with fill and control codes, a few bytes selected by keys
            // as a user would.
            output->SetWindowText(QString());
            static constexpr char kReply[] =
                "show trunks\r\n\0\0Trunk 1: \x1b[32mup\x1b[0m\r\nTrunk 2: \x07"
                "down\r\nPBX> ";
            output->AppendPieces({std::string_view(kReply, sizeof kReply - 1)}, 60000);
            output->ShowHex(true);
            HexView* hex = output->Hex();
            hex->setFocus();
            const auto key = [hex](Qt::Key pressed, Qt::KeyboardModifiers modifiers) {
                QKeyEvent press(QEvent::KeyPress, pressed, modifiers);
                QApplication::sendEvent(hex, &press);
            };
            key(Qt::Key_Home, Qt::ControlModifier);
            for (int i = 0; i < 13; ++i) key(Qt::Key_Right, Qt::NoModifier);
            for (int i = 0; i < 19; ++i) key(Qt::Key_Right, Qt::ShiftModifier);
            output->CatchUp();
            Settle();
            Save(*terminal, QStringLiteral("terminal-hex.png"));
            output->ShowHex(false);
            input->setFocus();

            // Highlights: an alarm in red, a warning in orange, as the unit's settings give them.
            output->SetHighlights(
                {{QRegularExpression(QStringLiteral("(?i)alarm.*")), QColor(0xc0, 0x10, 0x10)},
                 {QRegularExpression(QStringLiteral("(?i)\\bwarn(ing)?\\b")),
                  QColor(0xd0, 0x70, 0x00)}});
            output->SetWindowText(QString());
            output->AppendPieces({"PBX> show log\r\n", "08:12:03 ALA", "RM trunk 2 down\r\n",
                                  "08:12:09 warning: fan 1 slow\r\n", "08:13:44 trunk 2 up\r\n",
                                  "08:20:01 alarm: power supply B\r\n", "PBX> "},
                                 60000);
            output->CatchUp();
            Settle();
            Save(*terminal, QStringLiteral("terminal-highlights.png"));
            output->SetHighlights({});
            output->SetWindowText(QString::fromLatin1(held));
        }

        // Quick commands from a settings file of the picture's own.
        {
            QTemporaryDir settingsFolder;
            const QString settings = settingsFolder.filePath(QStringLiteral("kestrune.conf"));
            QFile file(settings);
            if (!settingsFolder.isValid() || !file.open(QIODevice::WriteOnly)) {
                std::fprintf(stderr, "cannot write a settings file\n");
                return 1;
            }
            file.write(
                "[unit Demo PBX 1]\n"
                "pace = prompt \"PBX> \"\n"
                "quick Status = status\n"
                "quick Clock = time\n"
                "quick Extensions = list\n"
                "quick Greeting = echo Good morning\n"
                "quick Greeting = echo from Kestrune\n");
            file.close();
            UnitSettingsInForce::Instance().Watch(QFile::encodeName(settings).toStdString());
            auto* quick = terminal->findChild<QuickCommands*>(QStringLiteral("quickCommands"));
            WaitFor("the quick commands", [&] { return quick->isVisible() && quick->ShowsRow(); });
            output->SetWindowText(QString());
            input->clear();
            quick->RowButtons().at(3)->click();
            WaitFor("the greeting's two lines", [&] {
                // Paced by the prompt, the notice comes after the second one.
                const QString shown = output->toPlainText();
                return shown.count(QStringLiteral("PBX>")) == 2 &&
                       shown.lastIndexOf(LineSending::tr("[Kestrune] Sent %1 lines.").arg(2)) >
                           shown.lastIndexOf(QStringLiteral("PBX>"));
            });
            quick->RowButtons().at(3)->setFocus();
            // The status line's figures as they are now, not at its last quarter-second tick.
            for (QWidget* child : terminal->findChildren<QWidget*>()) {
                if (auto* status = dynamic_cast<TerminalStatus*>(child)) status->Refresh();
            }
            Settle();
            Save(*terminal, QStringLiteral("quick-commands.png"));
            UnitSettingsInForce::Instance().Watch({});
        }

        CAboutDlg about;
        about.Create(IDD_ABOUTBOX, nullptr);
        Settle();
        Save(about, QStringLiteral("about.png"));

        dialog.Item<QPushButton>(IDC_EXIT)->click();
        theApp.m_pMainWnd = nullptr;
    }
    {
        SimulatorWindow simulator(2);
        simulator.show();
        auto* units = simulator.findChild<QListWidget*>();
        units->setCurrentRow(0);
        WaitFor("the Simulator to be active", [&] { return simulator.isActiveWindow(); });
        Settle();
        Save(simulator, QStringLiteral("simulator.png"));
    }
    SystemRegistry::DestroyInstance();
    return g_ok ? 0 : 1;
}
