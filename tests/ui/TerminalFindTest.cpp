// The terminal window's find bar and time stamps, driven by keys as a user would: matches across
// received blocks, stepping both ways, a current match and a view that stay put while text
// arrives, Escape back to the input.
#include <QCheckBox>
#include <QPointer>
#include <QScrollBar>
#include <QTest>
#include <string>
#include <vector>

#include "KestruneFixture.h"
#include "support/PaintedPicture.h"
#include "ui/FindBar.h"

namespace {

// Works the find bar of a connected terminal by keys and compares the bar's position text with the
// selection, marks and scroll value of the output. The fixture connects one unit and keeps its
// terminal and bar; the tests then push in received blocks and wait for the output to show them
// before judging it. FindBarOf tries a dynamic_cast on every descendant widget and returns null if
// none is a FindBar, which SetUp turns into a failure. Within a test the steps build on each
// other, since the current match carries over from one key to the next.
FindBar* FindBarOf(DeviceTerminal* terminal) {
    for (QWidget* child : terminal->findChildren<QWidget*>()) {
        if (auto* bar = dynamic_cast<FindBar*>(child)) {
            return bar;
        }
    }
    return nullptr;
}

class TerminalFindTest : public KestruneFixture {
protected:
    void SetUp() override {
        KestruneFixture::SetUp();
        PlugInUnit("Alpha");
        StartProgram(1);
        m_terminal = ConnectTo("Alpha");
        // A fatal failure in SetUp makes googletest skip the test body, so the tests use
        // m_terminal and m_bar without checking them again.
        ASSERT_TRUE(m_terminal);
        QApplication::setActiveWindow(m_terminal);
        ASSERT_TRUE(HandleEventsUntil([&] { return QApplication::activeWindow() == m_terminal; }));
        m_bar = FindBarOf(m_terminal);
        ASSERT_NE(m_bar, nullptr);
    }

    // Joins the lines into a single block, numbered from 0, so 40 lines of "after" end with "after
    // 39".
    void DeliverLines(int count, const std::string& prefix) {
        std::string block;
        for (int i = 0; i < count; ++i) {
            block += prefix + " " + std::to_string(i) + "\r\n";
        }
        Deliver(m_terminal, block);
    }

    // Waits until the output's picture shows everything received.
    void WaitForPicture(const QString& ending) {
        // The ending must be text that is not yet at the end of the output, or the wait is over at
        // once. It uses a bare line feed although the unit sends "\r\n".
        ASSERT_TRUE(
            HandleEventsUntil([&] { return Output(m_terminal)->toPlainText().endsWith(ending); }));
    }

    // Becomes null by itself if the terminal is destroyed.
    QPointer<DeviceTerminal> m_terminal;
    // A descendant of the terminal and destroyed with it, so it is valid only while m_terminal is
    // not null.
    FindBar* m_bar = nullptr;
};

TEST_F(TerminalFindTest, FindsAcrossBlocksStepsBothWaysAndKeepsItsMatchWhileTextArrives) {
    DeliverLines(40, "before");
    Deliver(m_terminal, "an ala");
    Deliver(m_terminal, "rm here\r\n");  // one match split across two blocks
    DeliverLines(40, "between");
    Deliver(m_terminal, "ALARM there\r\n");
    DeliverLines(40, "after");
    WaitForPicture("after 39\n");
    OutputField* output = Output(m_terminal);

    QTest::keyClick(Input(m_terminal), Qt::Key_F, Qt::ControlModifier);
    ASSERT_TRUE(m_bar->isVisible());
    EXPECT_EQ(m_terminal->focusWidget(), m_bar->Term());
    QTest::keyClicks(m_bar->Term(), "alarm");
    EXPECT_EQ(m_bar->Position(), "1 of 2");
    EXPECT_EQ(output->SelectedText(), "alarm");

    const struct {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        const char* position;
        const char* selected;
    } steps[] = {
        {Qt::Key_Return, Qt::NoModifier, "2 of 2", "ALARM"},
        {Qt::Key_Return, Qt::NoModifier, "1 of 2", "alarm"},  // wraps at the end
        {Qt::Key_Return, Qt::ShiftModifier, "2 of 2", "ALARM"},
        {Qt::Key_F3, Qt::NoModifier, "1 of 2", "alarm"},
        {Qt::Key_F3, Qt::ShiftModifier, "2 of 2", "ALARM"},
        {Qt::Key_Enter, Qt::ShiftModifier, "1 of 2", "alarm"},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.position);
        QTest::keyClick(m_bar->Term(), step.key, step.modifiers);
        EXPECT_EQ(m_bar->Position(), step.position);
        EXPECT_EQ(output->SelectedText(), step.selected);
    }
    EXPECT_TRUE(Input(m_terminal)->text().isEmpty()) << "Enter in the bar sends nothing";

    m_bar->MatchCase()->click();
    EXPECT_EQ(m_bar->Position(), "1 of 1");
    EXPECT_EQ(output->SelectedText(), "alarm");
    m_bar->MatchCase()->click();
    EXPECT_EQ(m_bar->Position(), "1 of 2");
    QTest::keyClicks(m_bar->Term(), "z");
    EXPECT_EQ(m_bar->Position(), "No matches");
    EXPECT_FALSE(output->HasSelection()) << "the last term's match is not kept";
    QTest::keyClick(m_bar->Term(), Qt::Key_Backspace);
    EXPECT_EQ(m_bar->Position(), "1 of 2");

