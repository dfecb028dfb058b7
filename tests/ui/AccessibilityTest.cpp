// What a screen reader finds in each window: every control named, with the role it acts as, the
// terminal's output readable as text, and its new text reported at most once per interval.
#include <QAccessible>
#include <QAccessibleInterface>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QScrollBar>
#include <QTest>
#include <map>
#include <string>
#include <vector>

#include "KestruneFixture.h"
#include "sites/SiteUnitNews.h"
#include "ui/AccessibleUpdates.h"
#include "ui/CAboutDlg.h"
#include "ui/OutputField.h"
#include "ui/OutputFieldAccessible.h"
#include "ui/SendLinesDialog.h"
#include "ui/WhoIsOnBar.h"
#include "ui/demo/SimulatorWindow.h"

namespace {

// Checks what assistive technology gets from the program's windows through the toolkit's
// accessibility interfaces. The first tests walk the tree under a window into these records, keep
// the controls and compare names and roles with what the window must offer. The next ones put
// questions to the output field's text interface: pieces around an offset, caret, selection and
// places on the screen. The last ones record the reports the field sends and replay them into a
// copy of its text. Text is appended through helpers that let the field catch up and run queued
// events before anything is asked.
struct Found {
    QAccessible::Role role;
    QString name;
    QString description;
    QString objectName;
};

// Every control a user can reach or read, under `window`, in the order of the tree.
void Walk(QAccessibleInterface* node, std::vector<Found>& found) {
    // Depth first, a parent before its children, which gives the order of the tree.
    for (int i = 0; i < node->childCount(); ++i) {
        QAccessibleInterface* child = node->child(i);
        // An invisible node is left out with all that is below it, so a bar that is still hidden
        // adds nothing to the list.
        if (child == nullptr || child->state().invisible) {
            continue;
        }
        // A node need not have an object behind it, as with the items of a list; its object name
        // then stays empty.
        found.push_back({child->role(), child->text(QAccessible::Name),
                         child->text(QAccessible::Description),
                         child->object() != nullptr ? child->object()->objectName() : QString()});
        Walk(child, found);
    }
}

// The window itself is not in the list, just what is below it. Without an interface the test fails
// here and the caller gets an empty list.
std::vector<Found> Controls(QWidget* window) {
    std::vector<Found> found;
    QAccessibleInterface* root = QAccessible::queryAccessibleInterface(window);
    EXPECT_NE(root, nullptr);
    if (root != nullptr) {
        Walk(root, found);
    }
    return found;
}

// Decides which roles must carry a name. Others, such as plain labels and list items, are walked
// but not held to that rule.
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
    // Keyed by name, so controls that share one share an entry, and the last in tree order sets
    // its role.
    std::map<QString, QAccessible::Role> named;
    for (const Found& control : Controls(window)) {
        if (!IsControl(control.role)) {
            continue;
        }
        // Trimmed first, so a name of blanks counts as no name.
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
        // Reports the names that do exist, then goes on: NoRole is outside the roles IsControl
        // lets into the map, so the caller's comparison fails too, at its own line.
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
    // Returns from the first relation found; a control without a label falls through to the empty
    // string.
    for (const auto& [other, relation] : node->relations(QAccessible::Label)) {
        return other->text(QAccessible::Name);
    }
    return {};
}

using AccessibilityTest = KestruneFixture;

TEST_F(AccessibilityTest, TheUnitListAndTheTerminalNameEachControlWithItsRole) {
    auto unit = PlugInUnit("Alpha");
    StartProgram(1);
    // A snapshot of what is visible now; controls shown later need a new walk.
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

    // A QPointer turns null if the terminal is deleted, so the assertion below catches a window
    // that closed at once.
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
    // The role alone says "editable text"; it is this state that tells a reader that typing is not
    // possible.
    EXPECT_TRUE(output->state().readOnly);
    EXPECT_FALSE(output->text(QAccessible::Description).isEmpty());
    // The find bar, once asked for, and the status line.
    Output(terminal)->FindAction()->trigger();
    // The bar may not exist yet or may still be hidden, so the condition allows for a null child
    // and waits for visibility; the walk below would skip it otherwise.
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
    // The field takes its label from the relation to the "Find:" text, so it is checked by LabelOf
    // and not by its name.
    EXPECT_EQ(LabelOf(terminal->findChild<QLineEdit*>("findTerm")), "Find:");
    auto* status = terminal->findChild<QLabel*>("statusLine");
    ASSERT_NE(status, nullptr);
    EXPECT_TRUE(QAccessible::queryAccessibleInterface(status)
                    ->text(QAccessible::Name)
                    .startsWith("Connected since"));

    // A button's name follows its label.
    QAccessibleInterface* capture = QAccessible::queryAccessibleInterface(CaptureButton(terminal));
    // The interface was fetched before the text changed, so the name has to be worked out when
    // asked for, not kept from the first time.
    CaptureButton(terminal)->setText("Stop capture");
    EXPECT_EQ(capture->text(QAccessible::Name), "Stop capture");
}

// A shared site unit's bar: its sentence is read as it is shown, and Take over says what it does.
TEST_F(AccessibilityTest, TheWhoIsOnBarIsReadWithItsTakeOverButton) {
    auto unit = PlugInUnit("Office @ site-a");
    StartProgram(1);
    QPointer<DeviceTerminal> terminal = ConnectTo("Office @ site-a");
    ASSERT_TRUE(terminal);
    // Another person holds the unit's input here and this client just watches, which is the case
    // where taking over is offered.
    SiteUnitNews news;
    news.kind = SiteUnitNews::Kind::People;
    news.unit = "Office @ site-a";
    news.part = SiteUnitNews::Part::Watching;
    news.holder = "ops@site-a";
    news.others = {"ops@site-a"};
    news.clients = 2;
    m_dialog->PostSiteUnitNews(news);
    // Posted news is handled later by the event loop, so the bar has to be waited for before the
    // walk.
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
    // The description has to add something to the sentence; repeating it would make a reader say
    // the same thing twice.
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
        // The prompt has no line end, so this also waits for text on a line that is still open.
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
    // Asked for directly, since Controls leaves out the window it starts from.
    EXPECT_EQ(QAccessible::queryAccessibleInterface(&simulator)->role(), QAccessible::Window);
    EXPECT_EQ(LabelOf(simulator.findChild<QComboBox*>()), "Stream:");
    for (const char* button : {"Plug in", "Pull out", "Add unit", "Add unit with same name"}) {
        SCOPED_TRACE(button);
        EXPECT_EQ(RoleOf(named, button), QAccessible::Button);
    }
    // Goes over all visible nodes, not just the named controls, so the check for double blanks
    // also covers labels and list items.
    for (const Found& control : Controls(&simulator)) {
        if (control.role == QAccessible::Button || control.role == QAccessible::ComboBox) {
            EXPECT_FALSE(control.description.isEmpty()) << control.name.toStdString();
        }
        EXPECT_FALSE(control.name.contains("  ")) << control.name.toStdString();
    }

    CAboutDlg about;
    // The dialog has to be created from its resource before it can be shown and walked.
    ASSERT_TRUE(about.Create(IDD_ABOUTBOX, nullptr));
    about.show();
    const auto aboutNamed = NamedControls(&about);
    EXPECT_EQ(RoleOf(aboutNamed, "OK"), QAccessible::Button);
    EXPECT_EQ(RoleOf(aboutNamed, "Kestrune"), QAccessible::Graphic);

    // Two lines are handed in, and the button counts them: "Send 2 lines".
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

// The output field as a screen reader reads it: its text a line at a time, by the pieces a
// reader asks for, and its caret and selection.
class OutputTextTest : public ::testing::Test {
protected:
    void SetUp() override {
        field.resize(500, 300);
        field.show();
        // Places on the screen mean something only once the window is really there; a failure here
        // also skips the test's body.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&field));
    }
    // A line of text, an empty one, a notice of the program's, and the open last line.
    void FillWithLinesAndANotice() {
        Append("ab cd.  Ef\n\n");
        field.AppendNotice("[K] note");
        Append("last  word");
        ASSERT_EQ(field.toPlainText(), "ab cd.  Ef\n\n[K] note\nlast  word");
        ASSERT_TRUE(field.IsNoticeLine(2));
    }
    void Append(const std::string& text) {
        field.AppendPieces({text}, 60000);
        // Appended text may still be waiting to go into the field; catching up and then running
        // queued events makes it readable for the next call.
        field.CatchUp();
        HandleQueuedEvents();
    }
    QAccessibleInterface* Node() { return QAccessible::queryAccessibleInterface(&field); }
    QAccessibleTextInterface* Text() { return Node()->textInterface(); }

    OutputField field;
};

// The order matters: ExpectPieces uses the values 0, 1 and 2 as indexes into its names.
enum class Read { Before, At, After };

// One question to the text interface together with the answer expected: the piece's text and its
// range, with `end` one past the last character.
struct Piece {
    Read read;
    QAccessible::TextBoundaryType boundary;
    int offset;
    int start;  // -1, -1 and "": nothing there
    int end;
    const char* text;
};

// Passes the question on to the matching method of the interface, so the same table row can be put
// to the field or to another text.
QString Of(QAccessibleTextInterface* text, const Piece& asked, int* start, int* end) {
    switch (asked.read) {
        case Read::Before:
            return text->textBeforeOffset(asked.offset, asked.boundary, start, end);
        case Read::At:
            return text->textAtOffset(asked.offset, asked.boundary, start, end);
        case Read::After:
            return text->textAfterOffset(asked.offset, asked.boundary, start, end);
    }
    return {};
}

void ExpectPieces(QAccessibleTextInterface* text, const std::vector<Piece>& pieces) {
    const char* reads[] = {"before", "at", "after"};
    for (const Piece& piece : pieces) {
        SCOPED_TRACE(std::string(reads[static_cast<int>(piece.read)]) + " " +
                     std::to_string(piece.offset) + " by " + std::to_string(piece.boundary));
        // No table row expects -7, so an answer that leaves the offsets unset fails instead of
        // passing by chance.
        int start = -7;
        int end = -7;
        const QString found = Of(text, piece, &start, &end);
        EXPECT_EQ(found.toStdString(), piece.text);
        EXPECT_EQ(start, piece.start);
        EXPECT_EQ(end, piece.end);
    }
}

constexpr auto kChar = QAccessible::CharBoundary;
constexpr auto kWord = QAccessible::WordBoundary;
constexpr auto kSentence = QAccessible::SentenceBoundary;
constexpr auto kParagraph = QAccessible::ParagraphBoundary;
constexpr auto kLine = QAccessible::LineBoundary;
constexpr auto kNone = QAccessible::NoBoundary;

// "ab cd.  Ef\n" 0-10, "\n" 11, "[K] note\n" 12-20, "last  word" 21-30; 31 characters.
TEST_F(OutputTextTest, CharactersWordsAndLinesAroundAnOffsetComeFromItsLine) {
    FillWithLinesAndANotice();
    // Offsets lie between 0 and 31; -1 stands for the end, while -2 and 32 find nothing. At 31
    // there is no character, yet the word and the line that end there are still given. A run of
    // blanks is a word piece of its own, as 25-27, unless punctuation stands before it: ".  " is
    // 5-8 and "] " is 14-16. A line end is a piece too, so the word after offset 9 is "\n" at 10,
    // and the next one is the empty line's own at 11.
    ExpectPieces(Text(),
                 {
                     {Read::At, kChar, 0, 0, 1, "a"},
                     {Read::Before, kChar, 0, -1, -1, ""},
                     {Read::After, kChar, 0, 1, 2, "b"},
                     {Read::At, kChar, 10, 10, 11, "\n"},
                     {Read::After, kChar, 10, 11, 12, "\n"},
                     {Read::Before, kChar, 12, 11, 12, "\n"},
                     {Read::At, kChar, 30, 30, 31, "d"},
                     {Read::After, kChar, 30, -1, -1, ""},
                     {Read::At, kChar, 31, -1, -1, ""},
                     {Read::Before, kChar, 31, 30, 31, "d"},
                     {Read::Before, kChar, -1, 30, 31, "d"},  // -1: the end
                     {Read::At, kChar, 32, -1, -1, ""},
                     {Read::At, kChar, -2, -1, -1, ""},

                     {Read::At, kWord, 0, 0, 2, "ab"},
                     {Read::At, kWord, 1, 0, 2, "ab"},
                     {Read::At, kWord, 2, 2, 3, " "},
                     {Read::Before, kWord, 4, 2, 3, " "},
                     {Read::After, kWord, 3, 5, 8, ".  "},
                     {Read::Before, kWord, 0, -1, -1, ""},
                     {Read::At, kWord, 9, 8, 10, "Ef"},
                     {Read::After, kWord, 9, 10, 11, "\n"},
                     {Read::After, kWord, 10, 11, 12, "\n"},  // on to the empty line
                     {Read::At, kWord, 11, 11, 12, "\n"},
                     {Read::Before, kWord, 11, 10, 11, "\n"},
                     {Read::After, kWord, 11, 12, 13, "["},
                     {Read::At, kWord, 13, 13, 14, "K"},
                     {Read::At, kWord, 14, 14, 16, "] "},
                     {Read::At, kWord, 18, 16, 20, "note"},
                     {Read::Before, kWord, 21, 20, 21, "\n"},
                     {Read::After, kWord, 20, 21, 25, "last"},
                     {Read::At, kWord, 26, 25, 27, "  "},
                     {Read::At, kWord, 31, 27, 31, "word"},  // the end: the word it ends
                     {Read::Before, kWord, 31, 27, 31, "word"},
                     {Read::After, kWord, 27, -1, -1, ""},

                     {Read::At, kSentence, 3, 0, 8, "ab cd.  "},
                     {Read::After, kSentence, 3, 8, 11, "Ef\n"},
                     {Read::Before, kSentence, 9, 0, 8, "ab cd.  "},

                     {Read::At, kLine, 0, 0, 11, "ab cd.  Ef\n"},
                     {Read::At, kLine, 10, 0, 11, "ab cd.  Ef\n"},  // its line end is the line's
                     {Read::Before, kLine, 5, -1, -1, ""},
                     {Read::After, kLine, 10, 11, 12, "\n"},
                     {Read::At, kLine, 11, 11, 12, "\n"},
                     {Read::Before, kLine, 11, 0, 11, "ab cd.  Ef\n"},
                     {Read::After, kLine, 11, 12, 21, "[K] note\n"},
                     {Read::Before, kLine, 21, 12, 21, "[K] note\n"},
                     {Read::At, kLine, 31, 21, 31, "last  word"},
                     {Read::After, kLine, 25, -1, -1, ""},
                     {Read::At, kParagraph, 15, 12, 21, "[K] note\n"},
                     {Read::After, kParagraph, 15, 21, 31, "last  word"},

                     {Read::At, kNone, 5, 0, 31, "ab cd.  Ef\n\n[K] note\nlast  word"},
                     {Read::Before, kNone, 5, -1, -1, ""},
                     {Read::After, kNone, 5, -1, -1, ""},
                 });
}

// Text that ends with a line end: the last line is empty, and the caret may stand there.
TEST_F(OutputTextTest, TheEmptyLastLineIsReadAsEmpty) {
    Append("x y\n");
    // Four characters give five caret places: 0 to 3 are on the first line, its line end included,
    // and 4 is the empty line after it.
    ASSERT_EQ(Text()->characterCount(), 4);
    // "Empty" and "nothing there" differ: the line at 4 is found with the range 4, 4, while the
    // character at 4 does not exist and gives -1, -1.
    ExpectPieces(Text(), {
                             {Read::At, kLine, 4, 4, 4, ""},
                             {Read::After, kLine, 0, 4, 4, ""},
                             {Read::Before, kLine, 4, 0, 4, "x y\n"},
                             {Read::At, kWord, 4, 4, 4, ""},
                             {Read::Before, kWord, 4, 3, 4, "\n"},
                             {Read::After, kWord, 3, -1, -1, ""},
                             {Read::At, kChar, 4, -1, -1, ""},
                             {Read::Before, kChar, 4, 3, 4, "\n"},
                             {Read::After, kChar, 3, -1, -1, ""},
                         });
    // With no text at all there is still one empty line at 0, so asking for a line or a word finds
    // an empty piece and asking for a character finds nothing.
    field.SetWindowText(QString());
    field.CatchUp();
    ASSERT_EQ(Text()->characterCount(), 0);
    ExpectPieces(Text(), {
                             {Read::At, kLine, 0, 0, 0, ""},
                             {Read::At, kWord, 0, 0, 0, ""},
                             {Read::At, kChar, 0, -1, -1, ""},
                             {Read::Before, kChar, 0, -1, -1, ""},
                         });
}

// The toolkit's own reading of a whole text, by characters and lines, where it reads the line
// ends as the field does.
class WholeText : public QAccessibleTextInterface {
public:
    // Holds a fixed copy of a text. The methods for the text before, at and after an offset are
    // inherited and work from text() and characterCount(); the other overrides are there because
    // the interface demands them, and give neutral answers.
    explicit WholeText(QString text) : m_text(std::move(text)) {}
    void selection(int, int* startOffset, int* endOffset) const override {
        *startOffset = *endOffset = 0;
    }
    int selectionCount() const override { return 0; }
    void addSelection(int, int) override {}
    void removeSelection(int) override {}
    void setSelection(int, int, int) override {}
    int cursorPosition() const override { return 0; }
    void setCursorPosition(int) override {}
    QString text(int startOffset, int endOffset) const override {
        // mid() takes a length, not an end, hence the difference.
        return m_text.mid(startOffset, endOffset - startOffset);
    }
    int characterCount() const override { return static_cast<int>(m_text.size()); }
    QRect characterRect(int) const override { return {}; }
    int offsetAtPoint(const QPoint&) const override { return -1; }
    void scrollToSubstring(int, int) override {}
    QString attributes(int, int*, int*) const override { return {}; }

private:
    QString m_text;
};

TEST_F(OutputTextTest, CharactersAndLinesAreReadAsTheToolkitReadsAWholeText) {
    FillWithLinesAndANotice();
    // Ends the open line, adds an empty one and "more", and leaves an empty last line, so that the
    // comparison meets empty lines in the middle and at the end.
    Append("\n\nmore\n");
    // Copied after the last append; text added later would not be in it.
    WholeText whole(field.toPlainText());
    QAccessibleTextInterface* text = Text();
    ASSERT_EQ(text->characterCount(), whole.characterCount());
    // Words and sentences are left out, since the field cuts its pieces line by line and the
    // toolkit's reading of them over a whole text may differ; the table above covers them.
    for (auto boundary : {kChar, kLine, kParagraph}) {
        // Runs up to and including the count, so the caret's place after the last character is
        // compared too.
        for (int offset = 0; offset <= whole.characterCount(); ++offset) {
            for (Read read : {Read::Before, Read::At, Read::After}) {
                SCOPED_TRACE(std::to_string(static_cast<int>(read)) + " " + std::to_string(offset) +
                             " by " + std::to_string(boundary));
                // Just the question counts here; the expected range and text of the piece are not
                // looked at, as the answer comes from the other text.
                const Piece asked{read, boundary, offset, 0, 0, ""};
                int start = 0;
                int end = 0;
                int wholeStart = 0;
                int wholeEnd = 0;
                EXPECT_EQ(Of(text, asked, &start, &end), Of(&whole, asked, &wholeStart, &wholeEnd));
                EXPECT_EQ(start, wholeStart);
                EXPECT_EQ(end, wholeEnd);
            }
        }
    }
}

TEST_F(OutputTextTest, TheCaretAndTheSelectionGoBothWays) {
    FillWithLinesAndANotice();
    QAccessibleInterface* node = Node();
    // Makes sure that the program's own interface answers, and not the one the toolkit would
    // supply for the widget.
    ASSERT_NE(dynamic_cast<OutputFieldAccessible*>(node), nullptr);
    InstallOutputFieldAccessibility();  // again: changes nothing
    // The same pointer shows that the second installation did not replace the interface already in
    // use.
    EXPECT_EQ(QAccessible::queryAccessibleInterface(&field), node);
    EXPECT_EQ(node->role(), QAccessible::EditableText);
    EXPECT_TRUE(node->state().readOnly);
    EXPECT_TRUE(node->state().multiLine);
    EXPECT_TRUE(node->state().focusable);
    EXPECT_FALSE(node->state().editable);
    EXPECT_EQ(node->editableTextInterface(), nullptr) << "typing changes nothing";
    EXPECT_TRUE(node->text(QAccessible::Value).isEmpty()) << "read as text, not built as a value";
    // Takes the focus away first, so the state is seen both off and on, whatever showing the field
    // had done.
    field.clearFocus();
    ASSERT_TRUE(HandleEventsUntil([&] { return !field.hasFocus(); }));
    EXPECT_FALSE(node->state().focused);
    field.setFocus();
    ASSERT_TRUE(HandleEventsUntil([&] { return field.hasFocus(); }));
    EXPECT_TRUE(node->state().focused);

    QAccessibleTextInterface* text = Text();
    EXPECT_EQ(text->characterCount(), field.CharacterCount());
    EXPECT_EQ(text->text(0, text->characterCount()), field.toPlainText());
    EXPECT_EQ(text->text(0, -1), field.toPlainText());
    // The end is exclusive: 3 and 4 are "c" and "d". As an end, -1 means the end of the text; a
    // start behind the end gives nothing, and 99 is cut to 31, which leaves "rd" from 29.
    EXPECT_EQ(text->text(3, 5), "cd");
    EXPECT_EQ(text->text(16, 27), "note\nlast  ");
    EXPECT_EQ(text->text(5, 3), "");
    EXPECT_EQ(text->text(29, 99), "rd");

    // Sets the caret through the interface and reads it from the field; the empty selection at 22
    // below goes the other way.
    text->setCursorPosition(13);
    EXPECT_EQ(text->cursorPosition(), 13);
    EXPECT_EQ(field.CaretPosition(), 13);
    EXPECT_EQ(text->selectionCount(), 0);
    field.Select(22, 22);
    EXPECT_EQ(text->cursorPosition(), 22);
    text->setCursorPosition(99);
    // A position beyond the text is cut to its end, 31, and not refused.
    EXPECT_EQ(text->cursorPosition(), 31);

    int start = -1;
    int end = -1;
    // A backward selection: the range is reported in text order, 12 to 21, while the caret stays
    // at the end the user moved, 12.
    text->setSelection(0, 21, 12);  // from the anchor to the caret
    EXPECT_EQ(text->selectionCount(), 1);
    text->selection(0, &start, &end);
    EXPECT_EQ(start, 12);
    EXPECT_EQ(end, 21);
    EXPECT_EQ(field.SelectedText(), "[K] note\n");
    EXPECT_EQ(text->cursorPosition(), 12);
    text->addSelection(3, 5);  // the field has one selection: it takes its place
    EXPECT_EQ(text->selectionCount(), 1);
    text->selection(0, &start, &end);
    EXPECT_EQ(start, 3);
    EXPECT_EQ(end, 5);
    EXPECT_EQ(text->cursorPosition(), 5);
    // There is no second selection, so the range for index 1 is 0, 0 and not the offsets left in
    // the variables by the call before.
    text->selection(1, &start, &end);
    EXPECT_EQ(start, 0);
    EXPECT_EQ(end, 0);
    text->removeSelection(0);
    EXPECT_EQ(text->selectionCount(), 0);
    // Dropping the selection leaves the caret where it stood.
    EXPECT_EQ(text->cursorPosition(), 5);
    field.Select(0, 31);
    text->selection(0, &start, &end);
    EXPECT_EQ(end, 31);

    // The text has no attributes to tell, and one answer covers the whole range, so a reader need
    // not ask again for each character.
    EXPECT_EQ(text->attributes(4, &start, &end), "");
    EXPECT_EQ(start, 0);
    EXPECT_EQ(end, 31);
}

// Where the characters are on the screen, and which one is under a point; what is out of sight
// is scrolled to on request.
TEST_F(OutputTextTest, CharactersArePlacedOnTheScreenAndScrolledTo) {
    FillWithLinesAndANotice();
    QAccessibleTextInterface* text = Text();
    // The interface works in screen coordinates, so the field's area is mapped to the screen
    // before it is compared.
    const QRect onScreen = QRect(field.mapToGlobal(QPoint(0, 0)), field.size());
    for (int offset : {0, 13, 27}) {
        SCOPED_TRACE(offset);
        const QRect place = text->characterRect(offset);
        ASSERT_FALSE(place.isEmpty());
        EXPECT_TRUE(onScreen.contains(place)) << "in the field, on the screen";
        // A quarter of the width left of the centre lies in the character's left half, so a search
        // that picks the nearest gap between characters still gives this offset and not the next
        // one.
        EXPECT_EQ(text->offsetAtPoint(place.center() - QPoint(place.width() / 4, 0)), offset);
    }
    // Offset 0 is on the first line and 13 on the third, so the second place has to be lower.
    EXPECT_LT(text->characterRect(0).y(), text->characterRect(13).y());
    // A point outside the field has no character under it.
    EXPECT_EQ(text->offsetAtPoint(onScreen.bottomRight() + QPoint(50, 50)), -1);

    std::string lines;
    for (int i = 0; i < 300; ++i) {
        lines += "\nline " + std::to_string(i);
    }
    Append(lines);
    // Appending may have scrolled the field to its end; without this the line looked up below
    // might already be in sight.
    field.Select(0, 0);  // to the top
    const int far = static_cast<int>(field.LinePosition(field.LineCount() - 40));
    EXPECT_TRUE(text->characterRect(far).isEmpty()) << "out of sight";
    text->scrollToSubstring(far, far + 4);
    EXPECT_FALSE(text->characterRect(far).isEmpty());
    // Both ends of the requested range have to be in sight, not just its start.
    EXPECT_FALSE(text->characterRect(far + 4).isEmpty());
}

// The reports that reach the platform's bridge.
struct Report {
    const QObject* object;
    QAccessible::Event type;
    // Stays -1 for reports that are not about inserted or removed text; Mirror leaves those out.
    int position;
    QString text;  // inserted, or spoken; removed: as many spaces as characters
};
// The handler is a plain function without a context argument, so it finds the running test's list
// through this pointer.
std::vector<Report>* g_reports = nullptr;

// Copies what the tests compare out of the event, as the list outlives it. The type decides which
// class the event is cast to, so the cast has to stay under its own check.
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
        // Speech arrives as the "show" report of a widget whose accessible name is the text to
        // say, so the name is kept as the report's text.
        if (const auto* shown = qobject_cast<const QWidget*>(event->object())) {
            report.text = shown->accessibleName();
        }
    }
    g_reports->push_back(report);
}

class AnnounceTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Set before the handler is, because Record uses the pointer without a check.
        g_reports = &reports;
        PassAccessibleUpdatesTo(&Record);
        field.show();
    }
    void TearDown() override {
        // The handler goes first: a report that came in after the pointer was cleared would be
        // written through null.
        PassAccessibleUpdatesTo(nullptr);
        g_reports = nullptr;
    }
    // Appends and waits until the picture shows it.
    void Append(const std::string& text, int emptiedAbove = 60000) {
        field.AppendPieces({text}, emptiedAbove);
        field.CatchUp();
        HandleQueuedEvents();
    }
    // Reports of one type about one object, in the order they came, as copies.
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
            // Other widgets send "show" reports as well, the field itself among them; the
            // announcer check keeps those out.
            if (report.type == QAccessible::ObjectShow && field.IsAnnouncer(report.object)) {
                spoken << report.text;
            }
        }
        return spoken;
    }
    // The field's text as a listener that applies every report has it.
    QString Mirror() const {
        // Starts empty, so the copy is right only because recording begins in SetUp, before the
        // field gets any text.
        QString mirror;
        for (const Report& report : reports) {
            if (report.object != &field || report.position < 0) {
                continue;
            }
            // Checked because QString pads with blanks when text is inserted beyond its end, which
            // would hide a wrong position until the final comparison.
            EXPECT_LE(report.position, mirror.size()) << "a report beyond the text";
            if (report.type == QAccessible::TextInserted) {
                mirror.insert(report.position, report.text);
            } else {
                EXPECT_LE(report.position + report.text.size(), mirror.size());
                // Of a removal only the position and the length are used; the text it carries is
                // blanks.
                mirror.remove(report.position, report.text.size());
            }
        }
        return mirror;
    }

    OutputField field;
    // Destroyed before `field`, which is harmless because TearDown has already taken the handler
    // away by then.
    std::vector<Report> reports;
};

