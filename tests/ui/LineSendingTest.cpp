// Sending many lines from a terminal window: a pasted block (every way in), a command file, the
// pace (echo, prompt, delay), progress, cancel, a unit pulled out and back, Close during a send.
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDropEvent>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QMessageBox>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPointer>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <mutex>

#include "KestruneFixture.h"
#include "pacing/CommandFile.h"
#include "support/ChooseFile.h"
#include "ui/SendLinesDialog.h"

namespace {

// Every transfer the unit took, in order; answers each as the test's unit model says.
class Transfers {
public:
    // Echo returns the line with CR LF, and EchoAndPrompt adds the prompt without a line break:
    // "a\r" is answered by "a\r\nPBX> ".
    enum class Answer { Nothing, Echo, EchoAndPrompt };

    // The responder keeps a plain pointer to this object, so the object has to live for as long as
    // the unit may call it. It records the transfer first and decides on the reply afterwards, so
    // a line that gets no answer still counts as taken.
    void Install(SimulatedUnit& unit) {
        unit.SetResponder([this](SimulatedUnit& self, std::string_view written) {
            std::string reply;
            bool refuseNext = false;
            {
                // The lock covers the recording and the decision. The reply and the refusal are
                // carried out of the block in locals, so the unit is called back without m_mutex
                // being held.
                std::lock_guard lock(m_mutex);
                m_lines.emplace_back(written);
                const bool answer = m_answerUpTo == 0 || m_lines.size() <= m_answerUpTo;
                std::string_view line = written;
                // One carriage return comes off before CR LF is added; otherwise the echo would
                // end in CR CR LF.
                if (!line.empty() && line.back() == '\r') {
                    line.remove_suffix(1);
                }
                // Equality makes this fire once, on the line that reaches the count: that line is
                // still taken and the one after it is refused. Zero does not match, as the list
                // holds at least one line here.
                refuseNext = m_lines.size() == m_refuseAfter;
                if (answer && m_answer != Answer::Nothing) {
                    reply = std::string(line) + "\r\n";
                    if (m_answer == Answer::EchoAndPrompt) {
                        reply += "PBX> ";
                    }
                }
            }
            if (refuseNext) {
                self.SetRefuseWrites(true);
            }
            if (!reply.empty()) {
                self.QueueData(reply);
            }
        });
    }
    // 0: every line is answered; otherwise the first `count` only.
    void SetAnswer(Answer answer, std::size_t upTo = 0) {
        // The limit counts lines since the start of the test, not since this call. A test with
        // several rounds therefore passes the earlier total plus its own number, such as before +
        // 3.
        std::lock_guard lock(m_mutex);
        m_answer = answer;
        m_answerUpTo = upTo;
    }
    // The unit takes no write after the `count`th line in all (0: no such limit).
    void RefuseAfter(std::size_t count) {
        // This sets the trigger for a later line. Setting it back to 0 does not lift a refusal
        // already in force; that takes SetRefuseWrites(false) on the unit.
        std::lock_guard lock(m_mutex);
        m_refuseAfter = count;
    }
    std::vector<std::string> Lines() const {
        // Hands out a copy made under the lock, so a test can compare it while further transfers
        // come in.
        std::lock_guard lock(m_mutex);
        return m_lines;
    }
    std::size_t Count() const {
        std::lock_guard lock(m_mutex);
        return m_lines.size();
    }

private:
    // Guards the fields below, which the responder and the test both use; mutable so that the
    // const readers can lock it.
    mutable std::mutex m_mutex;
    std::vector<std::string> m_lines;
    Answer m_answer = Answer::Nothing;
    std::size_t m_answerUpTo = 0;
    std::size_t m_refuseAfter = 0;
};

// Counts from 1, so the first line is "set extension 101" and the thousandth "set extension 1100".
// The default suffix gives the lines as the unit should receive them; tests pass "\n" or "\r\n" to
// build the text that goes in.
std::vector<std::string> Numbered(std::size_t count, const std::string& suffix = "\r") {
    std::vector<std::string> lines;
    for (std::size_t i = 1; i <= count; ++i) {
        lines.push_back("set extension " + std::to_string(100 + i) + suffix);
    }
    return lines;
}

// The numbers have to match the data stored with the entries of the dialog's "wait" box, because
// AnswerQuestion looks the entry up by number.
enum class Wait { Nothing = 0, Echo = 1, Prompt = 2, Delay = 3 };

class LineSendingTest : public KestruneFixture {
protected:
    // The responder is installed before the terminal connects, so that the record covers the
    // connection from its beginning. A fatal failure in here keeps the test body from running, so
    // tests can use m_terminal without checking it.
    void SetUp() override {
        KestruneFixture::SetUp();
        ASSERT_TRUE(m_folder.isValid());
        m_unit = PlugInUnit("Alpha");
        m_transfers.Install(*m_unit);
        StartProgram(1);
        m_terminal = ConnectTo("Alpha");
        ASSERT_NE(m_terminal, nullptr);
    }

