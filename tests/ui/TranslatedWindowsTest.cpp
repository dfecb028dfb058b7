// The windows in the user's language: a table of language, window and text, the locale choosing
// the translation (a regional variant finds its language), English where none matches.
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <string>

#include "KestruneFixture.h"
#include "ui/CAboutDlg.h"
#include "ui/FindBar.h"
#include "ui/SendLinesDialog.h"
#include "ui/Translations.h"
#include "ui/UsbProblemMessages.h"
#include "ui/demo/SimulatorWindow.h"
#include "usb/UsbProblemText.h"

namespace {

// Checks the program's windows and USB messages under several locales, first for their wording and
// then for their fit. A table test installs the translations for its locale, opens one window
// through Shown and compares a single text with the expected one. Two further tests compare the
// USB messages with the English stderr wording and then read them again in German. The last tests
// lay out the windows and measure button and label texts against the room they have. Throughout, a
// ProgramTranslations object is made before the window or message whose words it should change,
// and it stays in scope while they are read.
enum class Window { UnitList, Terminal, Simulator, About, SendQuestion };

// One row of the table. The word in what picks a text within the window, so it has a meaning only
// together with that window; expected is compared as UTF-8.
struct Case {
    const char* locale;
    Window window;
    const char* what;
    const char* expected;
};

// WithParamInterface adds the row to a fixture that is already a test class of its own;
// TestWithParam would bring in a second ::testing::Test base.
class TranslatedWindowsTest : public KestruneFixture, public ::testing::WithParamInterface<Case> {
protected:
    // The text the case is about, read from the window as it shows.
    QString Shown(const Case& row) {
        switch (row.window) {
            case Window::UnitList: {
                // The 1 matches the single unit that the test body plugs in before it calls Shown.
                StartProgram(1);
                const std::string what = row.what;
                if (what == "connect") return ConnectButton()->text();
                // An accessible name is not drawn in the window; assistive tools such as screen
                // readers announce it, so it needs translating like visible text.
                if (what == "list name") return UnitList()->accessibleName();
                break;
            }
            case Window::Terminal: {
                StartProgram(1);
                DeviceTerminal* terminal = ConnectTo("Alpha");
                // A failed connect gives an empty text, so the row fails on the comparison instead
                // of crashing here.
                if (terminal == nullptr) return {};
                const std::string what = row.what;
                if (what == "title") return terminal->windowTitle();
                if (what == "send") return SendButton(terminal)->text();
                if (what == "output name") return Output(terminal)->accessibleName();
                break;
            }
            case Window::Simulator: {
                SimulatorWindow simulator(1);
                if (std::string(row.what) == "title") return simulator.windowTitle();
                // Any word other than "title" reads the first button that findChildren meets; the
                // "first button" row relies on this.
                return simulator.findChildren<QPushButton*>().value(0)->text();
            }
            case Window::About: {
                CAboutDlg about;
                about.Create(IDD_ABOUTBOX, nullptr);
                // The word in the row is not looked at here: the About rows ask for the title
                // alone.
                return about.windowTitle();
            }
            case Window::SendQuestion: {
                // Name and number of lines both reach the wording: "Alpha" with the two lines "a"
                // and "b" gives "Envoyer 2 lignes à Alpha ?" in French, and the button reads "Send
                // 2 lines" in English.
                SendLinesDialog question(nullptr, "Alpha", {"a", "b"}, PacingRule{});
                if (std::string(row.what) == "question") {
                    return question.findChild<QLabel*>("question")->text();
                }
                return question.findChild<QPushButton*>("send")->text();
            }
        }
        // Reached when a unit list or terminal row holds a word its branch does not know. No row
        // expects an empty text, so a mistyped word fails the test.
        return {};
    }
};

TEST_P(TranslatedWindowsTest, TheWindowShowsTheTextInTheLocalesLanguage) {
    const Case& row = GetParam();
    auto unit = PlugInUnit("Alpha");
    // Installed before Shown builds the window, because the texts are read as the window has them
    // after its start and nothing here asks it to translate again later.
    const ProgramTranslations translations{QLocale(QString::fromLatin1(row.locale))};
    EXPECT_EQ(Shown(row).toStdString(), row.expected);
}

// The rows de_AT and fr_CA stand for regional variants, es_ES for a language without a
// translation. Each window has at least one French or German row; a new value in Window needs a
// branch in Shown as well as rows here.
INSTANTIATE_TEST_SUITE_P(
    Table, TranslatedWindowsTest,
    ::testing::Values(Case{"fr_FR", Window::UnitList, "connect", "Se connecter à l'unité"},
                      Case{"de_DE", Window::UnitList, "connect", "Mit Anlage verbinden"},
                      Case{"de_AT", Window::UnitList, "list name", "Anlagen"},
                      Case{"en_US", Window::UnitList, "connect", "Connect to unit"},
                      Case{"es_ES", Window::UnitList, "connect", "Connect to unit"},
                      Case{"fr_FR", Window::Terminal, "title", "Terminal pour Alpha"},
                      Case{"de_DE", Window::Terminal, "title", "Terminal für Alpha"},
                      Case{"fr_CA", Window::Terminal, "send", "Envoyer"},
                      Case{"de_DE", Window::Terminal, "output name", "Ausgabe der Anlage"},
                      Case{"es_ES", Window::Terminal, "title", "Terminal for Alpha"},
                      Case{"fr_FR", Window::Simulator, "title", "Simulateur"},
                      Case{"de_DE", Window::Simulator, "first button", "Anstecken"},
                      Case{"fr_FR", Window::About, "title", "À propos de Kestrune"},
                      Case{"de_DE", Window::About, "title", "Über Kestrune"},
                      Case{"fr_FR", Window::SendQuestion, "question", "Envoyer 2 lignes à Alpha ?"},
                      Case{"de_DE", Window::SendQuestion, "send", "2 Zeilen senden"},
                      Case{"en_GB", Window::SendQuestion, "send", "Send 2 lines"}));

}  // namespace