TEST_F(AnnounceTest, TextArrivingWithinTheIntervalIsReportedOnceWhenItEnds) {
    // An hour cannot run out during the test, so the interval ends exactly where the test sets it
    // to 0.
    field.SetAnnounceInterval(3600 * 1000);
    Append("one ");
    ASSERT_EQ(Inserts().size(), 1u) << "the first text after a quiet spell is reported at once";
    EXPECT_EQ(Inserts()[0].text, "one ");
    EXPECT_EQ(Inserts()[0].position, 0);
    // The report keeps the blank after "one", as a listener's copy must be exact; what is spoken
    // drops it.
    EXPECT_EQ(Spoken(), QStringList({"one"}));

    Append("two ");
    field.AppendNotice("[Kestrune] note");
    Append("three");
    EXPECT_EQ(Inserts().size(), 1u) << "text within the interval was reported at once";
    EXPECT_EQ(Spoken().size(), 1);

    field.SetAnnounceInterval(0);  // the interval is over
    ASSERT_EQ(Inserts().size(), 2u);
    // Everything held back comes as one insertion. The notice begins a new line, so a line end
    // follows "two ", and "three" stands on the line after it. The position is 4, the length of
    // the "one " reported before.
    EXPECT_EQ(Inserts()[1].text, "two \n[Kestrune] note\nthree");
    EXPECT_EQ(Inserts()[1].position, 4);
    ASSERT_EQ(Spoken().size(), 2);
    EXPECT_EQ(Spoken()[1], "two \n[Kestrune] note\nthree") << "a reply that has ended, whole";
}

