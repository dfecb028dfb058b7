// Draws the README's pictures of the windows on demo units: the unit list, a terminal connected
// and disconnected, and the About box. Run under any Qt platform (offscreen included):
//   kestrune_screenshots <output folder>
// The window manager's caption is not part of a widget's picture, so each picture gets a plain
// caption strip with the window's title.
#include <cstdio>
#include <functional>

#include <QApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QTest>

#include "demo/DemoUnit.h"
#include "ui/CAboutDlg.h"
#include "ui/CKestruneApp.h"
#include "ui/CKestruneDlg.h"
#include "ui/DeviceTerminal.h"
#include "ui/OutputField.h"
#include "ui/Resource.h"
#include "ui/ResourceScript.h"
#include "unit/SystemRegistry.h"
#include "usblib/UsbBackend.h"

namespace {

// Set once in main before the first Save, which puts it in front of every picture's name.
QString g_folder;
// Turns false at the first picture that can't be written and stays so; main makes it the exit
// code, so one failure doesn't stop the later pictures.
bool g_ok = true;

// Grabs the widget and paints it one pixel in from the left, below the caption strip, so the fill
// colour shows as a thin frame. With a font 16 pixels high the strip is 26, and the 16-pixel icon
// starts at (26 - 16) / 2 = 5. The title begins at x 28, right of the icon, and stops 4 pixels
// short of the edge.
void Save(QWidget& window, const QString& name) {
    const QPixmap client = window.grab();
    const int caption = QFontMetrics(window.font()).height() + 10;
    QPixmap picture(client.width() + 2, client.height() + caption + 1);
    picture.fill(QColor(0x4a, 0x5a, 0x70));
    QPainter painter(&picture);
    painter.drawPixmap(1, caption, client);
    painter.drawPixmap(6, (caption - 16) / 2, LoadAppIcon().pixmap(16, 16));
    painter.setPen(Qt::white);
    painter.drawText(QRect(28, 0, picture.width() - 32, caption), Qt::AlignVCenter | Qt::AlignLeft, window.windowTitle());
    painter.end();
    const QString path = g_folder + QLatin1Char('/') + name;
    if (!picture.save(path)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        g_ok = false;
    } else {
        std::printf("%s\n", qPrintable(path));
    }
}

// Runs the event loop while it polls, so messages posted by other threads reach the windows; gives
// up after 10 seconds.
bool Wait(const std::function<bool()>& condition) { return QTest::qWaitFor(condition, 10000); }

}  // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    // Checked after QApplication is built, because that removes Qt's own options, such as
    // -platform offscreen, from argc.
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <output folder>\n", argv[0]);
        return 2;
    }
    g_folder = QString::fromLocal8Bit(argv[1]);
    QApplication::setWindowIcon(LoadAppIcon());
    // Must come before the demo units are plugged in.
    UsbSelectBackend(UsbBackendKind::Simulated);
    DemoUnit first("Demo PBX 1", 0);
    DemoUnit second("Demo PBX 2", 1);
    first.PlugIn();
    second.PlugIn();

    {
        CKestruneDlg dialog;
        theApp.m_pMainWnd = &dialog;
        dialog.Create(IDD_UNIT_LIST, nullptr);
        auto* list = dialog.Item<QListWidget>(IDC_UNIT_LIST);
        if (!Wait([&] { return list->count() == 2; })) {
            std::fprintf(stderr, "the demo units were not listed\n");
            return 1;
        }
        // Picked by name, not by row: the unit pulled out later has to be the one whose terminal
        // is open.
        list->setCurrentRow(list->row(list->findItems("Demo PBX 1", Qt::MatchExactly).first()));
        Save(dialog, QStringLiteral("unit-list.png"));

        dialog.Item<QPushButton>(IDC_CONNECT)->click();
        DeviceTerminal* terminal = nullptr;
        for (QDialog* window : dialog.findChildren<QDialog*>()) {
            if (auto* candidate = dynamic_cast<DeviceTerminal*>(window); candidate && candidate->isVisible()) {
                terminal = candidate;
            }
        }
        if (terminal == nullptr) {
            std::fprintf(stderr, "no terminal opened\n");
            return 1;
        }
        auto* output = terminal->Item<OutputField>(IDC_OUTPUT);
        auto* input = terminal->Item<QLineEdit>(IDC_INPUT);
        Wait([&] { return output->GetWindowText().endsWith("PBX> "); });
        for (const char* line : {"status", "echo Hello from Kestrune"}) {
            input->setText(QString::fromLatin1(line));
            terminal->Item<QPushButton>(IDC_SEND)->click();
            // For "status" the second prompt marks the end of the reply. For the next line two
            // prompts are already there, so only the search for the line's own text keeps the wait
            // from passing at once.
            Wait([&] { return output->GetWindowText().count("PBX> ") >= 2 && output->GetWindowText().endsWith("PBX> ") &&
                              output->GetWindowText().contains(QString::fromLatin1(line)); });
        }
        // Typed but not sent, so the picture shows a filled input line.
        input->setText(QStringLiteral("list"));
        Save(*terminal, QStringLiteral("terminal-connected.png"));

        first.PullOut();
        Wait([&] { return terminal->windowTitle().endsWith(" disconnected!"); });
        Save(*terminal, QStringLiteral("terminal-disconnected.png"));

        CAboutDlg about;
        about.Create(IDD_ABOUTBOX, nullptr);
        Save(about, QStringLiteral("about.png"));

        dialog.Item<QPushButton>(IDC_EXIT)->click();
        // Cleared before the dialog leaves its scope, so the pointer never dangles.
        theApp.m_pMainWnd = nullptr;
    }
    // Comes after the windows' scope, since they reach units through the registry.
    SystemRegistry::DestroyInstance();
    return g_ok ? 0 : 1;
}
