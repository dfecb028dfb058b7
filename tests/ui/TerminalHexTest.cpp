// The hex view in a terminal window, by keyboard and mouse as a user would: Ctrl+H from the
// input and back, the entry in the output's menu, Tab reaching the view in the output's place,
// and received blocks leaving the focus in it.
#include <QAction>
#include <QContextMenuEvent>
#include <QMenu>
#include <QPointer>
#include <QTest>
#include <QTimer>

#include "KestruneFixture.h"
#include "ui/HexView.h"

namespace {

class TerminalHexTest : public KestruneFixture {
protected:
    void SetUp() override {
        KestruneFixture::SetUp();
        PlugInUnit("Alpha");
        StartProgram(1);
        m_terminal = ConnectTo("Alpha");
        ASSERT_TRUE(m_terminal);
        QApplication::setActiveWindow(m_terminal);
        ASSERT_TRUE(HandleEventsUntil([&] { return QApplication::activeWindow() == m_terminal; }));
    }

    QPointer<DeviceTerminal> m_terminal;
};

TEST_F(TerminalHexTest, CtrlHFromTheInputTabAndTheMenu) {
    Deliver(m_terminal, std::string("PBX\0> ", 6));
    OutputField* output = Output(m_terminal);
    ASSERT_TRUE(HandleEventsUntil([&] { return output->Received().Size() == 6; }));
    Input(m_terminal)->setFocus();
    QTest::keyClick(Input(m_terminal), Qt::Key_H, Qt::ControlModifier);
    ASSERT_TRUE(output->HexShown()) << "Ctrl+H works from the input";
    EXPECT_TRUE(output->Hex()->isVisible());
    EXPECT_EQ(output->Hex()->VisibleRows().front().left(27), "00000000  50 42 58 00 3e 20");
    EXPECT_TRUE(Input(m_terminal)->hasFocus()) << "the focus stays where the user was";
    EXPECT_TRUE(Input(m_terminal)->text().isEmpty()) << "the key typed nothing";

    // Shift+Tab from the input goes back to where the output is: the hex view now.
    QTest::keyClick(Input(m_terminal), Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(m_terminal->focusWidget(), output->Hex());
    // A block arriving leaves the focus there, the view showing it.
    Deliver(m_terminal, "x");
    ASSERT_TRUE(HandleEventsUntil([&] { return output->Received().Size() == 7; }));
    EXPECT_EQ(m_terminal->focusWidget(), output->Hex());
    EXPECT_EQ(output->Hex()->VisibleRows().front().left(30), "00000000  50 42 58 00 3e 20 78");
    QTest::keyClick(output->Hex(), Qt::Key_Tab);
    EXPECT_EQ(m_terminal->focusWidget(), Input(m_terminal)) << "Tab goes on to the input";

    // The menu, on the hex view: its copies, then the entry that shows the text again.
    QStringList offered;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (menu == nullptr) {
            return;
        }
        poll.stop();
        for (QAction* action : menu->actions()) {
            if (!action->isSeparator()) {
                offered << action->text();
            }
        }
        for (QAction* action : menu->actions()) {
            if (action->text() == "Show as &hex") {
                menu->close();
                action->trigger();
                return;
            }
        }
        menu->close();
    });
    poll.start(10);
    const QPoint at(10, 10);
    QContextMenuEvent event(QContextMenuEvent::Keyboard, at, output->Hex()->mapToGlobal(at));
    QApplication::sendEvent(output->Hex()->viewport(), &event);
    EXPECT_EQ(offered.mid(0, 4),
              (QStringList{"&Copy as hex", "Copy as &text", "Select &All", "Show as &hex"}));
    EXPECT_FALSE(output->HexShown()) << "the entry shows the text again";
    EXPECT_FALSE(output->Hex()->isVisible());
    EXPECT_EQ(output->GetWindowText(), "PBX> x");
}

}  // namespace