namespace {

// The unit list's message box words a refused unit in the user's language; in English exactly
// as the USB layer does on stderr.
TEST(UsbProblemMessagesTest, EnglishReadsAsOnStderrOtherLanguagesAreTranslated) {
    // Each pass begins in English again: the German translations of the pass before went out of
    // scope at its end, and the first comparison depends on that.
    for (const UsbStatus status : {kUsbAccessDenied, kUsbBusy, kUsbTimeout, kUsbIoError}) {
        SCOPED_TRACE(status);
        // Small numbers make the padding visible: 0x00ab must read as 00ab, bus 1 as 001 and
        // device 14 as 014.
        const UsbRefusedDevice device{0x1209, 0x00ab, 1, 14, status};
        EXPECT_EQ(RefusedUnitMessage(device).toStdString(), RefusedUnitText(device));
        const ProgramTranslations german{QLocale(QStringLiteral("de_DE"))};
        const QString shown = RefusedUnitMessage(device);
        EXPECT_TRUE(shown.startsWith("Anlage 1209:00ab an Bus 001, Gerät 014"))
            << shown.toStdString();
        // A percent sign left in the text would be a placeholder such as %1 that the translated
        // sentence never had filled in.
        EXPECT_FALSE(shown.contains("%")) << shown.toStdString();
    }
    EXPECT_EQ(SiteUnreachableMessage("pbx@site", "ssh ended").toStdString(),
              SiteUnreachableText("pbx@site", "ssh ended"));
}

// A unit that could not be opened: the unit layer gives a code, the window its words, on
// stderr (English, the name printable) and in the box (the user's language).
TEST(UsbProblemMessagesTest, AUnitNotOpenedIsWordedFromTheUnitLayersCode) {
    // The reason is the English wording expected for the code. It also serves the German check,
    // where it must no longer appear.
    const struct {
        OpenResult result;
        std::string reason;
    } cases[] = {{OpenResult::NoThreadLeft, "insufficient resources"},
                 {OpenResult::Failed, "operation failed"},
                 {OpenResult::NotRegistered, "not found"}};
    // In the stderr line the Latin-1 byte E9 becomes the UTF-8 pair C3 A9, and the control byte 01
    // becomes a question mark.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reason);
        // Latin-1, with a control character.
        EXPECT_EQ(UnitNotOpenedLine("PBX\xE9 \x01", c.result),
                  "Unit \"PBX\xC3\xA9 ?\" cannot be opened: " + c.reason + ".");
        EXPECT_EQ(UnitNotOpenedMessage("Alpha", c.result).toStdString(),
                  "Unit \"Alpha\" cannot be opened: " + c.reason + ".");
        const ProgramTranslations german{QLocale(QStringLiteral("de_DE"))};
        const QString shown = UnitNotOpenedMessage("Alpha", c.result);
        EXPECT_TRUE(shown.startsWith("Anlage \"Alpha\"")) << shown.toStdString();
        // Looking for the English reason catches a message whose frame is German while the reason
        // inside it stayed untranslated.
        EXPECT_FALSE(shown.contains(QString::fromStdString(c.reason)) || shown.contains("%"))
            << shown.toStdString();
    }
}

}  // namespace