    // Answers the next question about sending lines: Send with that pace, or Cancel.
    void AnswerQuestion(bool send, Wait wait = Wait::Nothing, const QString& prompt = {},
                        int number = 1) {
        // Call this before the action that brings up the question, since it only sets up the
        // answer. Clearing both texts keeps those of an earlier round from passing for the new
        // ones.
        m_question.clear();
        m_preview.clear();
        // The arguments are captured by value because the handler runs after this method has
        // returned.
        OnNextModal<SendLinesDialog>([this, send, wait, prompt, number](SendLinesDialog& dialog) {
            m_question = dialog.findChild<QLabel*>(QStringLiteral("question"))->text();
            m_preview = dialog.findChild<QPlainTextEdit*>(QStringLiteral("preview"))->toPlainText();
            if (!send) {
                dialog.reject();
                return;
            }
            auto* choice = dialog.findChild<QComboBox*>(QStringLiteral("wait"));
            // Looked up by stored number, not by position, so the entries may be reordered without
            // harm to the tests.
            choice->setCurrentIndex(choice->findData(static_cast<int>(wait)));
            dialog.findChild<QLineEdit*>(QStringLiteral("prompt"))->setText(prompt);
            // The number goes to the field that belongs to the pace: 20 with Wait::Delay is
            // entered in "delay", while 60 with Wait::Echo is entered in "timeout".
            dialog
                .findChild<QSpinBox*>(
                    QString::fromLatin1(wait == Wait::Delay ? "delay" : "timeout"))
                ->setValue(number);
            dialog.findChild<QPushButton*>(QStringLiteral("send"))->click();
        });
    }

    // Writes the bytes exactly as given: without QIODevice::Text no line end is translated, and
    // the explicit size lets a zero byte through. The file is closed on return, so its content is
    // complete when the terminal reads it. EXPECT is used because ASSERT cannot leave a function
    // that returns a value.
    QString WriteFile(const char* name, const std::string& bytes) {
        const QString path = m_folder.filePath(QString::fromLatin1(name));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes.data(), static_cast<qint64>(bytes.size()));
        return path;
    }

    // Sets up the choice of file before the click that opens the file dialog. A test that expects
    // the question about the lines calls AnswerQuestion before this, as that question follows the
    // choice.
    void PressSendFile(const QString& path) {
        OnNextModal<QFileDialog>([path](QFileDialog& dialog) {
            EXPECT_TRUE(ChooseFile(dialog, path)) << path.toStdString();
        });
        QTest::mouseClick(m_terminal->Item<QPushButton>(IDC_SEND_FILE), Qt::LeftButton);
    }

    // Searches the whole output, so a message left from an earlier round matches as well. Tests
    // that wait for the same message again clear the output in between.
    bool Shows(const QString& text) const {
        return Output(m_terminal)->toPlainText().contains(text);
    }
    QWidget* Progress() const {
        return m_terminal->findChild<QWidget*>(QStringLiteral("sendProgress"));
    }
    QString ProgressText() const { return Progress()->findChild<QLabel*>()->text(); }
    QPushButton* CancelButton() const {
        return m_terminal->findChild<QPushButton*>(QStringLiteral("cancelSend"));
    }