    // More text, with another match, while the bar is open: the current match, the selection and
    // the view stay where they are, the count grows, and the focus stays in the bar.
    const int scrolledTo = output->verticalScrollBar()->value();
    const qsizetype selectionStart = output->SelectionStart();
    Deliver(m_terminal, "one more ala");
    Deliver(m_terminal, "rm\r\n");
    DeliverLines(60, "later");
    ASSERT_TRUE(HandleEventsUntil([&] { return m_bar->Position() == "1 of 3"; }))
        << m_bar->Position().toStdString();
    WaitForPicture("later 59\n");
    EXPECT_EQ(output->verticalScrollBar()->value(), scrolledTo);
    EXPECT_EQ(output->SelectionStart(), selectionStart);
    EXPECT_EQ(m_terminal->focusWidget(), m_bar->Term());
    // Every match marked, the new one too: each shows its mark when scrolled into sight.
    const std::vector<qsizetype> matches = output->Find("alarm", false);
    ASSERT_EQ(matches.size(), 3U);
    for (const qsizetype match : matches) {
        if (match != selectionStart) {  // the current match shows as the selection
            output->ScrollToPosition(match);
            EXPECT_TRUE(ShowsFindMark(*output, match)) << match;
        }
    }
    QTest::keyClick(m_bar->Term(), Qt::Key_F3, Qt::ShiftModifier);
    EXPECT_EQ(m_bar->Position(), "3 of 3") << "the new match is found";

    QTest::keyClick(m_bar->Term(), Qt::Key_Escape);
    EXPECT_FALSE(m_bar->isVisible());
    EXPECT_TRUE(m_terminal->isVisible()) << "Escape closes the bar, not the window";
    EXPECT_EQ(m_terminal->focusWidget(), Input(m_terminal));
    output->ScrollToPosition(matches.front());
    EXPECT_EQ(FindMarkPixels(*output), 0) << "no marks left";
}

TEST_F(TerminalFindTest, TheViewStaysWhileTheBarIsOpenAndFollowsAgainAfter) {
    DeliverLines(100, "line");
    WaitForPicture("line 99\n");
    QScrollBar* bar = Output(m_terminal)->verticalScrollBar();
    // Without a scroll range the value would equal the maximum at all times, and the checks on
    // following would prove nothing.
    ASSERT_GT(bar->maximum(), 0);
    ASSERT_EQ(bar->value(), bar->maximum());

    QTest::keyClick(Input(m_terminal), Qt::Key_F, Qt::ControlModifier);
    HandleQueuedEvents();           // the bar has taken its room from the output
    bar->setValue(bar->maximum());  // and the user reads the last lines
    const int scrolledTo = bar->value();
    DeliverLines(50, "more");
    WaitForPicture("more 49\n");
    EXPECT_EQ(bar->value(), scrolledTo) << "no jump while the bar is in use";
    EXPECT_LT(bar->value(), bar->maximum());

    QTest::keyClick(m_bar->Term(), Qt::Key_Escape);
    // The view was left above the end by the 50 "more" lines, so it has to be put back at the
    // bottom before following can be expected.
    bar->setValue(bar->maximum());
    DeliverLines(50, "last");
    WaitForPicture("last 49\n");
    EXPECT_EQ(bar->value(), bar->maximum()) << "at the bottom again, the view follows";
}

TEST_F(TerminalFindTest, TimeStampsAndFindAreReachedByKeysAndByTheMenusActions) {
    OutputField* output = Output(m_terminal);
    EXPECT_FALSE(output->TimeStampsShown()) << "off by default";
    QTest::keyClick(Input(m_terminal), Qt::Key_T, Qt::ControlModifier);
    EXPECT_TRUE(output->TimeStampsShown());
    // The lone carriage return ends the line "one" just as "\r\n" ends "two", and "two" is begun
    // in one block and finished in the next.
    Deliver(m_terminal, "one\rtw");
    Deliver(m_terminal, "o\r\n");
    WaitForPicture("one\ntwo\n");
    const QStringList stamps = output->ShownTimeStamps();
    ASSERT_GE(stamps.size(), 3);
    // Covers the stamps of "one" and "two", the second and third from the end. Counting from the
    // end allows for earlier lines in the output; the last entry belongs to the empty line after
    // "two".
    for (qsizetype i = stamps.size() - 3; i < stamps.size() - 1; ++i) {
        EXPECT_TRUE(QTime::fromString(stamps[i], "HH:mm:ss.zzz").isValid())
            << stamps[i].toStdString();
    }
    EXPECT_EQ(stamps.back(), "") << "the line not begun yet has no stamp";
    EXPECT_FALSE(output->GetWindowText().contains(stamps.front())) << "stamps are not text";
    QTest::keyClick(Input(m_terminal), Qt::Key_T, Qt::ControlModifier);
    EXPECT_FALSE(output->TimeStampsShown());

    // Triggers the action itself, so no menu has to be opened.
    output->FindAction()->trigger();  // "Find..." in the output's menu
    EXPECT_TRUE(m_bar->isVisible());
    EXPECT_EQ(m_terminal->focusWidget(), m_bar->Term());
    QTest::keyClick(m_bar->Term(), Qt::Key_Escape);
    EXPECT_EQ(m_terminal->focusWidget(), Input(m_terminal));

    // F3 with the bar closed opens it again, with the last term.
    QTest::keyClick(Input(m_terminal), Qt::Key_F3);
    EXPECT_TRUE(m_bar->isVisible());
}

}  // namespace