namespace {

// Every button's and one-line label's text fits in it, laid out as the window shows; a button
// keeps about a character's room on either side of its text, or it reads as cut off.
void ExpectNoClippedText(QWidget& window) {
    // Showing the window posts layout requests; sending them at once gives the widgets their final
    // widths before anything is measured.
    window.show();
    QCoreApplication::sendPostedEvents();
    for (const QPushButton* button : window.findChildren<QPushButton*>()) {
        // A hidden button takes no part in the layout, so its width says nothing about clipping.
        if (!button->isVisible()) continue;
        const QString text = QString(button->text()).remove(QLatin1Char('&'));
        // One average character for each side. With an average of 8 pixels, a text 60 pixels wide
        // needs a button of at least 76.
        const int room = 2 * button->fontMetrics().averageCharWidth();
        EXPECT_LE(button->fontMetrics().horizontalAdvance(text) + room, button->width())
            << '"' << text.toStdString() << "\" in " << window.windowTitle().toStdString();
    }
    for (const QLabel* label : window.findChildren<QLabel*>()) {
        // A wrapping label may break its text over several lines, so the width of the whole text
        // would not show whether it is cut.
        if (!label->isVisible() || label->wordWrap() || label->text().isEmpty()) continue;
        // A buddy's mnemonic marks a letter; the & itself does not show.
        const QString text = QString(label->text()).remove(QLatin1Char('&'));
        // The contents rectangle leaves out the frame and margins, which cannot hold text.
        EXPECT_LE(label->fontMetrics().horizontalAdvance(text), label->contentsRect().width())
            << '"' << label->text().toStdString() << "\" in " << window.windowTitle().toStdString();
    }
}

// The parameter is a locale name; both tests of this fixture run once for each name in the list at
// the end.
class UnclippedWindowsTest : public KestruneFixture,
                             public ::testing::WithParamInterface<const char*> {};

TEST_P(UnclippedWindowsTest, NoButtonOrLabelCutsItsText) {
    const ProgramTranslations translations{QLocale(QString::fromLatin1(GetParam()))};
    auto unit = PlugInUnit("Demo PBX 1");
    StartProgram(1);
    ExpectNoClippedText(*m_dialog);
    DeviceTerminal* terminal = ConnectTo("Demo PBX 1");
    ASSERT_NE(terminal, nullptr);
    ExpectNoClippedText(*terminal);
    // The longest label the capture button takes.
    CaptureButton(terminal)->setText(DeviceTerminal::tr("Start capture"));
    // The new label posts another layout request, which the helper sends before it measures, so
    // the button is judged at the size it takes for this text.
    ExpectNoClippedText(*terminal);
    // Setting the labels by hand covers both states of the button without running a capture.
    CaptureButton(terminal)->setText(DeviceTerminal::tr("Stop capture"));
    ExpectNoClippedText(*terminal);

    // The remaining windows are built directly and never run as modal boxes, so the test keeps
    // control and can measure them one after the other.
    CAboutDlg about;
    about.Create(IDD_ABOUTBOX, nullptr);
    ExpectNoClippedText(about);
    SimulatorWindow simulator(2);
    ExpectNoClippedText(simulator);
    SendLinesDialog question(nullptr, "Demo PBX 1", {"a", "b", "c"}, PacingRule{});
    ExpectNoClippedText(question);
}

// In every language the find bar fits the terminal as it is: opening it leaves the window's
// width alone, and its close button is not stacked on the terminal's "Close".
TEST_P(UnclippedWindowsTest, TheFindBarFitsTheTerminalAndKeepsItsCloseApart) {
    const ProgramTranslations translations{QLocale(QString::fromLatin1(GetParam()))};
    auto unit = PlugInUnit("Demo PBX 1");
    StartProgram(1);
    DeviceTerminal* terminal = ConnectTo("Demo PBX 1");
    ASSERT_NE(terminal, nullptr);
    // Pending layout work is finished before the width is noted, so that a later difference comes
    // from the find bar.
    QCoreApplication::sendPostedEvents();
    const int width = terminal->width();
    Output(terminal)->FindAction()->trigger();
    auto* term = terminal->findChild<QLineEdit*>(QStringLiteral("findTerm"));
    ASSERT_NE(term, nullptr);
    ASSERT_TRUE(HandleEventsUntil([&] { return term->isVisible(); }));
    term->setText(QStringLiteral("e"));  // "n of m" shows
    QCoreApplication::sendPostedEvents();
    // A bar that needed more room than the terminal has would raise the layout's minimum width and
    // push the window wider.
    EXPECT_EQ(terminal->width(), width);
    ExpectNoClippedText(*terminal);

    auto* barClose = terminal->findChild<QWidget*>(QStringLiteral("findClose"));
    ASSERT_NE(barClose, nullptr);
    // The expected name goes through tr as well, so the comparison holds in each of the languages.
    EXPECT_EQ(barClose->accessibleName(), FindBar::tr("Close the find bar"));
    // Both buttons are mapped into the terminal's coordinates, since positions relative to
    // different parents could not be compared.
    const QRect bar(barClose->mapTo(terminal, QPoint()), barClose->size());
    const QRect own(CloseButton(terminal)->mapTo(terminal, QPoint()),
                    CloseButton(terminal)->size());
    // QRect::right() is left plus width minus 1, so a button at 100 with width 20 ends at 119 and
    // a neighbour starting at 120 passes. The two may not share a single column, whichever stands
    // on the left.
    EXPECT_TRUE(bar.right() < own.left() || bar.left() > own.right())
        << "the bar's close at x " << bar.left() << ".." << bar.right() << ", the terminal's at "
        << own.left() << ".." << own.right();
}

INSTANTIATE_TEST_SUITE_P(Languages, UnclippedWindowsTest,
                         ::testing::Values("en_US", "fr_FR", "de_DE"));

}  // namespace
