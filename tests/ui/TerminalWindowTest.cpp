// The terminal window: the road of a unit from Connect to Close, sending, showing, the output
// bound, connection state, focus, the keys and requests it ignores, lines reported as not sent,
// recall of sent lines, names, fonts and where new windows go; a backlog taken in steps.
#include <QFileDialog>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QMessageBox>
#include <QPointer>
#include <QRegularExpression>
#include <QScreen>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QWindow>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <thread>

#include "KestruneFixture.h"
#include "support/ChooseFile.h"
#include "support/NextModal.h"
#include "ui/DialogUnits.h"
#include "unit/SystemRegistry.h"

namespace {

using TerminalWindowTest = KestruneFixture;

// Looks in the held text that GetWindowText returns, not in the document that toPlainText reads.
// The program's own notices are therefore not found here, and line ends keep the CR LF the unit
// sent, which is why callers look for "hello\r\n".
bool Shows(DeviceTerminal* terminal, const QString& text) {
    return Output(terminal)->GetWindowText().contains(text);
}

// One unit goes through every state in turn, so each step relies on the one before. The waits on
// title, text and pointer keep the steps in order, because the window learns of the unit's changes
// only while events are handled.
TEST_F(TerminalWindowTest, TheRoadOfAUnitFromConnectToCloseAndBack) {
    auto unit = PlugInUnit("Alpha");
    StartProgram(1);
    // A QPointer, because Close destroys the window: it turns null at that moment, which the waits
    // after the click on Close test for.
    QPointer<DeviceTerminal> terminal = ConnectTo("Alpha");
    ASSERT_TRUE(terminal);
    EXPECT_EQ(terminal->windowTitle(), "Terminal for Alpha");
    EXPECT_FALSE(ConnectButton()->isEnabled());
    // Selecting the unit again is a second way to turn Connect on, so the button is checked both
    // before and after it.
    SelectUnit("Alpha");
    EXPECT_FALSE(ConnectButton()->isEnabled()) << "an open unit offered Connect";
    EXPECT_EQ(terminal->focusWidget(), Input(terminal));

    TypeLine(terminal, "abc");
    EXPECT_TRUE(HandleEventsUntil(
        [&] { return unit->Written() == "abc\r"; }));  // written on the unit's writer thread
    EXPECT_TRUE(Input(terminal)->text().isEmpty());
    EXPECT_EQ(terminal->focusWidget(), Input(terminal));
    unit->QueueData("hello\r\n");
    ASSERT_TRUE(HandleEventsUntil([&] { return Shows(terminal, "hello\r\n"); }));
    // Checked after the unit's answer has come in, so an echo of the earlier line would have had
    // time to appear.
    EXPECT_FALSE(Shows(terminal, "abc")) << "what is sent is not shown";

    unit->PullOut();
    ASSERT_TRUE(HandleEventsUntil(
        [&] { return terminal->windowTitle() == "Terminal for Alpha disconnected!"; }));
    // Only the controls that need the unit are switched off. Capture and Close stay usable, so a
    // running capture can be ended and the window left while the unit is away.
    EXPECT_FALSE(Input(terminal)->isEnabled());
    EXPECT_FALSE(SendButton(terminal)->isEnabled());
    EXPECT_TRUE(CaptureButton(terminal)->isEnabled());
    EXPECT_TRUE(CloseButton(terminal)->isEnabled());

    unit->PlugIn();
    ASSERT_TRUE(HandleEventsUntil([&] { return terminal->windowTitle() == "Terminal for Alpha"; }));
    EXPECT_TRUE(Input(terminal)->isEnabled());
    EXPECT_TRUE(SendButton(terminal)->isEnabled());
    // Qt moves the focus off a widget that is disabled, so the input has it here only if it was
    // given back when the unit returned.
    EXPECT_EQ(terminal->focusWidget(), Input(terminal));
    // The text differs from all that came before, so the wait cannot be met by what the field
    // already holds.
    unit->QueueData("again");
    ASSERT_TRUE(HandleEventsUntil([&] { return Shows(terminal, "again"); }));

    QTest::mouseClick(CloseButton(terminal), Qt::LeftButton);
    // The window may be gone at once or be deleted a little later. Both pass, as long as a window
    // that still exists is hidden.
    EXPECT_FALSE(terminal.isNull() ? false : terminal->isVisible());
    ASSERT_TRUE(HandleEventsUntil([&] { return terminal.isNull(); }));
    // Still selected: Connect turns on again once the unit is closed.
    EXPECT_TRUE(HandleEventsUntil([&] { return ConnectButton()->isEnabled(); }));
    SelectUnit("Alpha");
    EXPECT_TRUE(ConnectButton()->isEnabled());
    DeviceTerminal* reopened = ConnectTo("Alpha");
    ASSERT_NE(reopened, nullptr);
    // Text reaching the new window shows that closing the first one left the unit free to be
    // opened and read again.
    unit->QueueData("back");
    ASSERT_TRUE(HandleEventsUntil([&] { return Shows(reopened, "back"); }));
}

// The unit going and coming back is marked in the output with the time, on a line of its own
// after what the unit had sent, also when that ended mid-line; the unit's later text reads as
// before. The marks are the program's words: neither held text nor captured.
TEST_F(TerminalWindowTest, TheUnitGoingAndComingBackIsMarkedInTheOutput) {
    auto unit = PlugInUnit("Alpha");
    StartProgram(1);
    DeviceTerminal* terminal = ConnectTo("Alpha");
    ASSERT_NE(terminal, nullptr);
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString path = folder.filePath(QStringLiteral("capture.txt"));
    // The handler is set before the click, because the click opens the modal file dialog and
    // something must be ready to answer it.
    OnNextModal<QFileDialog>([&](QFileDialog& dialog) { EXPECT_TRUE(ChooseFile(dialog, path)); });
    QTest::mouseClick(CaptureButton(terminal), Qt::LeftButton);
    ASSERT_EQ(CaptureButton(terminal)->text(), "Stop capture");

    // The second line has no line end. That is the case in which the notice has to start a new
    // line itself, seen as "PBX> \n" in the pattern below.
    unit->QueueData("ready\r\nPBX> ");
    ASSERT_TRUE(HandleEventsUntil([&] { return Shows(terminal, "PBX> "); }));
    unit->PullOut();
    ASSERT_TRUE(HandleEventsUntil(
        [&] { return terminal->windowTitle() == "Terminal for Alpha disconnected!"; }));
    unit->PlugIn();
    ASSERT_TRUE(HandleEventsUntil([&] { return terminal->windowTitle() == "Terminal for Alpha"; }));
    unit->QueueData("banner\r\n");
    ASSERT_TRUE(HandleEventsUntil([&] { return Shows(terminal, "banner\r\n"); }));
    // The wait above looks at the held text, and the document on screen can lag behind it. The
    // document is brought up to date before it is compared.
    Output(terminal)->CatchUp();

    // Anchored at both ends, so an extra notice or blank line fails the match. The times vary and
    // are matched by digits only, and line ends are a single "\n" because that is how toPlainText
    // gives them.
    const QRegularExpression shown(
        QStringLiteral(R"(^ready\nPBX> \n\[Kestrune\] Unit disconnected at \d\d:\d\d:\d\d\.\n)"
                       R"(\[Kestrune\] Unit connected again at \d\d:\d\d:\d\d\.\nbanner\n$)"));
    EXPECT_TRUE(shown.match(Output(terminal)->toPlainText()).hasMatch())
        << Output(terminal)->toPlainText().toStdString();
    // The held text runs on from "PBX> " straight to "banner": neither the notices nor the line
    // break put in before them on screen are part of it.
    EXPECT_EQ(Output(terminal)->GetWindowText(), "ready\r\nPBX> banner\r\n");
    // This second click stops the capture, so the file is complete before it is read.
    QTest::mouseClick(CaptureButton(terminal), Qt::LeftButton);
    // Opened as binary so that reading changes no line ends, since the exact bytes are compared.
    std::ifstream file(path.toStdString(), std::ios::binary);
    const std::string captured((std::istreambuf_iterator<char>(file)),
                               std::istreambuf_iterator<char>());
    // The capture writes each LF as CR LF and keeps the CR that was received, so "ready\r\n"
    // becomes "ready\r\r\n" in the file.
    EXPECT_EQ(captured, "ready\r\r\nPBX> banner\r\r\n");
}

// The two units differ only in the " @ site-a" ending, so a notice matched by the rest of the name
// would wrongly turn up in the local unit's terminal too.
TEST_F(TerminalWindowTest, ALostSiteLinkIsMarkedWithItsReasonInThatSitesTerminalsOnly) {
    auto siteUnit = PlugInUnit("Office @ site-a");
    auto localUnit = PlugInUnit("Office");
    StartProgram(2);
    DeviceTerminal* site = ConnectTo("Office @ site-a");
    DeviceTerminal* local = ConnectTo("Office");
    ASSERT_TRUE(site != nullptr && local != nullptr);
    siteUnit->PullOut();
    // The disconnection has to be handled before the link is reported lost, because the order of
    // the two notices is checked below.
    ASSERT_TRUE(HandleEventsUntil(
        [&] { return site->windowTitle().endsWith(QStringLiteral("disconnected!")); }));
    // As the site's thread says it, after the units went.
    std::thread([this] {
        m_dialog->PostSiteLinkLost("site-a", "Connection reset by peer");
    }).join();
    const QString notice = QStringLiteral(
        "[Kestrune] The link to the site site-a was lost: Connection reset by peer.");
    // The join above shows only that the call has returned on its thread. The notice appears once
    // this thread handles events, so it is awaited.
    ASSERT_TRUE(HandleEventsUntil([&] { return Output(site)->toPlainText().contains(notice); }))
        << Output(site)->toPlainText().toStdString();
    EXPECT_LT(Output(site)->toPlainText().indexOf(QStringLiteral("Unit disconnected at")),
              Output(site)->toPlainText().indexOf(notice));
    EXPECT_FALSE(Output(local)->toPlainText().contains(QStringLiteral("site-a")));
    EXPECT_EQ(Output(site)->GetWindowText().indexOf(QStringLiteral("site-a")), -1)
        << "a notice, not the unit's text";
}

TEST_F(TerminalWindowTest, EnterSendsTheLineAsLatin1WithOneCarriageReturn) {
    auto unit = PlugInUnit("Alpha");
    StartProgram(1);
    DeviceTerminal* terminal = ConnectTo("Alpha");
    ASSERT_NE(terminal, nullptr);

    // An empty line still sends its carriage return. Characters beyond ASCII go out as one byte
    // each, so the u with two dots is the single byte 0xfc and not a UTF-8 pair. A tab inside the
    // line is passed on unchanged.
    const struct {
        QString typed;
        std::string sent;
    } cases[] = {
        {"abc", "abc\r"},
        {"", "\r"},
        {QString::fromLatin1("gr\xfc\xdf"), "gr\xfc\xdf\r"},
        {"a\tb", "a\tb\r"},
    };
    // Written() gives everything the unit has taken since the start, so the expected bytes add up:
    // "abc\r" after the first case, "abc\r\r" after the second. Comparing the whole also catches a
    // byte sent twice.
    std::string expected;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        // The text is set rather than typed, because the Tab key would move the focus instead of
        // putting a tab into the line.
        Input(terminal)->setText(c.typed);
        QTest::keyClick(Input(terminal), Qt::Key_Return);
        expected += c.sent;
        EXPECT_TRUE(HandleEventsUntil([&] { return unit->Written() == expected; }))
            << unit->Written();
        EXPECT_TRUE(Input(terminal)->text().isEmpty());
    }
    // The last case left the input empty, so the button sends a lone carriage return, just as
    // Enter does on an empty line.
    QTest::mouseClick(SendButton(terminal), Qt::LeftButton);
    EXPECT_TRUE(HandleEventsUntil([&] { return unit->Written() == expected + "\r"; }))
        << unit->Written();
}