    // Deletes the folder and the files written into it when the test object is destroyed.
    QTemporaryDir m_folder;
    std::shared_ptr<SimulatedUnit> m_unit;
    Transfers m_transfers;
    // Not owned here. The window is destroyed when it closes, and the pointer must not be used
    // after that.
    DeviceTerminal* m_terminal = nullptr;
    // This and m_preview are filled by AnswerQuestion's handler and stay empty until the dialog
    // has come up.
    QString m_question;
    QString m_preview;
};

// Mixes the three kinds of line end. CR LF has to count as one break, and the final CR has to end
// the third line without opening an empty fourth.
const char* const kBlock = "line one\r\nline two\nline three\r";
const std::vector<std::string> kBlockSent{"line one\r", "line two\r", "line three\r"};

// Runs the same block through each way in and expects the same question, preview and transfers.
// All rounds share one terminal and one record, so each round has to leave the input empty and
// enabled for the next.
TEST_F(LineSendingTest, APastedBlockGoesAsOneCarriageReturnLineEachWhicheverWayItCameIn) {
    const struct {
        const char* way;
        std::function<void(QLineEdit*)> paste;
    } ways[] = {
        {"Ctrl+V",
         [](QLineEdit* input) { QTest::keyClick(input, Qt::Key_V, Qt::ControlModifier); }},
        {"Shift+Insert",
         [](QLineEdit* input) { QTest::keyClick(input, Qt::Key_Insert, Qt::ShiftModifier); }},
        {"context menu's Paste", [](QLineEdit* input) { input->paste(); }},
        {"drop",
         [](QLineEdit* input) {
             // A drop needs the enter event first, as in a real drag. sendEvent delivers at once,
             // so the data can live on the stack.
             QMimeData data;
             data.setText(QString::fromLatin1(kBlock));
             QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &data, Qt::LeftButton,
                                   Qt::NoModifier);
             QApplication::sendEvent(input, &enter);
             QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
             QApplication::sendEvent(input, &drop);
         }},
    };
    std::size_t sentBefore = 0;
    for (const auto& way : ways) {
        SCOPED_TRACE(way.way);
        QApplication::clipboard()->setText(QString::fromLatin1(kBlock));
        Input(m_terminal)->setFocus();
        AnswerQuestion(true);
        way.paste(Input(m_terminal));
        ASSERT_TRUE(HandleEventsUntil([&] { return Shows("[Kestrune] Sent 3 lines."); }));
        EXPECT_EQ(m_question, "Send 3 lines to Alpha?");
        EXPECT_EQ(m_preview, "line one\nline two\nline three");
        const std::vector<std::string> all = m_transfers.Lines();
        // The record keeps the lines of earlier rounds: the second round starts with sentBefore at
        // 3, expects 6 in all and compares the last three.
        ASSERT_EQ(all.size(), sentBefore + 3);
        EXPECT_EQ(std::vector<std::string>(all.begin() + static_cast<long>(sentBefore), all.end()),
                  kBlockSent);
        sentBefore = all.size();
        EXPECT_TRUE(Input(m_terminal)->text().isEmpty());
        EXPECT_TRUE(Input(m_terminal)->isEnabled());
        // Without this, the "Sent 3 lines." of this round would end the next round's wait before
        // anything was sent.
        Output(m_terminal)->SetWindowText(QString());
        Output(m_terminal)->CatchUp();
    }
}

TEST_F(LineSendingTest, DecliningSendsNothingAndLeavesTheInputAsItWas) {
    QTest::keyClicks(Input(m_terminal), "draft");
    QApplication::clipboard()->setText(QString::fromLatin1(kBlock));
    bool asked = false;
    // Set up by hand instead of through AnswerQuestion, because the test needs a flag that tells
    // it the question was really asked.
    OnNextModal<SendLinesDialog>([&asked](SendLinesDialog& dialog) {
        asked = true;
        dialog.reject();
    });
    QTest::keyClick(Input(m_terminal), Qt::Key_V, Qt::ControlModifier);
    ASSERT_TRUE(HandleEventsUntil([&] { return asked; }));
    // Gives a send that was wrongly started the chance to show itself before the count is checked.
    HandleQueuedEvents();
    EXPECT_EQ(Input(m_terminal)->text(), "draft");
    EXPECT_EQ(m_transfers.Count(), 0u);
    // Enter afterwards sends the draft alone.
    QTest::keyClick(Input(m_terminal), Qt::Key_Return);
    ASSERT_TRUE(HandleEventsUntil([&] { return m_transfers.Count() == 1; }));
    EXPECT_EQ(m_transfers.Lines().front(), "draft\r");
}

