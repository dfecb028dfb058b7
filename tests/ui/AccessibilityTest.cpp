// What a screen reader finds in each window: every control named, with the role it acts as, the
// terminal's output readable as text, and its new text reported at most once per interval.
#include <QAccessible>
#include <QAccessibleInterface>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QTest>
#include <map>
#include <string>
#include <vector>

#include "KestruneFixture.h"
#include "sites/SiteUnitNews.h"
#include "ui/AccessibleUpdates.h"
#include "ui/CAboutDlg.h"
#include "ui/SendLinesDialog.h"
#include "ui/WhoIsOnBar.h"
#include "ui/demo/SimulatorWindow.h"

namespace {

struct Found {
    QAccessible::Role role;
    QString name;
    QString description;
    QString objectName;
};

// Every control a user can reach or read, under `window`, in the order of the tree.
void Walk(QAccessibleInterface* node, std::vector<Found>& found) {
    for (int i = 0; i < node->childCount(); ++i) {
        QAccessibleInterface* child = node->child(i);
        if (child == nullptr || child->state().invisible) {
            continue;
        }
        found.push_back({child->role(), child->text(QAccessible::Name),
                         child->text(QAccessible::Description),
                         child->object() != nullptr ? child->object()->objectName() : QString()});
        Walk(child, found);
    }
}

std::vector<Found> Controls(QWidget* window) {
    std::vector<Found> found;
    QAccessibleInterface* root = QAccessible::queryAccessibleInterface(window);
    EXPECT_NE(root, nullptr);
    if (root != nullptr) {
        Walk(root, found);
    }
    return found;
}

bool IsControl(QAccessible::Role role) {
    switch (role) {
        case QAccessible::Button:
        case QAccessible::List:
        case QAccessible::EditableText:
        case QAccessible::ComboBox:
        case QAccessible::SpinBox:
        case QAccessible::ProgressBar:
        case QAccessible::Graphic:
        case QAccessible::CheckBox:
            return true;
        default:
            return false;
    }
}

// Each control is named; returns how many of each role there are, by name.
std::map<QString, QAccessible::Role> NamedControls(QWidget* window) {
    std::map<QString, QAccessible::Role> named;
    for (const Found& control : Controls(window)) {
        if (!IsControl(control.role)) {
            continue;
        }
        EXPECT_FALSE(control.name.trimmed().isEmpty())
            << "a control of role " << control.role << " ('" << control.objectName.toStdString()
            << "') has no name in " << window->windowTitle().toStdString();
        named[control.name] = control.role;
    }
    return named;
}

// The role of the control of that name; a role no control has when there is none.
QAccessible::Role RoleOf(const std::map<QString, QAccessible::Role>& named, const char* name) {
    const auto found = named.find(QString::fromUtf8(name));
    if (found == named.end()) {
        QStringList names;
        for (const auto& [known, role] : named) names << known + ":" + QString::number(role);
        ADD_FAILURE() << "no control named '" << name << "'; there are "
                      << names.join(", ").toStdString();
        return QAccessible::NoRole;
    }
    return found->second;
}

// What labels the control for a screen reader (on Linux a combo box is named by its value and
// labelled by a relation to its label).
QString LabelOf(QWidget* control) {
    QAccessibleInterface* node = QAccessible::queryAccessibleInterface(control);
    for (const auto& [other, relation] : node->relations(QAccessible::Label)) {
        return other->text(QAccessible::Name);
    }
    return {};
}

using AccessibilityTest = KestruneFixture;

TEST_F(AccessibilityTest, TheUnitListAndTheTerminalNameEachControlWithItsRole) {
    auto unit = PlugInUnit("Alpha");
    StartProgram(1);
    const auto list = NamedControls(m_dialog.get());
    EXPECT_EQ(RoleOf(list, "Units"), QAccessible::List);
    EXPECT_EQ(RoleOf(list, "Connect to unit"), QAccessible::Button);
    EXPECT_EQ(RoleOf(list, "Exit"), QAccessible::Button);
    EXPECT_FALSE(QAccessible::queryAccessibleInterface(ConnectButton())
                     ->text(QAccessible::Description)
                     .isEmpty());
    // The units themselves are read from the list, one item each.
    QAccessibleInterface* units = QAccessible::queryAccessibleInterface(UnitList());
    ASSERT_EQ(units->childCount(), 1);
    EXPECT_EQ(units->child(0)->text(QAccessible::Name), "Alpha");

    QPointer<DeviceTerminal> terminal = ConnectTo("Alpha");
    ASSERT_TRUE(terminal);
    const auto controls = NamedControls(terminal);
    EXPECT_EQ(RoleOf(controls, "Line to send"), QAccessible::EditableText);
    EXPECT_EQ(RoleOf(controls, "Unit output"), QAccessible::EditableText);
    for (const char* button : {"Send", "Send file...", "Capture", "Close"}) {
        SCOPED_TRACE(button);
        EXPECT_EQ(RoleOf(controls, button), QAccessible::Button);
    }
    QAccessibleInterface* output = QAccessible::queryAccessibleInterface(Output(terminal));
    EXPECT_TRUE(output->state().readOnly);
    EXPECT_FALSE(output->text(QAccessible::Description).isEmpty());
    // The find bar, once asked for, and the status line.
    Output(terminal)->FindAction()->trigger();
    ASSERT_TRUE(HandleEventsUntil([&] {
        auto* term = terminal->findChild<QLineEdit*>("findTerm");
        return term != nullptr && term->isVisible();
    }));
    const auto withFind = NamedControls(terminal);
    EXPECT_EQ(RoleOf(withFind, "Match case"), QAccessible::CheckBox);
    for (const char* button : {"Previous", "Next", "Close"}) {
        SCOPED_TRACE(button);
        EXPECT_EQ(RoleOf(withFind, button), QAccessible::Button);
    }
    EXPECT_EQ(LabelOf(terminal->findChild<QLineEdit*>("findTerm")), "Find:");
    auto* status = terminal->findChild<QLabel*>("statusLine");
    ASSERT_NE(status, nullptr);
    EXPECT_TRUE(QAccessible::queryAccessibleInterface(status)
                    ->text(QAccessible::Name)
                    .startsWith("Connected since"));

    // A button's name follows its label.
    QAccessibleInterface* capture = QAccessible::queryAccessibleInterface(CaptureButton(terminal));
    CaptureButton(terminal)->setText("Stop capture");
    EXPECT_EQ(capture->text(QAccessible::Name), "Stop capture");
}

// A shared site unit's bar: its sentence is read as it is shown, and Take over says what it does.
TEST_F(AccessibilityTest, TheWhoIsOnBarIsReadWithItsTakeOverButton) {
    auto unit = PlugInUnit("Office @ site-a");
    StartProgram(1);
    QPointer<DeviceTerminal> terminal = ConnectTo("Office @ site-a");
    ASSERT_TRUE(terminal);
    SiteUnitNews news;
    news.kind = SiteUnitNews::Kind::People;
    news.unit = "Office @ site-a";
    news.part = SiteUnitNews::Part::Watching;
    news.holder = "ops@site-a";
    news.others = {"ops@site-a"};
    news.clients = 2;
    m_dialog->PostSiteUnitNews(news);
    ASSERT_TRUE(HandleEventsUntil([&] { return terminal->WhoIsOn()->isVisible(); }));
    const auto controls = NamedControls(terminal);
    EXPECT_EQ(RoleOf(controls, "Take over"), QAccessible::Button);
    QAccessibleInterface* takeOver =
        QAccessible::queryAccessibleInterface(terminal->WhoIsOn()->TakeOverButton());
    EXPECT_FALSE(takeOver->text(QAccessible::Description).isEmpty());
    auto* sentence = terminal->WhoIsOn()->findChild<QLabel*>("whoIsOnText");
    ASSERT_NE(sentence, nullptr);
    QAccessibleInterface* said = QAccessible::queryAccessibleInterface(sentence);
    EXPECT_EQ(said->text(QAccessible::Name), "Watching: ops@site-a has the input");
    EXPECT_NE(said->text(QAccessible::Description), said->text(QAccessible::Name));
    EXPECT_FALSE(said->text(QAccessible::Description).isEmpty());
    // The input is read-only, and says so.
    EXPECT_TRUE(QAccessible::queryAccessibleInterface(Input(terminal))->state().readOnly);
}

TEST_F(AccessibilityTest, TheOutputIsReadableAsTextWithWhatTheUnitSent) {
    auto unit = PlugInUnit("Alpha");
    StartProgram(1);
    QPointer<DeviceTerminal> terminal = ConnectTo("Alpha");
    ASSERT_TRUE(terminal);
    unit->QueueData("PBX ready\r\nPBX> ");
    ASSERT_TRUE(HandleEventsUntil([&] {
        return Output(terminal)->toPlainText().contains("PBX> ");  // in the picture too
    }));
    QAccessibleTextInterface* text =
        QAccessible::queryAccessibleInterface(Output(terminal))->textInterface();
    ASSERT_NE(text, nullptr);
    const QString read = text->text(0, text->characterCount());
    EXPECT_TRUE(read.contains("PBX ready")) << read.toStdString();
    EXPECT_TRUE(read.contains("PBX> ")) << read.toStdString();
}

TEST_F(AccessibilityTest, TheSimulatorTheAboutBoxAndTheSendQuestionNameEachControl) {
    SimulatorWindow simulator(2);
    simulator.show();
    const auto named = NamedControls(&simulator);
    EXPECT_EQ(RoleOf(named, "Virtual telephone systems"), QAccessible::List);
    EXPECT_EQ(QAccessible::queryAccessibleInterface(&simulator)->role(), QAccessible::Window);
    EXPECT_EQ(LabelOf(simulator.findChild<QComboBox*>()), "Stream:");
    for (const char* button : {"Plug in", "Pull out", "Add unit", "Add unit with same name"}) {
        SCOPED_TRACE(button);
        EXPECT_EQ(RoleOf(named, button), QAccessible::Button);
    }
    for (const Found& control : Controls(&simulator)) {
        if (control.role == QAccessible::Button || control.role == QAccessible::ComboBox) {
            EXPECT_FALSE(control.description.isEmpty()) << control.name.toStdString();
        }
        EXPECT_FALSE(control.name.contains("  ")) << control.name.toStdString();
    }

    CAboutDlg about;
    ASSERT_TRUE(about.Create(IDD_ABOUTBOX, nullptr));
    about.show();
    const auto aboutNamed = NamedControls(&about);
    EXPECT_EQ(RoleOf(aboutNamed, "OK"), QAccessible::Button);
    EXPECT_EQ(RoleOf(aboutNamed, "Kestrune"), QAccessible::Graphic);

    SendLinesDialog question(nullptr, "Alpha", {"a", "b"}, PacingRule{});
    question.show();
    const auto questionNamed = NamedControls(&question);
    EXPECT_EQ(RoleOf(questionNamed, "First lines"), QAccessible::EditableText);
    EXPECT_EQ(LabelOf(question.findChild<QComboBox*>("wait")), "After each line wait for:");
    EXPECT_EQ(LabelOf(question.findChild<QWidget*>("timeout")), "Give up waiting after:");
    EXPECT_EQ(RoleOf(questionNamed, "Send 2 lines"), QAccessible::Button);
    for (const Found& control : Controls(&question)) {
        if (control.role == QAccessible::Button) {
            EXPECT_FALSE(control.description.isEmpty()) << control.name.toStdString();
        }
    }
}

// The reports that reach the platform's bridge.
struct Report {
    const QObject* object;
    QAccessible::Event type;
    int position;
    QString text;  // inserted, or spoken; removed: as many spaces as characters
};
std::vector<Report>* g_reports = nullptr;

void Record(QAccessibleEvent* event) {
    Report report{event->object(), event->type(), -1, {}};
    if (event->type() == QAccessible::TextInserted) {
        const auto* insert = static_cast<QAccessibleTextInsertEvent*>(event);
        report.position = insert->changePosition();
        report.text = insert->textInserted();
    } else if (event->type() == QAccessible::TextRemoved) {
        const auto* remove = static_cast<QAccessibleTextRemoveEvent*>(event);
        report.position = remove->changePosition();
        report.text = remove->textRemoved();
    } else if (event->type() == QAccessible::ObjectShow) {
        if (const auto* shown = qobject_cast<const QWidget*>(event->object())) {
            report.text = shown->accessibleName();
        }
    }
    g_reports->push_back(report);
}

class AnnounceTest : public ::testing::Test {
protected:
    void SetUp() override {
        g_reports = &reports;
        PassAccessibleUpdatesTo(&Record);
        field.show();
    }
    void TearDown() override {
        PassAccessibleUpdatesTo(nullptr);
        g_reports = nullptr;
    }
    // Appends and waits until the picture shows it.
    void Append(const std::string& text, int emptiedAbove = 60000) {
        field.AppendPieces({text}, emptiedAbove);
        field.CatchUp();
        HandleQueuedEvents();
    }
    std::vector<Report> Of(const QObject* object, QAccessible::Event type) const {
        std::vector<Report> found;
        for (const Report& report : reports) {
            if (report.object == object && report.type == type) {
                found.push_back(report);
            }
        }
        return found;
    }
    std::vector<Report> Inserts() const { return Of(&field, QAccessible::TextInserted); }
    // What was spoken, in order.
    QStringList Spoken() const {
        QStringList spoken;
        for (const Report& report : reports) {
            if (report.type == QAccessible::ObjectShow && field.IsAnnouncer(report.object)) {
                spoken << report.text;
            }
        }
        return spoken;
    }
    // The field's text as a listener that applies every report has it.
    QString Mirror() const {
        QString mirror;
        for (const Report& report : reports) {
            if (report.object != &field || report.position < 0) {
                continue;
            }
            EXPECT_LE(report.position, mirror.size()) << "a report beyond the text";
            if (report.type == QAccessible::TextInserted) {
                mirror.insert(report.position, report.text);
            } else {
                EXPECT_LE(report.position + report.text.size(), mirror.size());
                mirror.remove(report.position, report.text.size());
            }
        }
        return mirror;
    }