TEST_F(TerminalWindowTest, ReceivedTextShowsAsLatin1) {
    auto unit = PlugInUnit("Alpha");
    StartProgram(1);
    DeviceTerminal* terminal = ConnectTo("Alpha");
    ASSERT_NE(terminal, nullptr);

    // The bar at the end is plain ASCII, so waiting for it does not depend on the decoding under
    // test. The letter t also ends the first hex escape; a letter from a to f there would be read
    // as part of it.
    unit->QueueData("\xe9t\xe9|");
    ASSERT_TRUE(HandleEventsUntil([&] { return Shows(terminal, "|"); }));
    EXPECT_EQ(Output(terminal)->GetWindowText(), QString::fromLatin1("\xe9t\xe9|"));
}

// Zero bytes are fill: not shown, and what follows them in the block is text like any other.
TEST_F(TerminalWindowTest, AZeroByteIsNotShownAndWhatFollowsItIs) {
    auto unit = PlugInUnit("Alpha");
    StartProgram(1);
    DeviceTerminal* terminal = ConnectTo("Alpha");
    ASSERT_NE(terminal, nullptr);

    using namespace std::string_literals;
    const struct {
        // The literals need the s suffix: a string made from a plain literal would end at its
        // first zero byte, and the bytes under test would be lost.
        std::vector<std::string> blocks;
        // What GetWindowText gives: the zeros are gone and CR LF is kept. In "a\r\n\0\0b\0\r\0"
        // followed by "\nc", the last pair is split by a zero and by the end of the block, and is
        // still held as "a\r\nb\r\nc".
        QString held;
        // What toPlainText gives: each CR LF pair appears as one "\n", so a pair that was wrongly
        // split would show up as a different number of lines.
        QString shown;
    } cases[] = {
        {{"\0ab"s}, "ab", "ab"},
        {{"ab\0cd"s}, "abcd", "abcd"},
        {{"ab\0"s, "cd"}, "abcd", "abcd"},
        {{"a\0\0\0b"s}, "ab", "ab"},
        {{"\0\0"s, "x"}, "x", "x"},
        {{"a\r\0\nb"s}, "a\r\nb", "a\nb"},  // the fill between CR and LF splits no pair
        {{"a\r\n\0\0b\0\r\0"s, "\nc"}, "a\r\nb\r\nc", "a\nb\nc"},
        {{"one\0two\r\nthree\r\n"s, "four\r\n"},
         "onetwo\r\nthree\r\nfour\r\n",
         "onetwo\nthree\nfour\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.held.toStdString());
        Output(terminal)->SetWindowText(QString());
        for (const std::string& block : c.blocks) {
            unit->QueueData(block);
        }
        // A closing mark that none of the cases contains. Once it ends the held text, the blocks
        // queued before it have been taken, even where they hold zeros that leave no trace of
        // their own.
        unit->QueueData("|");
        ASSERT_TRUE(
            HandleEventsUntil([&] { return Output(terminal)->GetWindowText().endsWith('|'); }));
        EXPECT_EQ(Output(terminal)->GetWindowText(), c.held + '|');
        // The document may follow the held text a little later, so it gets a wait of its own.
        EXPECT_TRUE(HandleEventsUntil([&] {
            return Output(terminal)->toPlainText() == c.shown + '|';
        })) << Output(terminal)->toPlainText().toStdString();
    }
}

TEST_F(TerminalWindowTest, TheOutputFieldIsEmptiedAbove60000AndHoldsAtMost64000) {
    auto unit = PlugInUnit("Alpha");
    StartProgram(1);
    DeviceTerminal* terminal = ConnectTo("Alpha");
    ASSERT_NE(terminal, nullptr);

    // The length is tested before a block goes in. 60000 is not above the limit, so 10 more make
    // 60010; 60001 is, so only the 10 new ones remain. 60000 and 5000 would make 65000 and are cut
    // to 64000, as is a single block of 70000 into an empty field.
    const struct {
        int held;
        int block;
        int after;
        bool emptiedFirst;
    } cases[] = {
        {60000, 10, 60010, false},
        {60001, 10, 10, true},
        {60000, 5000, 64000, false},
        {0, 70000, 64000, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.held << " held, block of " << c.block);
        Output(terminal)->SetWindowText(QString());
        if (c.held > 0) {
            Deliver(terminal, std::string(static_cast<std::size_t>(c.held), 'x'));
        }
        ASSERT_EQ(Output(terminal)->GetWindowTextLength(), c.held);
        Deliver(terminal, std::string(static_cast<std::size_t>(c.block), 'y'));
        EXPECT_EQ(Output(terminal)->GetWindowTextLength(), c.after);
        // Old text is all x and new text all y, so the first character tells whether the field was
        // emptied before the block went in. With nothing held beforehand it must be y.
        EXPECT_EQ(Output(terminal)->GetWindowText().startsWith('x'), c.held > 0 && !c.emptiedFirst);
    }
}

// A fast unit's backlog is taken a share at a time so that the window keeps answering: however
// the takes split it, every block reaches the capture once and in order, and the field empties
// and fills exactly as if each block had come alone.
TEST_F(TerminalWindowTest, ABacklogTakenInStepsArrivesWholeAndInOrderOnScreenAndInTheCapture) {
    auto unit = PlugInUnit("Alpha");
    StartProgram(1);
    DeviceTerminal* terminal = ConnectTo("Alpha");
    ASSERT_NE(terminal, nullptr);
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString path = folder.filePath(QStringLiteral("backlog.txt"));
    OnNextModal<QFileDialog>([&](QFileDialog& dialog) { EXPECT_TRUE(ChooseFile(dialog, path)); });
    QTest::mouseClick(CaptureButton(terminal), Qt::LeftButton);
    // The capture file has to exist before the first block is handed over, so that the capture
    // covers the backlog from its start.
    ASSERT_TRUE(HandleEventsUntil([&] { return QFileInfo::exists(path); }));

    // Four megabytes in 64-byte blocks, all waiting before the window takes any: many takes.
    std::string received;
    // The test's own model of the field, built block by block with the rule that text above 60000
    // characters is dropped before the next block goes in.
    QString held;
    for (int i = 0; i < 65536; ++i) {
        std::string block = "line " + std::to_string(i) + ' ';
        block.resize(63, static_cast<char>('a' + i % 26));
        block += '\n';
        received += block;
        // 938 blocks make 60032 characters, the first length above 60000, so the next block starts
        // afresh. The 65536 blocks are 69 such rounds and 814 more, which leaves 52096 characters
        // at the end; the bound of 64000 is not reached.
        if (held.size() > 60000) {
            held.clear();
        }
        held += QString::fromLatin1(block.data(), static_cast<qsizetype>(block.size()));
        // Handed over directly, with no events handled in between, so that the blocks pile up. The
        // test does not free the string: its ownership passes on with the pointer.
        terminal->OnSystemData(new std::string(block));
    }
    ASSERT_TRUE(HandleEventsUntil([&] { return !terminal->HasReceivedWaiting(); }));
    // Compared inside EXPECT_TRUE, so that a failure prints the two lengths and not tens of
    // thousands of characters.
    EXPECT_TRUE(Output(terminal)->GetWindowText() == held)
        << Output(terminal)->GetWindowTextLength() << " characters held, " << held.size()
        << " expected";
    QTest::mouseClick(CaptureButton(terminal), Qt::LeftButton);  // stop: the file is complete

    std::string expected;
    // The file has CR LF for each LF received, so every 64-byte block takes 65 bytes there and the
    // whole capture 4259840.
    for (const char c : received) {
        expected += c == '\n' ? std::string("\r\n") : std::string(1, c);
    }
    std::ifstream file(path.toStdString(), std::ios::binary);
    const std::string captured{std::istreambuf_iterator<char>(file),
                               std::istreambuf_iterator<char>()};
    EXPECT_EQ(captured.size(), expected.size());
    EXPECT_TRUE(captured == expected) << "the capture differs from what was received";
}

TEST_F(TerminalWindowTest, TwoTerminalsEachGetTheirOwnUnitsText) {
    auto alpha = PlugInUnit("Alpha");
    auto bravo = PlugInUnit("Bravo");
    StartProgram(2);
    DeviceTerminal* first = ConnectTo("Alpha");
    DeviceTerminal* second = ConnectTo("Bravo");
    ASSERT_TRUE(first != nullptr && second != nullptr);

    TypeLine(first, "to alpha");
    TypeLine(second, "to bravo");
    EXPECT_TRUE(HandleEventsUntil(
        [&] { return alpha->Written() == "to alpha\r" && bravo->Written() == "to bravo\r"; }));
    alpha->QueueData("from alpha");
    bravo->QueueData("from bravo");
    ASSERT_TRUE(HandleEventsUntil(
        [&] { return Shows(first, "from alpha") && Shows(second, "from bravo"); }));
    // Both texts have arrived by now, so one that went to the wrong window would be seen. Each
    // check looks for the other unit's name, which also appears in the line typed to that unit.
    EXPECT_FALSE(Shows(first, "bravo"));
    EXPECT_FALSE(Shows(second, "alpha"));
}

// A block arriving for one unit must not pull the keyboard away from the terminal the user is
// typing in: keystrokes would go to the wrong telephone system.
TEST_F(TerminalWindowTest, ABlockNeverTakesActivationFromAnotherWindow) {
    auto alpha = PlugInUnit("Alpha");
    auto bravo = PlugInUnit("Bravo");
    StartProgram(2);
    DeviceTerminal* typing = ConnectTo("Alpha");
    DeviceTerminal* receiving = ConnectTo("Bravo");
    ASSERT_TRUE(typing != nullptr && receiving != nullptr);
    Output(receiving)->setFocus();  // a block may move the focus from there to the input
    // The activation from showing the last terminal comes in first.
    ASSERT_TRUE(HandleEventsUntil([&] { return QApplication::activeWindow() == receiving; }));
    // Anything still queued from opening the windows is handled now. Left until later, it could
    // undo the activation set next and look like the block's doing.
    HandleQueuedEvents();
    QApplication::setActiveWindow(typing);
    ASSERT_EQ(QApplication::activeWindow(), typing);
    Input(typing)->setFocus();
    ASSERT_EQ(QApplication::focusWidget(), Input(typing));

    bravo->QueueData("news");
    ASSERT_TRUE(HandleEventsUntil([&] { return Shows(receiving, "news"); }));
    HandleQueuedEvents();  // an activation the block asked for would come in here
    EXPECT_EQ(QApplication::activeWindow(), typing);
    EXPECT_EQ(QApplication::focusWidget(), Input(typing));
    EXPECT_EQ(receiving->focusWidget(), Input(receiving))
        << "the block moves the focus within its own terminal";

    // The keys go to whichever widget holds the application's focus, not to a named input. Had the
    // block taken the focus, "ok" would have gone to Bravo, and the last two checks would fail.
    QTest::keyClicks(QApplication::focusWidget(), "ok");
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    EXPECT_TRUE(HandleEventsUntil([&] { return alpha->Written() == "ok\r"; }));
    EXPECT_EQ(bravo->Written(), "");
}

TEST_F(TerminalWindowTest, EscapeAndCloseRequestsLeaveTheTerminalOpen) {
    auto unit = PlugInUnit("Alpha");
    StartProgram(1);
    DeviceTerminal* terminal = ConnectTo("Alpha");
    ASSERT_NE(terminal, nullptr);

    QTest::keyClick(Input(terminal), Qt::Key_Escape);
    QTest::keyClick(Output(terminal), Qt::Key_Escape);
    // QWidget::close returns false when the window refuses the request. The queued events are
    // handled next, so that a closing put off until later would also show.
    EXPECT_FALSE(terminal->close());
    HandleQueuedEvents();
    EXPECT_TRUE(terminal->isVisible());
    EXPECT_FALSE(terminal->windowFlags() & Qt::WindowCloseButtonHint);
    EXPECT_FALSE(terminal->windowFlags() & Qt::WindowMinimizeButtonHint);
    EXPECT_TRUE(terminal->windowFlags() & Qt::WindowMaximizeButtonHint) << "it can be maximised";
}

TEST_F(TerminalWindowTest, EnterOnAFocusedButtonPressesThatButton) {
    auto unit = PlugInUnit("Alpha");
    StartProgram(1);
    QPointer<DeviceTerminal> terminal = ConnectTo("Alpha");
    ASSERT_TRUE(terminal);

    // Enter in the input sends the line, so with the focus on Close it has to act on that button
    // instead. The window going away at the end shows that Close was pressed.
    CloseButton(terminal)->setFocus();
    QTest::keyClick(CloseButton(terminal), Qt::Key_Return);
    EXPECT_EQ(unit->Written(), "") << "Enter on Close pressed Send";
    ASSERT_TRUE(HandleEventsUntil([&] { return terminal.isNull(); }));
}

// Tab from the input visits every control once, in reading order (where one types, what sends
// it, the buttons left to right, then the output to select and copy from), and comes back.
TEST_F(TerminalWindowTest, TabOrderFollowsTheWindowLayout) {
    auto unit = PlugInUnit("Alpha");
    StartProgram(1);
    DeviceTerminal* terminal = ConnectTo("Alpha");
    ASSERT_NE(terminal, nullptr);

    // The input stands at both ends, so the last step checks that the round closes. That step also
    // needs the output to pass Tab on rather than keep it as a character.
    const std::vector<QWidget*> order{
        Input(terminal),         SendButton(terminal),  terminal->Item<QPushButton>(IDC_SEND_FILE),
        CaptureButton(terminal), CloseButton(terminal), Output(terminal),
        Input(terminal)};
    Input(terminal)->setFocus();
    for (std::size_t i = 1; i < order.size(); ++i) {
        // The key goes to the widget that really has the focus, so each step starts where the last
        // one ended, as it would for a user.
        QTest::keyClick(terminal->focusWidget(), Qt::Key_Tab);
        EXPECT_EQ(terminal->focusWidget(), order[i]) << "stop " << i;
    }
}

// A line the transport could not write is said once per failure, set apart from what the unit
// sent, and never held or captured as received text.
TEST_F(TerminalWindowTest, ALineThatWasNotSentIsReportedOncePerFailure) {
    auto unit = PlugInUnit("Alpha");
    StartProgram(1);
    DeviceTerminal* terminal = ConnectTo("Alpha");
    ASSERT_NE(terminal, nullptr);

    // TimedOut comes twice, to show that a second failure for the same reason is reported again
    // and not taken for a repeat of the first.
    const struct {
        SendFailure reason;
        QString says;
    } cases[] = {
        {SendFailure::TimedOut, "did not accept it in time"},
        {SendFailure::Stalled, "refused it"},
        {SendFailure::NotConnected, "not connected"},
        {SendFailure::Failed, "transfer failed"},
        {SendFailure::TimedOut, "did not accept it in time"},
    };
    // Notices stay in the document, so the count for each wording grows: the second TimedOut must
    // bring its text to two, while the others stay at one.
    std::map<QString, int> expected;
    for (const auto& c : cases) {
        // As the connection's writer thread reports it.
        std::thread writer([&] { terminal->OnSendFailed(c.reason); });
        writer.join();
        ++expected[c.says];
        ASSERT_TRUE(HandleEventsUntil([&] {
            return Output(terminal)->toPlainText().count(c.says) == expected[c.says];
        })) << c.says.toStdString();
    }
    // Five failures give five notices in total. This also catches an extra notice whose wording is
    // none of those counted above.
    EXPECT_EQ(Output(terminal)->toPlainText().count("[Kestrune] Line not sent"), 5);
    EXPECT_TRUE(Output(terminal)->GetWindowText().isEmpty()) << "a notice is not received text";
    EXPECT_EQ(unit->Written(), "");
}

TEST_F(TerminalWindowTest, UpAndDownRecallTheLinesSentInThisTerminal) {
    auto unit = PlugInUnit("Alpha");
    StartProgram(1);
    DeviceTerminal* terminal = ConnectTo("Alpha");
    ASSERT_NE(terminal, nullptr);

    TypeLine(terminal, "first");
    TypeLine(terminal, "second");
    // Typed but not sent. Recall has to set this text aside on the first Up and bring it back when
    // Down goes past the newest sent line.
    QTest::keyClicks(Input(terminal), "draft");
    // Up goes from the newest line to the oldest and stays there, so the third Up still shows
    // "first". Down twice then passes "second" and ends at the draft.
    const struct {
        Qt::Key key;
        QString shown;
    } steps[] = {
        {Qt::Key_Up, "second"},   {Qt::Key_Up, "first"},   {Qt::Key_Up, "first"},
        {Qt::Key_Down, "second"}, {Qt::Key_Down, "draft"}, {Qt::Key_Up, "second"},
        {Qt::Key_Up, "first"},
    };
    for (const auto& step : steps) {
        QTest::keyClick(Input(terminal), step.key);
        EXPECT_EQ(Input(terminal)->text(), step.shown);
    }
    // The steps end with "first" in the input, so Enter sends it a second time, after the two
    // lines typed at the start.
    QTest::keyClick(Input(terminal), Qt::Key_Return);
    EXPECT_TRUE(HandleEventsUntil([&] { return unit->Written() == "first\rsecond\rfirst\r"; }))
        << "a recalled line is sent as any other; written: " << unit->Written();
}

// The list and the title show each control character of a name as "?"; the unit is still
// found and opened under its own name.
TEST_F(TerminalWindowTest, ControlCharactersOfANameShowAsQuestionMarks) {
    auto unit = PlugInUnit("Bad\r\nName\x1b");
    StartProgram(1);
    // CR, LF and ESC become one question mark each, so CR LF shows as two. The shown name is also
    // what the test uses to pick the unit from the list.
    EXPECT_TRUE(ListShows({"Bad??Name?"}));
    DeviceTerminal* terminal = ConnectTo("Bad??Name?");
    ASSERT_NE(terminal, nullptr);
    EXPECT_EQ(terminal->windowTitle(), "Terminal for Bad??Name?");
    std::string name;
    ASSERT_TRUE(SystemRegistry::Instance()->GetSystemName(terminal->m_systemId, name));
    // The name as given to the unit is ten characters long, control characters included. Only
    // those are compared, so whatever may follow them in the stored name does not matter here.
    EXPECT_EQ(name.substr(0, 10), "Bad\r\nName\x1b") << "the name itself is kept as read";
    unit->PullOut();
    ASSERT_TRUE(HandleEventsUntil(
        [&] { return terminal->windowTitle() == "Terminal for Bad??Name? disconnected!"; }));
}

// Qt drops "[*]" from a title (its mark of a modified document); a unit's name keeps it.
TEST_F(TerminalWindowTest, ANameWithTheModifiedMarkShowsWholeInTheTitle) {
    auto unit = PlugInUnit("a[*]b");
    StartProgram(1);
    DeviceTerminal* terminal = ConnectTo("a[*]b");
    ASSERT_NE(terminal, nullptr);
    ASSERT_NE(terminal->windowHandle(), nullptr);
    // Read from the native window, where Qt has already dealt with the mark. The widget's
    // windowTitle() returns the string as it was set, and would not show whether the mark got
    // through.
    EXPECT_EQ(terminal->windowHandle()->title().toStdString(), "Terminal for a[*]b");
    unit->PullOut();
    ASSERT_TRUE(HandleEventsUntil([&] {
        return terminal->windowHandle()->title() == "Terminal for a[*]b disconnected!";
    })) << terminal->windowHandle()->title().toStdString();
}

TEST_F(TerminalWindowTest, OutputAndInputUseAFixedPitchFontThatKeepsSeventyColumns) {
    auto unit = PlugInUnit("Alpha");
    StartProgram(1);
    DeviceTerminal* terminal = ConnectTo("Alpha");
    ASSERT_NE(terminal, nullptr);

    for (QWidget* field :
         {static_cast<QWidget*>(Output(terminal)), static_cast<QWidget*>(Input(terminal))}) {
        const QFontMetricsF metrics(field->font());
        // A narrow and a wide letter have the same advance only in a fixed-pitch font, so this
        // holds whichever font the system supplies.
        EXPECT_EQ(metrics.horizontalAdvance('i'), metrics.horizontalAdvance('M'))
            << "not fixed pitch";
    }
    EXPECT_EQ(SendButton(terminal)->font(), terminal->font())
        << "other controls keep the dialog font";
    EXPECT_EQ(CloseButton(terminal)->font(), terminal->font());
    EXPECT_EQ(terminal->size(), MapDialogSize(300, 190, BaseUnitsOf(terminal->font())))
        << "the window keeps its size";
    const qreal column =
        QFontMetricsF(Output(terminal)->font()).horizontalAdvance(QLatin1Char('M'));
    // The viewport is the area left for text, without the frame and the scroll bar, so the columns
    // are measured against the room they really have.
    const int room = Output(terminal)->viewport()->width();
    EXPECT_LE(column * 70, room);
    // Together the two bounds keep the font in a narrow range: in a room 700 pixels wide, a column
    // may be at most 10 pixels and must be more than about 8.2.
    EXPECT_GT(column * 60, room * 0.7) << "not needlessly small";
}

TEST_F(TerminalWindowTest, AWindowThatGrowsGivesTheRoomToTheOutputAndKeepsItsRow) {
    auto unit = PlugInUnit("Alpha");
    StartProgram(1);
    DeviceTerminal* terminal = ConnectTo("Alpha");
    ASSERT_NE(terminal, nullptr);
    EXPECT_TRUE(terminal->windowFlags().testFlag(Qt::WindowMaximizeButtonHint));
    // The status line gets its text as the window shows; its layout request is still queued
    // where that changes the line's height (Qt for Windows' offscreen platform, say).
    HandleQueuedEvents();
    const QFont font = Output(terminal)->font();
    const QSize initial = terminal->size();
    const QSize output = Output(terminal)->size();
    QWidget* sendFile = terminal->Item<QPushButton>(IDC_SEND_FILE);
    // Listed from left to right, since the overlap check below compares each control with the one
    // before it.
    const std::vector<QWidget*> row{Input(terminal), SendButton(terminal), sendFile,
                                    CaptureButton(terminal), CloseButton(terminal)};
    const struct {
        const char* how;
        std::function<void()> grow;
    } ways[] = {
        {"resized", [&] { terminal->resize(initial + QSize(300, 200)); }},
        {"maximised", [&] { terminal->showMaximized(); }},
    };
    for (const auto& way : ways) {
        SCOPED_TRACE(way.how);
        way.grow();
        // The layout settles as events are handled, so the geometry is read only after the output
        // has actually grown.
        ASSERT_TRUE(HandleEventsUntil([&] { return Output(terminal)->width() > output.width(); }));
        EXPECT_GT(Output(terminal)->height(), output.height());
        EXPECT_EQ(Output(terminal)->font(), font) << "the font follows the initial size only";
        for (QWidget* control : row) {
            // A control counts as being in the row if the input's middle line runs through it, so
            // controls of different heights pass as long as they stay level.
            const int middle = Input(terminal)->geometry().center().y();
            EXPECT_LE(control->geometry().top(), middle);
            EXPECT_GE(control->geometry().bottom(), middle);
            EXPECT_GT(control->y(), Output(terminal)->geometry().bottom());
            EXPECT_TRUE(terminal->rect().contains(control->geometry()));
        }
        for (std::size_t i = 1; i < row.size(); ++i) {
            // right() of a QRect is the last column inside it, so controls that merely touch pass
            // and a shared column fails.
            EXPECT_GT(row[i]->x(), row[i - 1]->geometry().right()) << "overlap at " << i;
        }
        terminal->showNormal();
        terminal->resize(initial);
        // The output has to be back at its first size before the next round. Otherwise that
        // round's wait for a wider output would be met before anything had grown.
        ASSERT_TRUE(HandleEventsUntil([&] { return Output(terminal)->size() == output; }));
    }
}

TEST_F(TerminalWindowTest, ButtonLabelsKeepTheirMargins) {
    auto unit = PlugInUnit("Alpha");
    StartProgram(1);
    DeviceTerminal* terminal = ConnectTo("Alpha");
    ASSERT_NE(terminal, nullptr);
    QPushButton* capture = CaptureButton(terminal);
    for (const QString& label : {QStringLiteral("Capture"), QStringLiteral("Stop capture"),
                                 QStringLiteral("Start capture")}) {
        capture->setText(label);
        // A new label changes the button's size hint, but the layout answers with a queued
        // request. Without handling it, the old width would be measured.
        HandleQueuedEvents();
        // The size hint includes the style's margins around the label, so a narrower button would
        // squeeze the margins or the text.
        EXPECT_GE(capture->width(), capture->sizeHint().width()) << label.toStdString();
    }
    for (QPushButton* button : {SendButton(terminal), terminal->Item<QPushButton>(IDC_SEND_FILE),
                                CloseButton(terminal)}) {
        EXPECT_GE(button->width(), button->sizeHint().width()) << button->text().toStdString();
    }
}

TEST_F(TerminalWindowTest, NewTerminalsCascadeAndLeaveTheUnitListInReach) {
    auto alpha = PlugInUnit("Alpha");
    auto bravo = PlugInUnit("Bravo");
    auto charlie = PlugInUnit("Charlie");
    StartProgram(3);
    // The elements of a braced list are evaluated from left to right, so the windows open in this
    // order and each cascades from the one before.
    std::vector<DeviceTerminal*> terminals{ConnectTo("Alpha"), ConnectTo("Bravo"),
                                           ConnectTo("Charlie")};
    const QRect screen = m_dialog->screen()->availableGeometry();
    for (std::size_t i = 0; i < terminals.size(); ++i) {
        ASSERT_NE(terminals[i], nullptr);
        EXPECT_TRUE(screen.contains(terminals[i]->frameGeometry().topLeft())) << i;
        // Tests for containing, not for touching: a terminal may overlap the list as long as it
        // does not cover it completely.
        EXPECT_FALSE(terminals[i]->frameGeometry().contains(m_dialog->frameGeometry()))
            << i << " buries the list";
        for (std::size_t j = 0; j < i; ++j) {
            EXPECT_NE(terminals[i]->pos(), terminals[j]->pos()) << i << " opened on top of " << j;
        }
    }
}

// A message box of the unit list's own is a dialog child of the list like a terminal, but not a
// terminal: the first terminal still goes beside the list, and the next cascades from it.
TEST_F(TerminalWindowTest, AMessageBoxOfTheListIsNotTakenForATerminal) {
    auto alpha = PlugInUnit("Alpha");
    auto bravo = PlugInUnit("Bravo");
    StartProgram(2);
    auto* box = new QMessageBox(QMessageBox::Warning, QStringLiteral("Kestrune"),
                                QStringLiteral("A box"), QMessageBox::Ok, m_dialog.get());
    box->setAttribute(Qt::WA_DeleteOnClose);
    // Not modal, so that the list still takes the input that ConnectTo needs while the box is
    // open.
    box->setWindowModality(Qt::NonModal);
    box->show();
    ASSERT_TRUE(HandleEventsUntil([&] { return box->isVisible(); }));

    DeviceTerminal* first = ConnectTo("Alpha");
    ASSERT_NE(first, nullptr);
    EXPECT_FALSE(first->frameGeometry().intersects(m_dialog->frameGeometry()))
        << "the first terminal was placed as if another one were open";
    DeviceTerminal* second = ConnectTo("Bravo");
    ASSERT_NE(second, nullptr);
    EXPECT_NE(second->pos(), first->pos());
    EXPECT_NE(second->pos(), box->pos());
    // The box is visible too, so a count of two shows that it is not taken for a terminal here
    // either.
    EXPECT_EQ(VisibleTerminals().size(), 2u);
}

// A unit that takes nothing: the window never waits for it, and the line is reported once when
// its write times out.
TEST_F(TerminalWindowTest, ALineTheUnitNeverTakesIsReportedAndTheWindowStaysResponsive) {
    auto unit = PlugInUnit("Alpha");
    StartProgram(1);
    DeviceTerminal* terminal = ConnectTo("Alpha");
    ASSERT_NE(terminal, nullptr);
    // Set before the line is typed, so that the write meets the refusal from its first attempt.
    unit->SetRefuseWrites(true);
    TypeLine(terminal, "lost");
    EXPECT_TRUE(Input(terminal)->text().isEmpty()) << "the window did not wait for the write";
    ASSERT_TRUE(HandleEventsUntil(
        [&] { return Output(terminal)->toPlainText().contains("[Kestrune] Line not sent"); }));
    EXPECT_EQ(Output(terminal)->toPlainText().count("[Kestrune] Line not sent"), 1);
}

}  // namespace