TEST_F(LineSendingTest, TheInputsTextAndThePasteMakeTheLines) {
    // The paste lands behind the typed text, so "echo " and "one" join into the first line. The
    // second has no line break after it and is sent all the same, with its blanks in front and
    // behind.
    QTest::keyClicks(Input(m_terminal), "echo ");
    QApplication::clipboard()->setText(QStringLiteral("one\n  two "));
    AnswerQuestion(true);
    QTest::keyClick(Input(m_terminal), Qt::Key_V, Qt::ControlModifier);
    ASSERT_TRUE(HandleEventsUntil([&] { return Shows("[Kestrune] Sent 2 lines."); }));
    EXPECT_EQ(m_preview, "echo one\n  two ") << "blanks are part of a line";
    EXPECT_EQ(m_transfers.Lines(), (std::vector<std::string>{"echo one\r", "  two \r"}));
}

TEST_F(LineSendingTest, ASingleLineWithoutABreakStaysInTheInput) {
    QApplication::clipboard()->setText(QStringLiteral("status"));
    QTest::keyClick(Input(m_terminal), Qt::Key_V, Qt::ControlModifier);
    HandleQueuedEvents();
    EXPECT_EQ(Input(m_terminal)->text(), "status");
    // The cast gives null both when no modal window is open and when another kind is, so this
    // rules out the question about lines and nothing else.
    EXPECT_EQ(dynamic_cast<SendLinesDialog*>(QApplication::activeModalWidget()), nullptr)
        << "asked about one line";
    EXPECT_EQ(m_transfers.Count(), 0u);
}

// The file has CR LF line ends while the unit must receive a bare CR, so comparing with
// Numbered(1000) checks the conversion along with the number and order of the lines.
TEST_F(LineSendingTest, AFileOfAThousandLinesArrivesWholeAndInOrderWithEchoPacing) {
    m_transfers.SetAnswer(Transfers::Answer::Echo);
    std::string file;
    for (const std::string& line : Numbered(1000, "\r\n")) file += line;
    // Both handlers are set up before the click in PressSendFile: this one waits while the file
    // dialog is dealt with. The 10 is the time allowed for one echo, not for the whole file.
    AnswerQuestion(true, Wait::Echo, {}, 10);
    PressSendFile(WriteFile("commands.txt", file));
    ASSERT_TRUE(HandleEventsUntil([&] { return Shows("[Kestrune] Sent 1000 lines."); },
                                  std::chrono::seconds(60)));
    EXPECT_EQ(m_question, "Send 1000 lines to Alpha?");
    EXPECT_TRUE(m_preview.startsWith("set extension 101\nset extension 102\n"));
    // The preview shows the first five lines and counts the rest: 1000 - 5 = 995.
    EXPECT_TRUE(m_preview.endsWith("... and 995 more"));
    EXPECT_EQ(m_transfers.Lines(), Numbered(1000));
    EXPECT_FALSE(Progress()->isVisible());
    // Sent lines join the input history: Up recalls the last of them.
    QTest::keyClick(Input(m_terminal), Qt::Key_Up);
    EXPECT_EQ(Input(m_terminal)->text(), "set extension 1100");
}