// Under a stream, the field emptied again and again: each report is one removal at most and one
// insertion, so that a listener's copy stays the field's text, and speech gets the last lines.
TEST_F(AnnounceTest, AStreamThatEmptiesTheFieldKeepsAListenersCopyExact) {
    // 20 batches of 30 lines make 600 lines, over 5000 characters in all, so the size of 2000
    // handed to Append is passed more than once while the reports are held back.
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
    // Remembers how many reports there were, so that just those sent when the interval ends are
    // counted below.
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
    // Until then listeners knew just "start": one removal takes away what they have and one
    // insertion brings what the field holds now, however often it was emptied in between.
    EXPECT_EQ(removals, 1) << "emptied many times, reported once";
    EXPECT_EQ(insertions, 1);
    EXPECT_EQ(Mirror(), field.toPlainText());
    ASSERT_FALSE(Spoken().isEmpty());
    // The lines are numbered from 0, so 599 is the last of the 600; speech gets the last three
    // instead of the whole backlog.
    EXPECT_EQ(Spoken().back(), "line 597\nline 598\nline 599");

    field.SetWindowText(QString());  // Clear output
    field.CatchUp();
    HandleQueuedEvents();
    // Clearing the field is reported as a removal too, or the listener's copy would keep the old
    // text.
    EXPECT_EQ(Mirror(), QString());
}

