// What "Capture" offers beyond a plain capture: the proposed file name in the folder used last,
// time stamps before each line, appending to an existing file after a separator line; and the
// status line's figures after a known stream.
#include <QAbstractButton>
#include <QCheckBox>
#include <QDateTime>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QRegularExpression>
#include <QTest>
#include <QTextDocument>
#include <chrono>
#include <fstream>
#include <regex>
#include <thread>

#include "CaptureFixture.h"

namespace {

// Group 1 is the time without its brackets. The space after the bracket belongs to the match, so
// the "[T] " put in its place leaves the line's own text untouched.
const std::regex kStamp(R"(\[(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3})\] )");

// The bytes with each stamp replaced by "[T] "; the stamps' times in `times`.
std::string WithoutStamps(const std::string& bytes, std::vector<QDateTime>& times) {
    // `at` is the end of what has been copied so far. Each round copies the text between two
    // stamps, puts in the mask and moves `at` past the stamp.
    std::string out;
    auto at = bytes.cbegin();
    for (std::sregex_iterator match(bytes.cbegin(), bytes.cend(), kStamp), end; match != end;
         ++match) {
        out.append(at, (*match)[0].first);
        out += "[T] ";
        // Read as local time, which makes it comparable with currentDateTime(). Times are added to
        // `times` without clearing it, so callers pass an empty vector.
        times.push_back(QDateTime::fromString(QString::fromStdString((*match)[1].str()),
                                              QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")));
        at = (*match)[0].second;
    }
    // The rest after the last stamp, or the whole input when it has none.
    out.append(at, bytes.cend());
    return out;
}

// PressCapture runs one whole dialog and leaves what it saw in the members below, where the tests
// read it until the next press overwrites it.
class CaptureOptionsTest : public CaptureFixture {
protected:
    // The answer to the question about an existing file.
    enum class Existing { NotAsked, Replace, Append, Cancel };

    // Presses "Capture", notes what the dialog proposes, and picks `path` (empty: cancels).
    void PressCapture(const QString& path, bool stampLines,
                      Existing existing = Existing::NotAsked) {
        bool dialogShown = false;
        // Cleared so that a question from an earlier press cannot pass for one from this press.
        m_question.clear();
        m_questionButtons.clear();
        OnNextModal<QFileDialog>([&](QFileDialog& dialog) {
            dialogShown = true;
            auto* name = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
            auto* stamps = dialog.findChild<QCheckBox*>(QStringLiteral("stampLines"));
            ASSERT_NE(name, nullptr);
            ASSERT_NE(stamps, nullptr);
            // The proposals are noted before the name field is overwritten with `path`, and also
            // when the dialog is about to be cancelled.
            m_proposedName = name->text();
            m_proposedFolder = dialog.directory().absolutePath();
            m_stampsOffered = stamps->isVisible() && !stamps->isChecked();
            m_stampsShown = stamps->isChecked();
            if (path.isEmpty()) {
                dialog.reject();
                return;
            }
            stamps->setChecked(stampLines);
            name->setText(path);
            // Accepting the dialog brings up the question, so its answer must be arranged first.
            // With NotAsked nothing is arranged.
            if (existing != Existing::NotAsked) {
                OnNextModal<QMessageBox>([&](QMessageBox& box) {
                    m_question = box.text();
                    QAbstractButton* chosen = nullptr;
                    for (QAbstractButton* button : box.buttons()) {
                        // A button's text can carry an & that marks its shortcut key; "&Replace"
                        // has to compare as "Replace".
                        const QString label = button->text().remove(QLatin1Char('&'));
                        m_questionButtons << label;
                        // The loop goes on after a match, so that m_questionButtons ends up with
                        // the labels of all the buttons and not just those up to the chosen one.
                        if ((existing == Existing::Replace && label == "Replace") ||
                            (existing == Existing::Append && label == "Append") ||
                            (existing == Existing::Cancel && label == "Cancel")) {
                            chosen = button;
                        }
                    }
                    ASSERT_NE(chosen, nullptr);
                    chosen->click();
                });
            }
            QMetaObject::invokeMethod(&dialog, "accept");
            // If accepting did not close the dialog, cancelling it here lets the test go on.
            if (dialog.isVisible()) {
                dialog.reject();
            }
        });
        QTest::mouseClick(CaptureButton(m_terminal), Qt::LeftButton);
        EXPECT_TRUE(dialogShown);
    }

    // Null when the terminal has no such label, so tests check the result before using it.
    QLabel* StatusLine() const {
        return m_terminal->findChild<QLabel*>(QStringLiteral("statusLine"));
    }

    QString m_proposedName;
    QString m_proposedFolder;
    // True when the option was visible and still off; m_stampsShown tells only whether it was
    // checked.
    bool m_stampsOffered = false;
    bool m_stampsShown = false;  // what the time-stamp option showed as the dialog opened
    QString m_question;
    QStringList m_questionButtons;
};

TEST_F(CaptureOptionsTest, TimeStampedCaptureStampsEachLineWhereItsFirstByteArrived) {
    const QString path = PathOf("stamped.txt");
    PressCapture(path, true);
    ASSERT_EQ(CaptureButton(m_terminal)->text(), "Stop capture");
    EXPECT_TRUE(m_stampsOffered) << "offered, and off until the user turns it on";

    // Each row is one block; the file is compared after each with stamps masked.
    const struct {
        const char* what;
        // A CR at a block's end leaves open whether an LF follows, so the next stamp waits for the
        // next byte. After " more\r" the LF that starts "\nfive\n" completes that line end and
        // gets no stamp; "five" gets one.
        std::string block;
        std::string stored;  // what this block adds
    } blocks[] = {
        {"LF", "one\n", "[T] one\r\n"},
        {"CR LF", "two\r\n", "[T] two\r\r\n"},
        {"lone CR", "three\rfour", "[T] three\r[T] four"},
        {"a block ending mid-line goes on in the next", " more\r", " more\r"},
        {"CR at a block's end, LF starting the next: one line end", "\nfive\n", "\r\n[T] five\r\n"},
        {"empty lines", "\n\r\n", "[T] \r\n[T] \r\r\n"},
    };
    // Grows with each block, because the file is read whole each time, while the capture is still
    // on; a block not yet written out would fail here.
    std::string expected;
    // How many stamps earlier blocks brought. The count runs 1, 2, 4, 4, 5, 7: " more\r" continues
    // a line and brings none, and "\n\r\n" brings two for its two empty lines.
    std::size_t stampsSoFar = 0;
    for (const auto& c : blocks) {
        SCOPED_TRACE(c.what);
        // The millisecond of slack on either side allows for times cut to whole milliseconds.
        const QDateTime earliest = QDateTime::currentDateTime().addMSecs(-1);
        Deliver(m_terminal, c.block);
        const QDateTime latest = QDateTime::currentDateTime().addMSecs(1);
        expected += c.stored;
        std::vector<QDateTime> times;
        EXPECT_EQ(WithoutStamps(FileBytes(path), times), expected);
        // The stamps this block brought show when it arrived.
        for (std::size_t i = stampsSoFar; i < times.size(); ++i) {
            EXPECT_GE(times[i], earliest);
            EXPECT_LE(times[i], latest);
        }
        stampsSoFar = times.size();
    }
    StopCapture();
}

TEST_F(CaptureOptionsTest, TheScreensStampsAreTheArrivalTimesTheCaptureWrites) {
    const QString path = PathOf("both.txt");
    PressCapture(path, true);
    Output(m_terminal)->ShowTimeStamps(true);
    // Two blocks taken in one batch but arrived apart: each line keeps its own arrival time,
    // not the time the batch was taken.
    m_terminal->OnSystemData(new std::string("first\n"));
    // This thread handles no events while it sleeps, so the first block is still waiting when the
    // second arrives and both can be taken together.
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    m_terminal->OnSystemData(new std::string("second\n"));
    ASSERT_TRUE(HandleEventsUntil([&] { return !m_terminal->HasReceivedWaiting(); }));
    std::vector<QDateTime> times;
    // An ASSERT, like the count after it, because times[0] and times[1] are read next.
    ASSERT_EQ(WithoutStamps(FileBytes(path), times), "[T] first\r\n[T] second\r\n");
    ASSERT_EQ(times.size(), 2u);
    // Cutting both times to whole milliseconds cannot bring the gap under 30: arrivals at 0.9 and
    // 30.9 ms become 0 and 30.
    EXPECT_GE(times[0].msecsTo(times[1]), 30);
    QStringList expected;
    for (const QDateTime& time : times) {
        // The screen shows the time of day without the date, so the captured times are written
        // that way for comparison.
        expected << time.toString(QStringLiteral("HH:mm:ss.zzz"));
    }
    expected << QString();  // the empty line the last line end opens
    // Waits instead of comparing once, as the screen may catch up later than the file.
    EXPECT_TRUE(HandleEventsUntil([&] {
        return Output(m_terminal)->ShownTimeStamps() == expected;
    })) << Output(m_terminal)->ShownTimeStamps().join(u',').toStdString();
    StopCapture();
}

TEST_F(CaptureOptionsTest, WithoutTheOptionTheCaptureIsRawAsBefore) {
    PressCapture(PathOf("raw.txt"), false);
    Deliver(m_terminal, "a\r");
    // The LF becomes CR LF even though the block before ended with a CR, which leaves CR CR LF
    // after "a": the conversion looks at the LF alone.
    Deliver(m_terminal, "\nb\n");
    EXPECT_EQ(FileBytes(PathOf("raw.txt")), "a\r\r\nb\r\n");
}

// The option is the terminal's last choice: kept from one capture to the next (a cancelled
// dialog chose nothing), whichever way it was set.
TEST_F(CaptureOptionsTest, TheTimeStampOptionIsKeptForTheTerminalsNextCapture) {
    // The second step passes false but cancels; if a cancelled dialog were remembered, the next
    // one would show the option off instead of on.
    const struct {
        bool chosen;  // empty path: cancelled
        const char* file;
        bool shownNext;
    } steps[] = {
        {true, "one.txt", true},
        {false, "", true},
        {false, "two.txt", false},
        {true, "three.txt", true},
    };
    PressCapture(QString(), false);
    EXPECT_FALSE(m_stampsShown) << "off in a new terminal";
    for (const auto& step : steps) {
        SCOPED_TRACE(step.file);
        const bool capturing = step.file[0] != '\0';
        PressCapture(capturing ? PathOf(step.file) : QString(), step.chosen);
        if (capturing) {
            ASSERT_EQ(CaptureButton(m_terminal)->text(), "Stop capture");
            // Without this the next press would stop the capture instead of opening the dialog.
            StopCapture();
        }
        // Opens the dialog just to read the option and cancels, which by the rule under test
        // leaves the remembered choice as it was.
        PressCapture(QString(), false);
        EXPECT_EQ(m_stampsShown, step.shownNext);
    }
}

TEST_F(CaptureOptionsTest, AppendKeepsTheOldBytesAndAddsASeparatorLineWithDateTimeAndUnit) {
    const struct {
        const char* what;
        // "half\0" needs its length of 5 given, or the string would end before the zero byte. As
        // its last byte is no line end, a CR LF must come before the separator.
        std::string old;
        std::string beforeSeparator;
    } cases[] = {
        {"old file ends with a line end", "yesterday\r\n", ""},
        {"old file ends mid-line", std::string("half\0", 5), "\r\n"},
        {"empty old file", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QString path = PathOf("log.txt");
        {
            // Opening it this way empties the log.txt left by the previous case, and binary mode
            // keeps the bytes as given on every platform. The inner block closes the file before
            // the capture opens it.
            std::ofstream old(QFile::encodeName(path).constData(), std::ios::binary);
            old << c.old;
        }
        PressCapture(path, false, Existing::Append);
        EXPECT_TRUE(m_question.contains("log.txt")) << m_question.toStdString();
        // Three buttons, and each of the three labels found below, means these and no others.
        EXPECT_EQ(m_questionButtons.size(), 3);
        for (const char* label : {"Replace", "Append", "Cancel"}) {
            EXPECT_TRUE(m_questionButtons.contains(label)) << label;
        }
        ASSERT_EQ(CaptureButton(m_terminal)->text(), "Stop capture");
        Deliver(m_terminal, "today\n");
        StopCapture();

        const std::string bytes = FileBytes(path);
        // substr throws when its start lies beyond the end, so a file that came out shorter than
        // the old one must stop the test here.
        ASSERT_GE(bytes.size(), c.old.size());
        EXPECT_EQ(bytes.substr(0, c.old.size()), c.old) << "the old bytes stay";
        // The raw part spells CR LF as regular expression escapes, the other parts hold the
        // characters themselves; both match the same two bytes.
        const std::regex separator(
            c.beforeSeparator +
            R"(----- Kestrune capture appended \d{4}-\d\d-\d\d \d\d:\d\d:\d\d, unit Alpha -----\r\n)"
            "today\r\n");
        // The match has to cover everything after the old bytes, so a second separator or a
        // missing line end would fail.
        EXPECT_TRUE(std::regex_match(bytes.substr(c.old.size()), separator))
            << testing::PrintToString(bytes);
    }
}

TEST_F(CaptureOptionsTest, ReplaceEmptiesTheFileAndCancelLeavesItWithoutASeparator) {
    const QString path = PathOf("old.txt");
    { std::ofstream(QFile::encodeName(path).constData()) << "before"; }
    // Cancel goes first, while the file still holds "before"; the Replace that follows then starts
    // from the same untouched file.
    PressCapture(path, false, Existing::Cancel);
    EXPECT_EQ(CaptureButton(m_terminal)->text(), "Capture");
    EXPECT_EQ(FileBytes(path), "before");
    PressCapture(path, false, Existing::Replace);
    Deliver(m_terminal, "after");
    EXPECT_EQ(FileBytes(path), "after") << "no separator when replacing";
}

TEST_F(CaptureOptionsTest, TheDialogProposesTheUnitsNameWithDateAndTimeInTheFolderUsedLast) {
    PressCapture(QString(), false);
    EXPECT_TRUE(QRegularExpression(QStringLiteral(R"(^Alpha_\d{4}-\d\d-\d\d_\d\d-\d\d-\d\d\.txt$)"))
                    .match(m_proposedName)
                    .hasMatch())
        << m_proposedName.toStdString();

    // This capture is really started, so its folder becomes the one used last; the press after it
    // is cancelled and only reads the proposal.
    PressCapture(PathOf("first.txt"), false);
    StopCapture();
    PressCapture(QString(), false);
    EXPECT_EQ(m_proposedFolder, QDir(m_folder.path()).absolutePath());
}

// "Save output as..." proposes a name of the same kind.
TEST_F(CaptureOptionsTest, SaveOutputAsProposesTheUnitsNameWithDateAndTime) {
    QString proposed;
    bool shown = false;
    OnNextModal<QFileDialog>([&](QFileDialog& dialog) {
        shown = true;
        auto* name = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        ASSERT_NE(name, nullptr);
        proposed = name->text();
        dialog.reject();
    });
    // The handler above must already be in place, since `shown` is checked as soon as trigger()
    // returns.
    Output(m_terminal)->SaveAction()->trigger();
    ASSERT_TRUE(shown);
    EXPECT_TRUE(QRegularExpression(QStringLiteral(R"(^Alpha_\d{4}-\d\d-\d\d_\d\d-\d\d-\d\d\.txt$)"))
                    .match(proposed)
                    .hasMatch())
        << proposed.toStdString();
}

// The file name the dialog proposes for names that cannot be file names as they are.
class ProposedNameTest : public KestruneFixture {};

// Builds on KestruneFixture rather than CaptureFixture because it plugs in units of its own, with
// awkward names, before the program starts.
TEST_F(ProposedNameTest, SlashesColonsAndControlCharactersBecomeUnderscores) {
    const struct {
        // In the last name both the tab and the \x01 become underscores; the second is followed by
        // the one that sets off the date, hence the two in a row after "here".
        std::string unit;
        const char* pattern;
    } cases[] = {
        {"Site/North", R"(^Site_North_\d{4}-\d\d-\d\d_\d\d-\d\d-\d\d\.txt$)"},
        {"PBX:1", R"(^PBX_1_\d{4}-\d\d-\d\d_\d\d-\d\d-\d\d\.txt$)"},
        {"Tab\there\x01", R"(^Tab_here__\d{4}-\d\d-\d\d_\d\d-\d\d-\d\d\.txt$)"},
    };
    // Holds on to the units so that they exist for the whole test.
    std::vector<std::shared_ptr<SimulatedUnit>> units;
    for (const auto& c : cases) {
        units.push_back(PlugInUnit(c.unit));
    }
    StartProgram(static_cast<int>(std::size(cases)));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pattern);
        DeviceTerminal* terminal = nullptr;
        for (int row = 0; row < UnitList()->count(); ++row) {
            // Rows are found by the first three characters, Sit, PBX and Tab: they differ from
            // each other and contain none of the characters that get replaced.
            if (UnitList()->item(row)->text().startsWith(
                    QString::fromLatin1(c.unit.substr(0, 3).c_str()))) {
                UnitList()->setCurrentRow(row);
                QTest::mouseClick(ConnectButton(), Qt::LeftButton);
                ASSERT_TRUE(HandleEventsUntil([&] { return !VisibleTerminals().empty(); }));
                terminal = VisibleTerminals().back();
            }
        }
        ASSERT_NE(terminal, nullptr);
        QString proposed;
        OnNextModal<QFileDialog>([&](QFileDialog& dialog) {
            proposed = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->text();
            dialog.reject();
        });
        QTest::mouseClick(CaptureButton(terminal), Qt::LeftButton);
        EXPECT_TRUE(QRegularExpression(QString::fromLatin1(c.pattern)).match(proposed).hasMatch())
            << proposed.toStdString();
        // Closed before the next case, whose wait for a visible terminal would otherwise be met at
        // once by this one.
        QTest::mouseClick(CloseButton(terminal), Qt::LeftButton);
        ASSERT_TRUE(HandleEventsUntil([&] { return VisibleTerminals().empty(); }));
    }
}

TEST_F(CaptureOptionsTest, TheStatusLineShowsTheFiguresOfAKnownStream) {
    QLabel* status = StatusLine();
    ASSERT_NE(status, nullptr);
    ASSERT_TRUE(HandleEventsUntil([&] { return status->text().startsWith("Connected since "); }))
        << status->text().toStdString();
    // 3 lines the unit takes; 1001 bytes it sends, the last 5 a marker to wait for.
    for (const char* line : {"one", "two", "three"}) {
        TypeLine(m_terminal, QString::fromLatin1(line));
    }
    const QString path = PathOf("status.txt");
    PressCapture(path, false);

    // The capture is already on, so these bytes count both as received and as captured: 995 + 1 +
    // 5 = 1001 received, and one more in the file for the CR added before the LF.
    m_unit->QueueData(std::string(995, 'x') + "\n" + "<end>");
    ASSERT_TRUE(
        HandleEventsUntil([&] { return Output(m_terminal)->GetWindowText().endsWith("<end>"); }));
    // A second wait, because the marker on the screen does not prove that the status line has been
    // brought up to date too.
    ASSERT_TRUE(HandleEventsUntil([&] {
        return status->text().contains("1001 bytes received") &&
               status->text().contains("3 lines sent");
    })) << status->text().toStdString();
    // 995 letters, the LF stored as CR LF, and the marker.
    EXPECT_TRUE(status->text().contains("Capturing to status.txt (1002 bytes)"))
        << status->text().toStdString();
    // Ties the figure shown to the bytes really in the file.
    EXPECT_EQ(FileBytes(path).size(), 1002u);

    StopCapture();
    // Pulled out after the capture has stopped, so the line should keep the stream's totals but no
    // longer name a file.
    m_unit->PullOut();
    ASSERT_TRUE(HandleEventsUntil([&] { return status->text().startsWith("Disconnected since "); }))
        << status->text().toStdString();
    EXPECT_FALSE(status->text().contains("Capturing")) << status->text().toStdString();
    EXPECT_TRUE(status->text().contains("1001 bytes received")) << "the figures stay";
}

// The tool tip shows the status line whole; a file name that looks like HTML stays as it is.
TEST_F(CaptureOptionsTest, TheStatusLinesToolTipShowsAFileNameAsItIs) {
    QLabel* status = StatusLine();
    ASSERT_NE(status, nullptr);
#ifdef _WIN32
    // Windows allows no < or > in a name; entities read as markup just the same.
    const char* const name = "&lt;b&gt;x&amp;.txt";
#else
    const char* const name = "<b>x<br>.txt";
#endif
    PressCapture(PathOf(name), false);
    ASSERT_TRUE(HandleEventsUntil([&] {
        return status->text().contains(QStringLiteral("Capturing to ") + name);
    })) << status->text().toStdString();
    // As plain text the label shows the name's markup characters literally, so text() is what the
    // user reads and can serve as the reference for the tool tip.
    EXPECT_EQ(status->textFormat(), Qt::PlainText);
    QTextDocument shown;
    // Reads the tool tip as HTML and takes the text a reader would see. A name put in unescaped
    // would lose its tags: "<b>x<br>.txt" would come out as x, a line break and .txt.
    shown.setHtml(status->toolTip());
    EXPECT_EQ(shown.toPlainText().toStdString(), status->text().toStdString())
        << status->toolTip().toStdString();
}

}  // namespace