TEST_F(LineSendingTest, AUnitThatStopsAnsweringStopsTheSendAtTheRightLine) {
    const struct {
        const char* what;
        Transfers::Answer answer;
        Wait wait;
        QString prompt;
        const char* message;
    } cases[] = {
        {"prompt", Transfers::Answer::EchoAndPrompt, Wait::Prompt, QStringLiteral("PBX> "),
         "[Kestrune] Sending stopped at line 4 of 10: the prompt \"PBX> \" did not arrive within "
         "1 s."},
        {"echo", Transfers::Answer::Echo, Wait::Echo, QString(),
         "[Kestrune] Sending stopped at line 4 of 10: its echo did not arrive within 1 s."},
    };
    std::size_t before = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        m_transfers.SetAnswer(c.answer, before + 3);
        QApplication::clipboard()->setText(QString::fromStdString([] {
            std::string block;
            for (const std::string& line : Numbered(10, "\n")) block += line;
            return block;
        }()));
        // The shortest time-out used here, so that the silence ends the send quickly; the 1 also
        // appears in the expected messages.
        AnswerQuestion(true, c.wait, c.prompt, 1);
        QTest::keyClick(Input(m_terminal), Qt::Key_V, Qt::ControlModifier);
        ASSERT_TRUE(HandleEventsUntil([&] { return Shows(QString::fromLatin1(c.message)); }));
        const std::vector<std::string> all = m_transfers.Lines();
        // Four lines, not three: the unanswered one did reach the unit.
        EXPECT_EQ(std::vector<std::string>(all.begin() + static_cast<long>(before), all.end()),
                  Numbered(4));
        before = all.size();
        EXPECT_TRUE(Input(m_terminal)->isEnabled());
        EXPECT_FALSE(Progress()->isVisible());
    }
}

TEST_F(LineSendingTest, ProgressAndCancelMidWay) {
    m_transfers.SetAnswer(Transfers::Answer::Echo, 5);
    std::string block;
    for (const std::string& line : Numbered(20, "\n")) block += line;
    QApplication::clipboard()->setText(QString::fromLatin1(block));
    AnswerQuestion(true, Wait::Echo, {}, 60);
    QTest::keyClick(Input(m_terminal), Qt::Key_V, Qt::ControlModifier);
    // The sixth line's echo never comes: the send waits there.
    ASSERT_TRUE(HandleEventsUntil([&] { return m_transfers.Count() == 6; }));
    // A wait of its own, since the unit can have recorded the line before the window shows the new
    // progress.
    ASSERT_TRUE(HandleEventsUntil([&] { return ProgressText() == "Line 6 of 20"; }));
    EXPECT_TRUE(Progress()->isVisible());
    EXPECT_FALSE(Input(m_terminal)->isEnabled()) << "typing during a send";
    EXPECT_FALSE(SendButton(m_terminal)->isEnabled());
    // The focus has moved to the cancel button, as the input it was in is disabled during the
    // send. It has to return to the input at the end.
    EXPECT_EQ(m_terminal->focusWidget(), CancelButton());
    // Replies show as they arrive.
    m_unit->QueueData("still here\r\n");
    ASSERT_TRUE(HandleEventsUntil([&] { return Shows("still here"); }));

    QTest::keyClick(CancelButton(), Qt::Key_Space);
    ASSERT_TRUE(HandleEventsUntil(
        [&] { return Shows("[Kestrune] Sending cancelled: 6 of 20 lines sent."); }));
    m_unit->QueueData("set extension 106\r\n");
    ASSERT_TRUE(HandleEventsUntil([&] { return Shows("set extension 106"); }));
    HandleQueuedEvents();
    EXPECT_EQ(m_transfers.Count(), 6u);
    EXPECT_FALSE(Progress()->isVisible());
    EXPECT_TRUE(Input(m_terminal)->isEnabled());
    EXPECT_EQ(m_terminal->focusWidget(), Input(m_terminal));
}