TEST_F(AnnounceTest, TheSwitchSilencesNewTextAndSaysSo) {
    // With no interval nothing is held back, so each append below can be checked right after it.
    field.SetAnnounceInterval(0);
    field.AnnounceAction()->trigger();
    EXPECT_FALSE(field.AnnouncesNewText());
    // The switch's own message is spoken although new text is silenced from now on; the user would
    // otherwise not learn that it worked.
    EXPECT_EQ(Spoken(), QStringList({"New text is not announced"}));
    Append("quiet\n");
    EXPECT_EQ(Spoken().size(), 1) << "silenced";
    EXPECT_EQ(Mirror(), field.toPlainText()) << "the text is still reported";
    field.Announce("find: 1 of 2");
    EXPECT_EQ(Spoken().size(), 2) << "the program's own announcements still go";
    field.AnnounceAction()->trigger();
    Append("heard\n");
    // Skips the two messages already checked. The line end of "heard" is reported but not spoken.
    EXPECT_EQ(Spoken().mid(2), QStringList({"New text is announced", "heard"}));
}

// The toolkit reports each change of the field's text itself (while assistive technology
// listens), and each caret move; those stop at the filter, every other report goes on.
TEST_F(AnnounceTest, TheToolkitsOwnTextReportsOfTheFieldStopOthersGoOn) {
    // Installing a handler returns the one before it, so swapping in null is the way to get hold
    // of the filter; the next line puts it back at once.
    const QAccessible::UpdateHandler filter = QAccessible::installUpdateHandler(nullptr);
    QAccessible::installUpdateHandler(filter);
    ASSERT_NE(filter, nullptr);
    QLineEdit other;
    // The events are made by hand and given to the filter directly, so the test does not depend on
    // assistive technology being active.
    QAccessibleTextInsertEvent fieldInsert(&field, 0, "x");
    QAccessibleTextRemoveEvent fieldRemove(&field, 0, "x");
    QAccessibleTextCursorEvent fieldCaret(&field, 3);
    QAccessibleTextInsertEvent otherInsert(&other, 0, "y");
    QAccessibleEvent fieldFocus(&field, QAccessible::Focus);
    // The casts give the list one element type, which a braced list in a range loop needs.
    for (QAccessibleEvent* event :
         {static_cast<QAccessibleEvent*>(&fieldInsert),
          static_cast<QAccessibleEvent*>(&fieldRemove), static_cast<QAccessibleEvent*>(&fieldCaret),
          static_cast<QAccessibleEvent*>(&otherInsert), &fieldFocus}) {
        filter(event);
    }
    // Of the five, the field's insertion, removal and caret move are stopped; the other widget's
    // insertion and the field's focus come through, in that order.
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
    // Text that arrives while the field has the focus; its line end makes an empty fifth line,
    // index 4.
    Append("fourth\n");
    // The rows build on one another: each key starts from where the one before left the caret, so
    // their order cannot be changed.
    const struct {
        const char* what;
        int key;
        Qt::KeyboardModifiers modifiers;
        int line;  // after the key
        // -1: not checked, as after Down, where the row that follows presses Home to reach a known
        // column.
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
        EXPECT_EQ(field.CaretLine(), key.line);
        if (key.column >= 0) {
            EXPECT_EQ(field.CaretColumn(), key.column);
        }
        EXPECT_EQ(field.SelectedText().size(), key.selected);
    }
    // Printable keys and Backspace go to a field that has the focus, and the text has to stay as
    // it was.
    QTest::keyClicks(&field, "xyz");
    QTest::keyClick(&field, Qt::Key_Backspace);
    EXPECT_EQ(field.toPlainText().toStdString(), "first line\nsecond line here\nthird\nfourth\n");
    // Sent as an event of the test's own, so its accepted flag can be read afterwards. A key event
    // starts out accepted; finding it not accepted shows that the field passed it on.
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(&field, &enter);
    EXPECT_FALSE(enter.isAccepted()) << "Enter presses the window's default button";
}

}  // namespace