    OutputField field;
    std::vector<Report> reports;
};

TEST_F(AnnounceTest, TextArrivingWithinTheIntervalIsReportedOnceWhenItEnds) {
    field.SetAnnounceInterval(3600 * 1000);
    Append("one ");
    ASSERT_EQ(Inserts().size(), 1u) << "the first text after a quiet spell is reported at once";
    EXPECT_EQ(Inserts()[0].text, "one ");
    EXPECT_EQ(Inserts()[0].position, 0);
    EXPECT_EQ(Spoken(), QStringList({"one"}));

    Append("two ");
    field.AppendNotice("[Kestrune] note");
    Append("three");
    EXPECT_EQ(Inserts().size(), 1u) << "text within the interval was reported at once";
    EXPECT_EQ(Spoken().size(), 1);

    field.SetAnnounceInterval(0);  // the interval is over
    ASSERT_EQ(Inserts().size(), 2u);
    EXPECT_EQ(Inserts()[1].text, "two \n[Kestrune] note\nthree");
    EXPECT_EQ(Inserts()[1].position, 4);
    ASSERT_EQ(Spoken().size(), 2);
    EXPECT_EQ(Spoken()[1], "two \n[Kestrune] note\nthree") << "a reply that has ended, whole";
}

// Under a stream, the field emptied again and again: each report is one removal at most and one
// insertion, so that a listener's copy stays the field's text, and speech gets the last lines.
TEST_F(AnnounceTest, AStreamThatEmptiesTheFieldKeepsAListenersCopyExact) {
    field.LimitText(3000);
    field.SetAnnounceInterval(3600 * 1000);
    Append("start\n", 2000);
    int line = 0;
    for (int batch = 0; batch < 20; ++batch) {
        std::string lines;
        for (int i = 0; i < 30; ++i, ++line) {
            lines += "line " + std::to_string(line) + "\n";
        }
        Append(lines, 2000);
    }
    const std::size_t before = reports.size();
    field.SetAnnounceInterval(0);
    const std::vector<Report> last(reports.begin() + static_cast<std::ptrdiff_t>(before),
                                   reports.end());
    int removals = 0;
    int insertions = 0;
    for (const Report& report : last) {
        removals += report.type == QAccessible::TextRemoved ? 1 : 0;
        insertions += report.type == QAccessible::TextInserted ? 1 : 0;
    }
    EXPECT_EQ(removals, 1) << "emptied many times, reported once";
    EXPECT_EQ(insertions, 1);
    EXPECT_EQ(Mirror(), field.toPlainText());
    ASSERT_FALSE(Spoken().isEmpty());
    EXPECT_EQ(Spoken().back(), "line 597\nline 598\nline 599");

    field.SetWindowText(QString());  // Clear output
    field.CatchUp();
    HandleQueuedEvents();
    EXPECT_EQ(Mirror(), QString());
}

TEST_F(AnnounceTest, TheSwitchSilencesNewTextAndSaysSo) {
    field.SetAnnounceInterval(0);
    field.AnnounceAction()->trigger();
    EXPECT_FALSE(field.AnnouncesNewText());
    EXPECT_EQ(Spoken(), QStringList({"New text is not announced"}));
    Append("quiet\n");
    EXPECT_EQ(Spoken().size(), 1) << "silenced";
    EXPECT_EQ(Mirror(), field.toPlainText()) << "the text is still reported";
    field.Announce("find: 1 of 2");
    EXPECT_EQ(Spoken().size(), 2) << "the program's own announcements still go";
    field.AnnounceAction()->trigger();
    Append("heard\n");
    EXPECT_EQ(Spoken().mid(2), QStringList({"New text is announced", "heard"}));
}

// The toolkit reports each change of the field's text itself (while assistive technology
// listens), and each caret move; those stop at the filter, every other report goes on.
TEST_F(AnnounceTest, TheToolkitsOwnTextReportsOfTheFieldStopOthersGoOn) {
    const QAccessible::UpdateHandler filter = QAccessible::installUpdateHandler(nullptr);
    QAccessible::installUpdateHandler(filter);
    ASSERT_NE(filter, nullptr);
    QLineEdit other;
    QAccessibleTextInsertEvent fieldInsert(&field, 0, "x");
    QAccessibleTextRemoveEvent fieldRemove(&field, 0, "x");
    QAccessibleTextCursorEvent fieldCaret(&field, 3);
    QAccessibleTextInsertEvent otherInsert(&other, 0, "y");
    QAccessibleEvent fieldFocus(&field, QAccessible::Focus);
    for (QAccessibleEvent* event :
         {static_cast<QAccessibleEvent*>(&fieldInsert),
          static_cast<QAccessibleEvent*>(&fieldRemove), static_cast<QAccessibleEvent*>(&fieldCaret),
          static_cast<QAccessibleEvent*>(&otherInsert), &fieldFocus}) {
        filter(event);
    }
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_EQ(reports[0].object, &other);
    EXPECT_EQ(reports[0].text, "y");
    EXPECT_EQ(reports[1].object, &field);
    EXPECT_EQ(reports[1].type, QAccessible::Focus);
}

// The caret reviews the text by keyboard (its reports, only for the user's moves, are checked
// on the accessibility bus, where the toolkit makes them); typing changes nothing and Enter goes
// on to the window.
TEST_F(AnnounceTest, KeysMoveTheCaretAndSelectTypingChangesNothing) {
    Append("first line\nsecond line here\nthird\n");
    field.setFocus();
    ASSERT_TRUE(HandleEventsUntil([&] { return field.hasFocus(); }));
    Append("fourth\n");
    const struct {
        const char* what;
        int key;
        Qt::KeyboardModifiers modifiers;
        int line;  // after the key
        int column;
        int selected;
    } keys[] = {
        {"Ctrl+Home", Qt::Key_Home, Qt::ControlModifier, 0, 0, 0},
        {"Right", Qt::Key_Right, Qt::NoModifier, 0, 1, 0},
        {"Ctrl+Right", Qt::Key_Right, Qt::ControlModifier, 0, 6, 0},
        {"End", Qt::Key_End, Qt::NoModifier, 0, 10, 0},
        {"Down, Home", Qt::Key_Down, Qt::NoModifier, 1, -1, 0},
        {"Home", Qt::Key_Home, Qt::NoModifier, 1, 0, 0},
        {"Shift+Down", Qt::Key_Down, Qt::ShiftModifier, 2, 0, 17},
        {"Ctrl+End", Qt::Key_End, Qt::ControlModifier, 4, 0, 0},
        {"Page Up", Qt::Key_PageUp, Qt::NoModifier, 0, 0, 0},
    };
    for (const auto& key : keys) {
        SCOPED_TRACE(key.what);
        QTest::keyClick(&field, static_cast<Qt::Key>(key.key), key.modifiers);
        const QTextCursor caret = field.textCursor();
        EXPECT_EQ(caret.blockNumber(), key.line);
        if (key.column >= 0) {
            EXPECT_EQ(caret.positionInBlock(), key.column);
        }
        EXPECT_EQ(caret.selectedText().size(), key.selected);
    }
    QTest::keyClicks(&field, "xyz");
    QTest::keyClick(&field, Qt::Key_Backspace);
    EXPECT_EQ(field.toPlainText().toStdString(), "first line\nsecond line here\nthird\nfourth\n");
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(&field, &enter);
    EXPECT_FALSE(enter.isAccepted()) << "Enter presses the window's default button";
}

}  // namespace