// Pulled out after line k was written (its echo never came), or while line k was still being
// written (the unit took nothing): either way lines k..N arrive once each when it is back.
TEST_F(LineSendingTest, AUnitPulledOutAndBackGetsEveryLineOnce) {
    const struct {
        const char* what;
        bool refuseWrites;
        const char* paused;
    } cases[] = {
        {"after line 4 was written", false, "[Kestrune] Sending paused at line 5 of 10"},
        {"while line 4 was being written", true, "[Kestrune] Sending paused at line 4 of 10"},
    };
    std::size_t before = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Both rounds end with the same "Sent 10 lines.", so the output of the first must be gone
        // before the second waits for it.
        Output(m_terminal)->SetWindowText(QString());
        Output(m_terminal)->CatchUp();
        std::string block;
        for (const std::string& line : Numbered(10, "\n")) block += line;
        QApplication::clipboard()->setText(QString::fromLatin1(block));
        AnswerQuestion(true, Wait::Echo, {}, 60);
        if (c.refuseWrites) {
            m_transfers.SetAnswer(Transfers::Answer::Echo);
            // The third line of this round is taken and turns the refusal on, so the fourth stays
            // pending in the unit and is not recorded.
            m_transfers.RefuseAfter(before + 3);
            QTest::keyClick(Input(m_terminal), Qt::Key_V, Qt::ControlModifier);
            ASSERT_TRUE(HandleEventsUntil([&] { return m_unit->WaitForPendingWrites(1, 0); }));
            ASSERT_TRUE(HandleEventsUntil([&] { return ProgressText() == "Line 4 of 10"; }));
            m_transfers.RefuseAfter(0);
        } else {
            // Here the fourth line is recorded but gets no echo, which is why the wait below is
            // for before + 4.
            m_transfers.SetAnswer(Transfers::Answer::Echo, before + 3);
            QTest::keyClick(Input(m_terminal), Qt::Key_V, Qt::ControlModifier);
            ASSERT_TRUE(HandleEventsUntil([&] { return m_transfers.Count() == before + 4; }));
            ASSERT_TRUE(HandleEventsUntil([&] { return ProgressText() == "Line 4 of 10"; }));
            m_transfers.SetAnswer(Transfers::Answer::Echo);
        }
        m_unit->PullOut();
        ASSERT_TRUE(HandleEventsUntil([&] { return Shows(QString::fromLatin1(c.paused)); }));
        EXPECT_TRUE(Progress()->isVisible());
        // Lifted before the unit is back, or the line that was pending would be refused again.
        m_unit->SetRefuseWrites(false);
        m_unit->PlugIn();
        ASSERT_TRUE(HandleEventsUntil([&] { return Shows("[Kestrune] Sent 10 lines."); },
                                      std::chrono::seconds(30)));
        const std::vector<std::string> all = m_transfers.Lines();
        // Comparing the exact list catches a line that went twice as well as one that was lost.
        EXPECT_EQ(std::vector<std::string>(all.begin() + static_cast<long>(before), all.end()),
                  Numbered(10));
        EXPECT_FALSE(Shows("[Kestrune] Line not sent")) << "a line that went again was reported";
        before = all.size();
    }
}

TEST_F(LineSendingTest, ALineTheUnitDoesNotTakeStopsTheSendAndIsReported) {
    m_transfers.SetAnswer(Transfers::Answer::Echo, 2);
    QApplication::clipboard()->setText(QStringLiteral("a\nb\nc\nd\n"));
    // With 60 s allowed for the echo, it is the writer giving up that stops the send, not the
    // echo's time-out.
    AnswerQuestion(true, Wait::Echo, {}, 60);
    m_transfers.RefuseAfter(2);
    QTest::keyClick(Input(m_terminal), Qt::Key_V, Qt::ControlModifier);
    // The writer gives the third line up after its 5 s time-out.
    ASSERT_TRUE(HandleEventsUntil(
        [&] {
            return Shows("[Kestrune] Sending stopped at line 3 of 4: the unit did not take it.");
        },
        std::chrono::seconds(15)));
    EXPECT_TRUE(Shows("[Kestrune] Line not sent: the unit did not accept it in time."));
    // Once the unit takes writes again, the line that was given up must not arrive late; the
    // record still ends with "b".
    m_unit->SetRefuseWrites(false);
    HandleQueuedEvents();
    EXPECT_EQ(m_transfers.Lines(), (std::vector<std::string>{"a\r", "b\r"}));
    EXPECT_TRUE(Input(m_terminal)->isEnabled());
}

