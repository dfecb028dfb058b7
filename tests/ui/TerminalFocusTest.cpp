// Keyboard focus and buttons while a unit talks: a received block moves the focus to the input
// only from nowhere or from an output field the user did not tab to or select in, so a button
// reached by Tab or being pressed with the mouse keeps working, and a key meant for a button
// never becomes a line to the unit; after the capture button the input has the focus again.
#include <QFileDialog>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <atomic>
#include <memory>
#include <string_view>

#include "KestruneFixture.h"
#include "support/ChooseFile.h"
#include "support/NextModal.h"
#include "unit/SystemRegistry.h"

namespace {

class TerminalFocusTest : public KestruneFixture {
protected:
    void SetUp() override {
        KestruneFixture::SetUp();
        m_unit = PlugInUnit("Alpha");
        StartProgram(1);
        m_terminal = ConnectTo("Alpha");
        ASSERT_TRUE(m_terminal);
        QApplication::setActiveWindow(m_terminal);
    }

    // The unit sends numbered lines without pause from now on.
    void StartFlood() {
        auto number = std::make_shared<std::atomic<int>>(0);
        m_unit->SetReadSource(
            [number](char* buffer, std::uint32_t capacity) -> std::optional<std::uint32_t> {
                const std::string line = "line " + std::to_string((*number)++) + "\r\n";
                const auto count =
                    static_cast<std::uint32_t>(std::min<std::size_t>(line.size(), capacity));
                std::copy_n(line.data(), count, buffer);
                return count;
            });
    }

    // Waits until the terminal has handled at least one more batch.
    void WaitForMoreOutput() {
        const QString before = Output(m_terminal)->GetWindowText();
        ASSERT_TRUE(HandleEventsUntil(
            [&] { return !m_terminal.isNull() && Output(m_terminal)->GetWindowText() != before; }));
    }

