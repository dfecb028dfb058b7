// What a screen reader finds in each window: every control named, with the role it acts as, the
// terminal's output readable as text, and its new text reported at most once per interval.
#include <QAccessible>
#include <QAccessibleInterface>
#include <QComboBox>
#include <QLabel>
#include <QPointer>
#include <QTest>
#include <map>
#include <string>
#include <vector>

#include "KestruneFixture.h"
#include "ui/AccessibleUpdates.h"
#include "ui/CAboutDlg.h"
#include "ui/SendLinesDialog.h"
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
    EXPECT_EQ(RoleOf(named, "Virtual telephone systems:"), QAccessible::List);
    EXPECT_EQ(LabelOf(simulator.findChild<QComboBox*>()), "Stream:");
    for (const char* button : {"Plug in", "Pull out", "Add unit", "Add unit with same name"}) {
        SCOPED_TRACE(button);
        EXPECT_EQ(RoleOf(named, button), QAccessible::Button);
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
}

// The reports that reach the platform's bridge.
struct Report {
    const QObject* object;
    QAccessible::Event type;
    int position;
    QString text;
};
std::vector<Report>* g_reports = nullptr;

void Record(QAccessibleEvent* event) {
    Report report{event->object(), event->type(), -1, {}};
    if (event->type() == QAccessible::TextInserted) {
        const auto* insert = static_cast<QAccessibleTextInsertEvent*>(event);
        report.position = insert->changePosition();
        report.text = insert->textInserted();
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
    void Append(const std::string& text) {
        const QString expected = field.toPlainText() + QString::fromLatin1(text.data());
        field.AppendPieces({text}, 60000);
        ASSERT_TRUE(HandleEventsUntil([&] { return field.toPlainText() == expected; }));
        HandleQueuedEvents();
    }
    std::vector<Report> Inserts() const {
        std::vector<Report> inserts;
        for (const Report& report : reports) {
            if (report.object == &field && report.type == QAccessible::TextInserted) {
                inserts.push_back(report);
            }
        }
        return inserts;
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

    Append("two ");
    field.AppendNotice("[Kestrune] note");
    Append("three");
    EXPECT_EQ(Inserts().size(), 1u) << "text within the interval was reported at once";

    field.SetAnnounceInterval(0);  // the interval is over
    ASSERT_EQ(Inserts().size(), 2u);
    EXPECT_EQ(Inserts()[1].text, "two \n[Kestrune] note\nthree");
    EXPECT_EQ(Inserts()[1].position, 4);
}

TEST_F(AnnounceTest, AFloodIsReportedByItsLastPartAtItsPlace) {
    field.SetAnnounceInterval(3600 * 1000);
    Append("start\n");
    std::string flood;
    for (int i = 0; i < 300; ++i) {
        flood += "line " + std::to_string(i) + "\n";
    }
    Append(flood);
    ASSERT_EQ(Inserts().size(), 1u);
    field.SetAnnounceInterval(0);
    ASSERT_EQ(Inserts().size(), 2u);
    const Report summary = Inserts()[1];
    EXPECT_EQ(summary.text.size(), 1000);
    EXPECT_TRUE(summary.text.endsWith("line 299\n")) << summary.text.right(40).toStdString();
    // Where it says it is, the field holds exactly that text.
    EXPECT_EQ(field.toPlainText().mid(summary.position, summary.text.size()), summary.text);
}

// The toolkit reports each change of the field's text itself (while assistive technology
// listens); those reports stop at the filter, every other one goes on.
TEST_F(AnnounceTest, TheToolkitsOwnInsertReportsOfTheFieldStopOthersGoOn) {
    const QAccessible::UpdateHandler filter = QAccessible::installUpdateHandler(nullptr);
    QAccessible::installUpdateHandler(filter);
    ASSERT_NE(filter, nullptr);
    QLineEdit other;
    QAccessibleTextInsertEvent fieldInsert(&field, 0, "x");
    QAccessibleTextInsertEvent otherInsert(&other, 0, "y");
    QAccessibleEvent fieldFocus(&field, QAccessible::Focus);
    filter(&fieldInsert);
    filter(&otherInsert);
    filter(&fieldFocus);
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_EQ(reports[0].object, &other);
    EXPECT_EQ(reports[0].text, "y");
    EXPECT_EQ(reports[1].object, &field);
    EXPECT_EQ(reports[1].type, QAccessible::Focus);
}

}  // namespace