TEST_F(LineSendingTest, CloseDuringASendEndsItAtOnceAndLeavesNoHalfLine) {
    std::string block;
    for (const std::string& line : Numbered(1000, "\n")) block += line;
    QApplication::clipboard()->setText(QString::fromLatin1(block));
    // This pace needs no answer from the unit, which stays silent in this test. The delay between
    // the lines leaves time to close the window midway.
    AnswerQuestion(true, Wait::Delay, {}, 20);
    QTest::keyClick(Input(m_terminal), Qt::Key_V, Qt::ControlModifier);
    ASSERT_TRUE(HandleEventsUntil([&] { return m_transfers.Count() >= 3; }));
    // Becomes null when the window is destroyed, which is how the test sees that the closing is
    // complete; m_terminal itself would be left dangling.
    QPointer<DeviceTerminal> terminal(m_terminal);
    QTest::mouseClick(CloseButton(m_terminal), Qt::LeftButton);
    ASSERT_TRUE(HandleEventsUntil([&] { return terminal.isNull(); }));
    // Taken once the window is gone: a line arriving after that would make the second count
    // differ.
    const std::size_t atClose = m_transfers.Count();
    HandleQueuedEvents();
    EXPECT_EQ(m_transfers.Count(), atClose);
    EXPECT_LT(atClose, 1000u);
    const std::vector<std::string> all = m_transfers.Lines();
    // How many lines got through depends on timing, so the record is compared with the first
    // atClose lines, whatever that number is. A cut, missing or repeated line breaks the match.
    EXPECT_EQ(all, Numbered(atClose)) << "a line cut or out of order";
}

TEST_F(LineSendingTest, ACommandFileThatIsNotTextOrTooLargeIsRefusedWithTheReason) {
    const struct {
        const char* name;
        // The length is given because a string built from the literal alone would end at the zero
        // byte: 6 + 1 + 4 + 1 = 12. The next case is one byte over the limit.
        std::string bytes;
        const char* reason;
    } cases[] = {
        {"binary.bin", std::string("status\0list\n", 12), "zero byte"},
        {"huge.txt", std::string(kCommandFileLimit + 1, 'x'), "larger than 1 MB"},
        {"empty.txt", "", "empty"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QString message;
        const QString path = WriteFile(c.name, c.bytes);
        // The message box follows the choice of the file, so its handler is set up inside this
        // one, before ChooseFile. The message is captured by reference and outlives the wait
        // below.
        OnNextModal<QFileDialog>([path, &message](QFileDialog& dialog) {
            OnNextModal<QMessageBox>([&message](QMessageBox& box) {
                message = box.text();
                box.accept();
            });
            EXPECT_TRUE(ChooseFile(dialog, path));
        });
        QTest::mouseClick(m_terminal->Item<QPushButton>(IDC_SEND_FILE), Qt::LeftButton);
        ASSERT_TRUE(HandleEventsUntil([&] { return !message.isEmpty(); }));
        // The message has to name the file as well as the reason for refusing it.
        EXPECT_TRUE(message.contains(QString::fromLatin1(c.name))) << message.toStdString();
        EXPECT_TRUE(message.contains(QString::fromLatin1(c.reason))) << message.toStdString();
    }
    HandleQueuedEvents();
    EXPECT_EQ(m_transfers.Count(), 0u);
}

TEST_F(LineSendingTest, SendFileIsReachedByKeyboard) {
    Input(m_terminal)->setFocus();
    // The focused widget is asked for again before each key, since Tab moves the focus: two steps
    // lead from the input to the button.
    QTest::keyClick(m_terminal->focusWidget(), Qt::Key_Tab);
    QTest::keyClick(m_terminal->focusWidget(), Qt::Key_Tab);
    ASSERT_EQ(m_terminal->focusWidget(), m_terminal->Item<QPushButton>(IDC_SEND_FILE));
    bool shown = false;
    OnNextModal<QFileDialog>([&shown](QFileDialog& dialog) {
        shown = true;
        dialog.reject();
    });
    // Space presses the focused button, so the file dialog opens without the mouse.
    QTest::keyClick(m_terminal->focusWidget(), Qt::Key_Space);
    ASSERT_TRUE(HandleEventsUntil([&] { return shown; }));
}

}  // namespace