    std::shared_ptr<SimulatedUnit> m_unit;
    QPointer<DeviceTerminal> m_terminal;
};

TEST_F(TerminalFocusTest, ABlockMovesTheFocusToTheInputOnlyFromTheOutputOrFromNowhere) {
    DeviceTerminal* terminal = m_terminal;
    const struct {
        const char* where;
        QWidget* before;
        QWidget* after;
    } cases[] = {
        {"Close", CloseButton(terminal), CloseButton(terminal)},
        {"Capture", CaptureButton(terminal), CaptureButton(terminal)},
        {"Send", SendButton(terminal), SendButton(terminal)},
        {"output", Output(terminal), Input(terminal)},
        {"output, text selected", Output(terminal), Output(terminal)},
        {"input", Input(terminal), Input(terminal)},
        {"nowhere", nullptr, Input(terminal)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.where);
        if (c.before != nullptr) {
            c.before->setFocus();
        } else if (QWidget* focused = terminal->focusWidget()) {
            focused->clearFocus();
        }
        if (std::string_view(c.where) == "output, text selected") {
            ASSERT_TRUE(
                HandleEventsUntil([&] { return !Output(terminal)->toPlainText().isEmpty(); }));
            Output(terminal)->SelectAll();  // the user is about to copy
            ASSERT_TRUE(Output(terminal)->HasSelection());
        }
        ASSERT_EQ(terminal->focusWidget(), c.before);
        Deliver(terminal, "block\r\n");
        EXPECT_EQ(terminal->focusWidget(), c.after);
    }
}

TEST_F(TerminalFocusTest, TabToCloseThenSpaceClosesWhileTheUnitStreamsAndSendsNothing) {
    StartFlood();
    WaitForMoreOutput();
    Input(m_terminal)->setFocus();
    for (int tab = 0; tab < 4; ++tab) {  // input, Send, Send file..., Capture, Close
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        WaitForMoreOutput();
    }
    ASSERT_EQ(QApplication::focusWidget(), CloseButton(m_terminal));
    QTest::keyPress(CloseButton(m_terminal), Qt::Key_Space);
    WaitForMoreOutput();
    QTest::keyRelease(CloseButton(m_terminal), Qt::Key_Space);
    ASSERT_TRUE(HandleEventsUntil([&] { return m_terminal.isNull(); }))
        << "Space on Close did not close the terminal";
    EXPECT_EQ(m_unit->Written(), "") << "a key meant for a button reached the unit";
}

TEST_F(TerminalFocusTest, AMouseClickOnAButtonWorksWhileBlocksArrive) {
    StartFlood();
    WaitForMoreOutput();
    QTest::mousePress(CloseButton(m_terminal), Qt::LeftButton);
    WaitForMoreOutput();
    WaitForMoreOutput();
    ASSERT_TRUE(CloseButton(m_terminal)->isDown()) << "an arriving block cancelled the press";
    QTest::mouseRelease(CloseButton(m_terminal), Qt::LeftButton);
    ASSERT_TRUE(HandleEventsUntil([&] { return m_terminal.isNull(); }));
    EXPECT_EQ(m_unit->Written(), "");
}

// A user starts capture with the mouse and types the next command: it goes to the unit, and its
// spaces do not press the capture button (which would stop the capture). Stopping opens no
// dialog: the focus stays on the button, so that a Space meant for it (to start again) never
// becomes a line to the unit.
TEST_F(TerminalFocusTest, AfterTheCaptureDialogTypingGoesToTheUnitAfterStopTheButtonKeepsTheFocus) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    int files = 0;  // a new file each time: no question about replacing one
    const struct {
        const char* press;
        bool byKey;  // Space on the focused button, else a mouse click
        bool dialog;
        const char* typed;  // then typed, where the focus is
    } steps[] = {
        {"start", false, true, "show all units"},
        {"stop", false, false, ""},
        {"start again by key", true, true, "list a b"},
        {"stop by key", true, false, ""},
    };
    std::string written;
    for (const auto& step : steps) {
        SCOPED_TRACE(step.press);
        bool dialogShown = false;
        if (step.dialog) {
            OnNextModal<QFileDialog>([&](QFileDialog& dialog) {
                dialogShown = true;
                EXPECT_TRUE(ChooseFile(
                    dialog, folder.filePath(QStringLiteral("typed-%1.txt").arg(++files))));
            });
        }
        if (step.byKey) {
            CaptureButton(m_terminal)->setFocus(Qt::TabFocusReason);
            QTest::keyClick(CaptureButton(m_terminal), Qt::Key_Space);
        } else {
            QTest::mouseClick(CaptureButton(m_terminal), Qt::LeftButton);
        }
        EXPECT_EQ(dialogShown, step.dialog);
        QApplication::setActiveWindow(m_terminal);  // back from a dialog, as a window manager does
        EXPECT_EQ(CaptureButton(m_terminal)->text(),
                  step.dialog ? QStringLiteral("Stop capture") : QStringLiteral("Start capture"));
        EXPECT_EQ(QApplication::focusWidget(),
                  step.dialog ? static_cast<QWidget*>(Input(m_terminal))
                              : static_cast<QWidget*>(CaptureButton(m_terminal)));
        if (step.typed[0] != '\0') {
            QTest::keyClicks(QApplication::focusWidget(), QString::fromLatin1(step.typed));
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
            written += std::string(step.typed) + '\r';
            ASSERT_TRUE(HandleEventsUntil([&] { return m_unit->Written() == written; }))
                << "the unit got \"" << m_unit->Written() << '"';
        }
    }
    // After the last stop, the next Space starts capture again: the dialog, not a line.
    bool asked = false;
    OnNextModal<QFileDialog>([&](QFileDialog& dialog) {
        asked = true;
        dialog.reject();
    });
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    EXPECT_TRUE(asked);
    HandleQueuedEvents();
    EXPECT_EQ(m_unit->Written(), written);
}

}  // namespace
