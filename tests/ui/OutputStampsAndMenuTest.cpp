// The output field's time stamps (one per line, from when its first character arrived, never part
// of the text) and its context menu's actions.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeZone>
#include <QTimer>
#include <algorithm>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "support/HandleEvents.h"
#include "support/NextModal.h"
#include "ui/OutputField.h"

namespace {

// The expected stamps are built in the machine's local time zone, so the tests that compare with
// them hold wherever they run. Milliseconds are part of the string, so two blocks that arrived 1
// ms apart can be told apart.
QString Stamp(qint64 ms) {
    return QDateTime::fromMSecsSinceEpoch(ms).toString(QStringLiteral("HH:mm:ss.zzz"));
}

TEST(OutputStampsTest, OneStampPerLineFromWhenItsFirstCharacterArrived) {
    // The three instants all read differently: t0 is 09:08:07.006, t1 is 09:08:08.007 and t2 is
    // 09:09:09.351. A stamp taken from the wrong block therefore never matches by chance.
    const qint64 t0 = QDateTime(QDate(2026, 3, 4), QTime(9, 8, 7, 6)).toMSecsSinceEpoch();
    const qint64 t1 = t0 + 1001;
    const qint64 t2 = t0 + 62'345;
    const struct {
        const char* name;
        // A view holding a NUL needs its length spelled out, because one built from the literal
        // alone would end at the NUL and be empty.
        std::vector<std::string_view> pieces;
        // Runs parallel to `pieces`: entry i is the arrival time of piece i, so both lists need
        // the same length.
        std::vector<std::int64_t> arrived;
        QString shown;
        QStringList stamps;  // per line of the picture; the last, still empty, has none yet
    } cases[] = {
        {"line split across blocks",
         {"ab", "c\r\n", "d"},
         {t0, t1, t2},
         "abc\nd",
         {Stamp(t0), Stamp(t2)}},
        {"CR-only line ends",
         {"a\rb\r", "c\r"},
         {t0, t1},
         "a\nb\nc\n",
         {Stamp(t0), Stamp(t0), Stamp(t1), ""}},
        {"CR LF split: the LF starts no line",
         {"a\r", "\nb"},
         {t0, t1},
         "a\nb",
         {Stamp(t0), Stamp(t1)}},
        {"LF only, an empty line",
         {"a\n\n", "b\n"},
         {t0, t1},
         "a\n\nb\n",
         {Stamp(t0), Stamp(t0), Stamp(t1), ""}},
        {"a block ending a line, the next one starting",
         {"a\r\n", "b"},
         {t0, t1},
         "a\nb",
         {Stamp(t0), Stamp(t1)}},
        {"fill before a line's first character",
         {std::string_view("\0", 1), "x"},
         {t0, t1},
         "x",
         {Stamp(t1)}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        OutputField field;
        field.LimitText(1000);
        field.AppendPieces(c.pieces, 900, c.arrived);
        field.CatchUp();
        EXPECT_EQ(field.toPlainText(), c.shown);
        EXPECT_EQ(field.ShownTimeStamps(), c.stamps);
        // ShownTimeStamps() and the text are separate: turning stamps into text would show up
        // here, as the first line of most cases carries Stamp(t0).
        EXPECT_FALSE(field.GetWindowText().contains(Stamp(t0)));
    }
}

// Pictures that catch up one block at a time must stamp the same lines as one that takes all.
TEST(OutputStampsTest, StampsDoNotDependOnHowThePictureCaughtUp) {
    const qint64 t0 = 1'700'000'000'000;
    // "tw" begins its line at t0 + 111, since the LF before it only completes the CR of "one". "o"
    // adds to that line at t0 + 222 without restamping it, "thr" begins the next at t0 + 333, and
    // the lone LF at t0 + 555 is an empty line with a stamp of its own.
    const std::vector<std::string_view> pieces = {"one\r", "\ntw", "o\r", "thr", "ee\n", "\n"};
    OutputField together;
    OutputField stepwise;
    std::vector<std::int64_t> times;
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        times.push_back(t0 + static_cast<qint64>(i) * 111);
        stepwise.AppendPieces({pieces[i]}, 900, {times.back()});
        // Catching up after every block means that a half-finished line and a CR still waiting for
        // its LF have to be remembered from one picture to the next. The other field sees all six
        // blocks in one go.
        stepwise.CatchUp();
    }
    together.AppendPieces(pieces, 900, times);
    together.CatchUp();
    EXPECT_EQ(stepwise.toPlainText(), "one\ntwo\nthree\n\n");
    EXPECT_EQ(together.ShownTimeStamps(), stepwise.ShownTimeStamps());
    EXPECT_EQ(stepwise.ShownTimeStamps(),
              QStringList({Stamp(t0), Stamp(t0 + 111), Stamp(t0 + 333), Stamp(t0 + 555), ""}));
}

// A stream faster than the pictures: the field is emptied between pictures, CR LF pairs fall
// across blocks, and the last picture still shows exactly what is held, one stamp per line.
TEST(OutputStampsTest, AFloodEndsWithThePictureOfWhatIsHeld) {
    QWidget window;
    // The window is the parent and deletes the field, so the test never does.
    auto* field = new OutputField(&window);
    field->LimitText(640);
    window.resize(300, 200);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    const qint64 t0 = 1'700'000'000'000;
    QElapsedTimer since;
    since.start();
    int block = 0;
    // Blocks of 7 characters against lines of 12: line ends fall anywhere, a CR and its LF too.
    const std::string stream = "line 00001\r\n";
    while (since.elapsed() < 300) {
        std::string text;
        for (int i = 0; i < 7; ++i) {
            text += stream[static_cast<std::size_t>((block * 7 + i) % 12)];
        }
        // Each block gets a millisecond of its own, so no two blocks share an arrival time.
        field->AppendPieces({text}, 600, {t0 + block});
        ++block;
        if (block % 50 == 0) {
            QCoreApplication::processEvents();  // a picture now and then, between emptyings
        }
    }
    QString expected = field->GetWindowText();
    // The pairs must go first. Replacing the lone CRs first would turn "a\r\nb" into "a\n\nb", a
    // line too many.
    expected.replace("\r\n", "\n").replace('\r', '\n');
    // The last blocks may not have been painted when the loop ends, so events are handled until
    // the picture has caught up with the held text.
    ASSERT_TRUE(HandleEventsUntil([&] { return field->toPlainText() == expected; }))
        << field->toPlainText().toStdString() << " / " << expected.toStdString();
    const QStringList stamps = field->ShownTimeStamps();
    // Counts the lines that have begun. "a\nb" has one line end and two such lines; "a\n" has one,
    // and the empty line after it adds an entry to the stamps but no time.
    const qsizetype lines = expected.count('\n') + (expected.endsWith('\n') ? 0 : 1);
    EXPECT_EQ(stamps.size(), expected.count('\n') + 1);
    EXPECT_EQ(stamps.size() - stamps.count(QString()), lines) << "one stamp per line begun";
}

TEST(OutputStampsTest, NoticesHaveNoStampAndEmptyingStartsAfresh) {
    const qint64 t0 = 1'700'000'000'000;
    OutputField field;
    field.LimitText(20);
    field.AppendPieces({"ab"}, 10, {t0});
    field.AppendNotice("[Kestrune] note");
    field.AppendPieces({"c\r\n"}, 10, {t0 + 1});
    field.CatchUp();
    // "c" ends the line "ab" began, which the notice interrupted: below the notice it shows as
    // a line of its own, with its own stamp.
    EXPECT_EQ(field.toPlainText(), "ab\n[Kestrune] note\nc\n");
    // A notice takes an entry too, an empty one, so that the index into this list stays the line
    // number in the picture.
    EXPECT_EQ(field.ShownTimeStamps(), QStringList({Stamp(t0), "", Stamp(t0 + 1), ""}));

    field.AppendPieces({"0123456789", "x\r\n"}, 10, {t0 + 2, t0 + 3});
    field.CatchUp();
    // Only the last piece is left: the digits, the earlier lines and the notice all went when the
    // field was emptied. Its line is stamped t0 + 3, with nothing carried over from the lines that
    // are gone.
    EXPECT_EQ(field.toPlainText(), "x\n");
    EXPECT_EQ(field.ShownTimeStamps(), QStringList({Stamp(t0 + 3), ""}));
}

// A notice that lands inside a unit's line (a send's end, the unit pulled out and back, a
// settings file's problem) breaks it in the picture: what follows shows below the notice as a
// line of its own, stamped from when its first character arrived, in every kind and with a
// scrollback too. The text, the bytes and a copy are as without stamps.
TEST(OutputStampsTest, TextAfterANoticeInsideALineStartsALineWithItsOwnStamp) {
    const qint64 t0 =
        QDateTime(QDate(2026, 3, 4), QTime(9, 8, 7, 6), QTimeZone::utc()).toMSecsSinceEpoch();
    struct Step {
        std::string_view text;  // empty: a notice
        qint64 at;
    };
    const struct {
        const char* name;
        std::vector<Step> steps;
        QString shown;
        // One list serves two kinds: the loop below formats it once as local time and once as UTC,
        // and turns -1 into an empty string.
        std::vector<qint64> stamped;  // per line of the picture, -1: no stamp
        // The difference from the last stamped line above, skipping notices, and zero for the
        // first. In the case with fill, "cd" starts at t0 + 2 and "e" at t0 + 3, which gives
        // +00000.002 and then +00000.001.
        QStringList sincePrevious;
    } cases[] = {
        {"a prompt, the unit pulled out and back, its banner",
         {{"PBX> ", t0}, {{}, 0}, {{}, 0}, {"\r\nDemo\r\nPBX> ", t0 + 5000}},
         "PBX> \nn\nn\n\nDemo\nPBX> ",
         {t0, -1, -1, t0 + 5000, t0 + 5000, t0 + 5000},
         {"+00000.000", "", "", "+00005.000", "+00000.000", "+00000.000"}},
        {"the rest of the line in blocks of its own, fill first",
         {{"ab", t0},
          {{}, 0},
          {std::string_view("\0", 1), t0 + 1},
          {"c", t0 + 2},
          {"d\r\ne", t0 + 3}},
         "ab\nn\ncd\ne",
         {t0, -1, t0 + 2, t0 + 3},
         {"+00000.000", "", "+00000.002", "+00000.001"}},
        {"the last echo after \"Sent N lines.\"",
         {{"PBX> li", t0}, {{}, 0}, {"ne 3\r\nPBX> ", t0 + 40}},
         "PBX> li\nn\nne 3\nPBX> ",
         {t0, -1, t0 + 40, t0 + 40},
         {"+00000.000", "", "+00000.040", "+00000.000"}},
        {"two notices in one line, text between them",
         {{"a", t0}, {{}, 0}, {"b", t0 + 1}, {{}, 0}, {"c\n", t0 + 2}},
         "a\nn\nb\nn\nc\n",
         {t0, -1, t0 + 1, -1, t0 + 2, -1},
         {"+00000.000", "", "+00000.001", "", "+00000.001", ""}},
        {"a CR before the notice: its LF ends no second line",
         {{"ab\r", t0}, {{}, 0}, {"\ncd", t0 + 1}},
         "ab\nn\ncd",
         {t0, -1, t0 + 1},
         {"+00000.000", "", "+00000.001"}},
        {"a line ended before the notice",
         {{"ab\r\n", t0}, {{}, 0}, {"cd", t0 + 1}},
         "ab\nn\ncd",
         {t0, -1, t0 + 1},
         {"+00000.000", "", "+00000.001"}},
    };
    for (const auto& c : cases) {
        // The expectations are the same with and without a scrollback, so keeping text by lines
        // must not change where a line breaks or which stamp it gets.
        for (const std::size_t scrollback : {std::size_t{0}, std::size_t{100}}) {
            SCOPED_TRACE(std::string(c.name) + (scrollback > 0 ? ", scrollback" : ""));
            OutputField field;
            field.LimitText(1000);
            field.SetScrollbackLines(scrollback);
            std::string bytes;
            for (const Step& step : c.steps) {
                // A piece that is a single NUL has length 1, so it goes in as received data and is
                // not taken for a notice.
                if (step.text.empty()) {
                    field.AppendNotice("n");
                } else {
                    field.AppendPieces({step.text}, 900, {step.at});
                    bytes += step.text;
                }
            }
            field.CatchUp();
            EXPECT_EQ(field.toPlainText(), c.shown);
            QStringList local;
            QStringList utc;
            for (const qint64 at : c.stamped) {
                local << (at < 0 ? QString() : Stamp(at));
                utc << (at < 0 ? QString()
                               : QDateTime::fromMSecsSinceEpoch(at, QTimeZone::utc())
                                     .toString(QStringLiteral("HH:mm:ss.zzz'Z'")));
            }
            EXPECT_EQ(field.ShownTimeStamps(), local);
            // No CatchUp() follows the change of kind: the lines already in the picture must show
            // the new form at once.
            field.SetStampKind(LineStamps::Utc);
            EXPECT_EQ(field.ShownTimeStamps(), utc);
            field.SetStampKind(LineStamps::SincePrevious);
            EXPECT_EQ(field.ShownTimeStamps(), c.sincePrevious);

            EXPECT_EQ(std::string(field.Received().Bytes()), bytes) << "the bytes as received";
            std::string text = bytes;
            // Fill is kept among the received bytes, checked just above, but left out of the text,
            // so it has to go before the two can be compared.
            std::erase(text, '\0');
            EXPECT_EQ(field.GetWindowText().toLatin1().toStdString(), text);
            field.SelectAll();
            field.Copy();
            EXPECT_EQ(QApplication::clipboard()->text(), c.shown) << "a copy as the picture";
        }
    }
}

// The gutter's three kinds, chosen from the menu's "Time stamps as"; the time since the previous
// line is from the line before's first character, a notice between them left out.
TEST(OutputStampsTest, TheGutterShowsLocalUtcOrTheTimeSinceThePreviousLine) {
    // Fixed in UTC, not local time, because the UTC stamps below are written out as literals and
    // must hold in any time zone.
    const qint64 t0 =
        QDateTime(QDate(2026, 3, 4), QTime(9, 8, 7, 6), QTimeZone::utc()).toMSecsSinceEpoch();
    OutputField field;
    field.LimitText(1000);
    field.AppendPieces({"a", "b\r\nc\n"}, 100, {t0, t0 + 1500});
    field.AppendNotice("[Kestrune] note");
    // This line begins 98.502 s after "c" (100.002 - 1.500), which is the difference expected
    // below although a notice stands between them. In UTC it reads 09:09:47.008Z.
    field.AppendPieces({"d\r\n"}, 100, {t0 + 100'002});
    field.CatchUp();
    ASSERT_EQ(field.toPlainText(), "ab\nc\n[Kestrune] note\nd\n");
    EXPECT_EQ(field.StampKind(), LineStamps::Local) << "local by default";
    EXPECT_EQ(field.ShownTimeStamps(),
              QStringList({Stamp(t0), Stamp(t0 + 1500), "", Stamp(t0 + 100'002), ""}));

    const auto choose = [&field](const QString& text) {
        const QList<QAction*> actions = field.findChildren<QAction*>();
        const auto found = std::find_if(actions.begin(), actions.end(),
                                        [&](QAction* action) { return action->text() == text; });
        // Inside a lambda a failed ASSERT leaves only the lambda. That is enough to keep the end
        // iterator from being dereferenced below.
        ASSERT_NE(found, actions.end()) << text.toStdString();
        (*found)->trigger();
        EXPECT_TRUE((*found)->isChecked());
    };
    choose("&UTC");
    EXPECT_EQ(field.StampKind(), LineStamps::Utc);
    EXPECT_EQ(field.ShownTimeStamps(),
              QStringList({"09:08:07.006Z", "09:08:08.506Z", "", "09:09:47.008Z", ""}));
    choose("&Since the previous line");
    EXPECT_EQ(field.ShownTimeStamps(),
              QStringList({"+00000.000", "+00001.500", "", "+00098.502", ""}));
    choose("&Local time");
    // Going through the other kinds loses nothing: the same local stamps come back as at the
    // start.
    EXPECT_EQ(field.ShownTimeStamps(),
              QStringList({Stamp(t0), Stamp(t0 + 1500), "", Stamp(t0 + 100'002), ""}));
}

TEST(OutputStampsTest, TheGutterIsOffByDefaultAndTakesNoTextWhenOn) {
    QWidget window;
    auto* field = new OutputField(&window);
    window.resize(400, 200);
    // The window has no layout, so the field is given its size by hand.
    field->resize(400, 200);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    EXPECT_FALSE(field->TimeStampsShown());
    // Measured before the gutter is shown, to compare with its place while the gutter is on and
    // after it is off again.
    const int textLeft = field->viewport()->geometry().left();
    field->AppendPieces({"line\r\n"}, 900);
    field->CatchUp();

    field->TimeStampsAction()->trigger();
    EXPECT_TRUE(field->TimeStampsShown());
    EXPECT_GT(field->viewport()->geometry().left(), textLeft) << "the gutter takes room";
    field->SelectAll();
    field->Copy();
    EXPECT_EQ(QApplication::clipboard()->text(), "line\n");

    field->ShowTimeStamps(false);
    // The action has to follow when the gutter is switched by a call, or its check mark would no
    // longer match what is shown.
    EXPECT_FALSE(field->TimeStampsAction()->isChecked());
    EXPECT_EQ(field->viewport()->geometry().left(), textLeft);
}

// Opens the field's context menu as a right click would and picks the item named `text` (with
// its & marks); returns the items offered.
QStringList ChooseFromMenu(OutputField& field, const QString& text) {
    QStringList offered;
    QAction* chosen = nullptr;
    QTimer poll;
    // The menu is handled from a timer because sendEvent() below has to block until the menu
    // closes: `offered` and `chosen` are filled in during that call and read right after it. A
    // tick that comes before the menu is up does nothing, and the next one tries again.
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (menu == nullptr) {
            return;
        }
        poll.stop();
        for (QAction* action : menu->actions()) {
            if (action->isSeparator()) {
                continue;  // the menu's own, gone with it
            }
            offered << action->text();
            // A disabled item is still listed as offered but never triggered, just as a user could
            // not pick it. A name that matches nothing only yields the list.
            if (action->text() == text && action->isEnabled()) {
                chosen = action;
            }
        }
        menu->close();
    });
    poll.start(10);
    const QPoint at(10, 10);
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, field.mapToGlobal(at));
    QApplication::sendEvent(field.viewport(), &event);
    if (chosen != nullptr) {
        // `chosen` is used after the menu has closed, so an action picked here must outlive the
        // menu it was shown in.
        chosen->trigger();  // as the menu does once it has closed
    }
    return offered;
}

class OutputMenuTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_folder.isValid());
        m_field = new OutputField(&m_window);
        m_window.resize(400, 200);
        m_field->resize(400, 200);
        m_window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&m_window));
        m_field->LimitText(1000);
        // One sample with every difficulty: a CR LF, a lone CR, a Latin-1 byte and fill. The
        // length 10 takes in the literal's closing NUL, so there is fill inside the word and after
        // the CR.
        m_field->AppendPieces({"first\r\n", std::string_view("sec\0ond\xe9\r", 10)}, 900);
        m_field->AppendNotice("[Kestrune] note");
        m_field->CatchUp();
    }

    enum class Existing { No, Replaced };
    enum class Outcome { Saved, Reported };

    // Picks "Save output as..." and `path` in its dialog, confirming the replacement of a file
    // that exists; the report shown after, if one is expected. Only boxes that will come are
    // waited for, so no wait outlives the test.
    QString SaveAs(const QString& path, Existing existing, Outcome outcome) {
        QString message;
        bool taken = true;
        // Kept as a named function because the report can follow either the question about
        // replacing or the dialog itself, depending on `existing`.
        const std::function<void(QMessageBox&)> report = [&message](QMessageBox& box) {
            message = box.text();
            box.button(QMessageBox::Ok)->click();
        };
        // Registered before the menu is opened, since the dialog appears while ChooseFromMenu() is
        // still running. The handlers inside follow the same rule: each is set up before the click
        // or the accept that brings up its box.
        OnNextModal<QFileDialog>([&](QFileDialog& dialog) {
            EXPECT_EQ(dialog.windowTitle(), "Save output as");
            // This is the object name inside Qt's own file dialog; a native dialog would have no
            // such child to find.
            auto* name = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
            ASSERT_NE(name, nullptr);
            name->setText(path);
            if (existing == Existing::Replaced) {
                OnNextModal<QMessageBox>([&](QMessageBox& question) {
                    if (outcome == Outcome::Reported) {
                        OnNextModal<QMessageBox>(report);
                    }
                    question.button(QMessageBox::Yes)->click();
                });
            } else if (outcome == Outcome::Reported) {
                OnNextModal<QMessageBox>(report);
            }
            // QFileDialog declares accept() protected, so it is called by name through the
            // meta-object.
            QMetaObject::invokeMethod(&dialog, "accept");
            // A dialog that refuses the path stays open. Rejecting it ends its modal loop, so the
            // test fails on `taken` instead of hanging.
            if (dialog.isVisible()) {
                taken = false;
                dialog.reject();
            }
        });
        ChooseFromMenu(*m_field, "&Save output as...");
        EXPECT_TRUE(taken) << "the dialog did not take " << path.toStdString();
        if (outcome == Outcome::Reported) {
            // The report may open only after the menu call has returned, so events are handled
            // until its handler has filled in the text.
            EXPECT_TRUE(HandleEventsUntil([&] { return !message.isEmpty(); }));
        }
        return message;
    }

    QTemporaryDir m_folder;
    QWidget m_window;
    // Owned by m_window, its parent, which deletes it when the fixture goes.
    OutputField* m_field = nullptr;
};

TEST_F(OutputMenuTest, OffersItsActionsAndCopyOnlyWithASelection) {
    EXPECT_EQ(
        ChooseFromMenu(*m_field, "none"),
        QStringList({"&Copy", "Select &All", "&Find...", "Show &time stamps", "Ti&me stamps as",
                     "Announce &new text", "C&lear output", "&Save output as..."}));
    // Known text on the clipboard shows that the copy did nothing, where an empty clipboard could
    // also mean that an empty string was copied.
    QApplication::clipboard()->setText("before");
    ChooseFromMenu(*m_field, "&Copy");
    EXPECT_EQ(QApplication::clipboard()->text(), "before") << "nothing selected, nothing copied";

    ChooseFromMenu(*m_field, "Select &All");
    ChooseFromMenu(*m_field, "&Copy");
    EXPECT_EQ(QApplication::clipboard()->text(),
              QString::fromLatin1("first\nsecond\xe9\n[Kestrune] note\n"));

    bool asked = false;
    QObject::connect(m_field->FindAction(), &QAction::triggered, [&] { asked = true; });
    ChooseFromMenu(*m_field, "&Find...");
    EXPECT_TRUE(asked);

    ChooseFromMenu(*m_field, "Show &time stamps");
    EXPECT_TRUE(m_field->TimeStampsShown());
    ChooseFromMenu(*m_field, "Show &time stamps");
    EXPECT_FALSE(m_field->TimeStampsShown());
}

TEST_F(OutputMenuTest, ClearEmptiesTextAndNoticesAndNewTextComesAsBefore) {
    ChooseFromMenu(*m_field, "C&lear output");
    EXPECT_EQ(m_field->GetWindowTextLength(), 0);
    m_field->AppendPieces({"next\r\n"}, 900);
    // CatchUp() is not called here, so the picture has to come by itself from the event loop, as
    // it does for a user.
    EXPECT_TRUE(HandleEventsUntil([&] { return m_field->toPlainText() == "next\n"; }))
        << m_field->toPlainText().toStdString();
}

TEST_F(OutputMenuTest, SaveWritesTheHeldTextAsReceivedOrSaysWhyNot) {
    const QString path = m_folder.filePath("out.txt");
    // An empty result means that no report was shown.
    EXPECT_EQ(SaveAs(path, Existing::No, Outcome::Saved), "");
    QFile saved(path);
    // Opened without the Text flag, so that no line end is translated and the CRs can be compared
    // as written.
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    // Line ends as received, Latin-1 bytes, no fill, no notice.
    EXPECT_EQ(saved.readAll(), QByteArray("first\r\nsecond\xe9\r"));

    const struct {
        const char* name;
        QString path;
        QString reason;
    } failures[] = {
        {"a folder that does not exist", m_folder.filePath("missing/out.txt"), "No such file"},
#ifdef _WIN32
        {"not a regular file", m_folder.path(), "it is not a regular file"},
#else
        {"not a regular file", "/dev/null", "it is not a regular file"},
#endif
    };
    for (const auto& f : failures) {
        SCOPED_TRACE(f.name);
        // Fresh for each case, so a reason left by the one before cannot satisfy the check.
        QString reason;
        EXPECT_FALSE(m_field->SaveHeldText(f.path, reason));
        EXPECT_TRUE(reason.contains(f.reason)) << reason.toStdString();
    }
#ifndef _WIN32
    // Through the menu, the user is told which file and why.
    const QString message = SaveAs("/dev/full", Existing::Replaced, Outcome::Reported);
    // The device exists, so the dialog first asks about replacing it; the save is refused after
    // Yes, and the report is the second box to appear.
    EXPECT_TRUE(message.contains("\"/dev/full\"")) << message.toStdString();
    EXPECT_TRUE(message.contains("not a regular file")) << message.toStdString();
#endif
}

}  // namespace
