// The unit list window: what it lists, when Connect is offered, and how it ends.
#include <QLabel>
#include <QPointer>
#include <QScrollBar>
#include <QTest>
#include <algorithm>

#include "KestruneFixture.h"
#include "sites/RemoteSites.h"
#include "ui/CAboutDlg.h"
#include "ui/WindowMessages.h"
#include "unit/System.h"
#include "unit/SystemRegistry.h"

namespace {

using UnitListWindowTest = KestruneFixture;

// Names in an order their ids would hardly give: one in 720.
TEST_F(UnitListWindowTest, ListsUnitsByNameWithNothingSelectedAndConnectOff) {
    // The mix shows both rules of the order: bravo lands between Alpha and Charlie whatever its
    // case, and PBX 9 comes before PBX 10 because numbers count by value.
    const char* const plugged[] = {"PBX 10", "bravo", "PBX 9", "Alpha", "PBX 1", "Charlie"};
    std::vector<std::shared_ptr<SimulatedUnit>> units;
    // The vector keeps the simulated units alive for the whole test; the second argument
    // alternates between 0 and 1.
    for (const char* name : plugged) units.push_back(PlugInUnit(name, units.size() % 2));
    StartProgram(6);

    EXPECT_EQ(ListedNames(),
              (QStringList{"Alpha", "bravo", "Charlie", "PBX 1", "PBX 9", "PBX 10"}));
    // Each row carries its system id in Qt::UserRole. Looking the name up by that id proves that
    // text and id stayed together through the sorting.
    for (int row = 0; row < UnitList()->count(); ++row) {
        std::string name;
        ASSERT_TRUE(SystemRegistry::Instance()->GetSystemName(
            UnitList()->item(row)->data(Qt::UserRole).toULongLong(), name));
        EXPECT_EQ(QString::fromStdString(name), UnitList()->item(row)->text());
    }
    EXPECT_TRUE(UnitList()->selectedItems().isEmpty());
    EXPECT_FALSE(ConnectButton()->isEnabled());
}

// Site units as a site's link registers them; the sites are named after the start, so that no
// ssh runs.
TEST_F(UnitListWindowTest, ListsLocalUnitsFirstThenEachSiteInTheOrderTheSitesAreNamed) {
    auto local = PlugInUnit("Zulu");
    StartProgram(1);
    std::vector<SiteAddress> sites;
    // The ports are neither ascending nor descending, so the expected order can come only from the
    // order in which the sites are named.
    for (const int port : {2476, 2460, 2479}) {
        SiteAddress site;
        std::string error;
        ASSERT_TRUE(ParseSiteAddress("127.0.0.1:" + std::to_string(port), site, error)) << error;
        sites.push_back(site);
    }
    SetSitesInForce(sites);
    // No site called elsewhere is in force, so Echo counts as local and sorts before Zulu. The two
    // units at port 2460 are added with B first, to show that names decide within a site.
    for (const char* name : {"B @ 127.0.0.1:2460", "A @ 127.0.0.1:2479", "A @ 127.0.0.1:2476",
                             "A @ 127.0.0.1:2460", "Echo @ elsewhere"}) {
        auto* system = new System;
        system->name = name;
        SystemRegistry::Instance()->AddSystem(system);
    }
    // The units went straight into the registry; this message asks the window to read it again.
    PostWindowMessage(m_dialog.get(), WM_SYSTEMS_CHANGED, 0, 0);
    // One local unit and the five added above.
    EXPECT_TRUE(HandleEventsUntil([&] { return UnitList()->count() == 6; }));
    // The sites in force outlive this test, so they are cleared before the comparison. The list
    // was already built with them and still shows their order.
    SetSitesInForce({});
    EXPECT_EQ(ListedNames(),
              (QStringList{"Echo @ elsewhere", "Zulu", "A @ 127.0.0.1:2476", "A @ 127.0.0.1:2460",
                           "B @ 127.0.0.1:2460", "A @ 127.0.0.1:2479"}));
}

TEST_F(UnitListWindowTest, ConnectIsOfferedOnlyForAnAttachedUnitThatIsNotOpen) {
    auto open = PlugInUnit("Open");
    auto free = PlugInUnit("Free");
    auto gone = PlugInUnit("Gone");
    StartProgram(3);
    // Open is attached but in use, the second reason for Connect to be off besides a unit that is
    // gone.
    ASSERT_NE(ConnectTo("Open"), nullptr);
    gone->PullOut();
    // The pull is noticed only while events run, so the test waits for the registry to report it
    // before judging the button.
    ASSERT_TRUE(HandleEventsUntil([&] {
        return !SystemRegistry::Instance()->IsSystemAttached(
            UnitList()
                ->findItems("Gone", Qt::MatchExactly)
                .first()
                ->data(Qt::UserRole)
                .toULongLong());
    }));

    // Free is chosen twice: after Open turned the button off, the next choice has to turn it on
    // again, and Gone then has to turn it off.
    const struct {
        const char* unit;
        bool connectable;
    } cases[] = {{"Free", true}, {"Open", false}, {"Free", true}, {"Gone", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.unit);
        SelectUnit(c.unit);
        EXPECT_EQ(ConnectButton()->isEnabled(), c.connectable);
    }
}

TEST_F(UnitListWindowTest, ADoubleClickConnectsOnlyAnAttachedUnitThatIsNotOpen) {
    auto open = PlugInUnit("Open");
    auto free = PlugInUnit("Free");
    auto gone = PlugInUnit("Gone");
    StartProgram(3);
    ASSERT_NE(ConnectTo("Open"), nullptr);
    gone->PullOut();
    const auto idOf = [&](const char* name) -> SystemId {
        const QListWidgetItem* item = UnitList()->findItems(name, Qt::MatchExactly).first();
        return item->data(Qt::UserRole).toULongLong();
    };
    ASSERT_TRUE(HandleEventsUntil(
        [&] { return !SystemRegistry::Instance()->IsSystemAttached(idOf("Gone")); }));

    // Free comes last because its double click changes the state: from then on one more terminal
    // is open.
    const struct {
        const char* unit;
        bool opens;
    } cases[] = {{"Open", false}, {"Gone", false}, {"Free", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.unit);
        const std::size_t before = VisibleTerminals().size();
        // The rectangle is in the coordinates of the list's viewport, which is why the click
        // position is mapped from the viewport to the dialog.
        const QRect place =
            UnitList()->visualItemRect(UnitList()->findItems(c.unit, Qt::MatchExactly).first());
        // Through the window, as the platform reports it: press, release, then the second press.
        QTest::mouseDClick(m_dialog->windowHandle(), Qt::LeftButton, Qt::NoModifier,
                           UnitList()->viewport()->mapTo(m_dialog.get(), place.center()));

        const std::vector<DeviceTerminal*> after = VisibleTerminals();
        // Compared with the count just before the click, so the terminal already open for Open
        // does not disturb the result.
        ASSERT_EQ(after.size(), before + (c.opens ? 1 : 0));
        // Off in all three cases, each for its own reason: Open is in use, Gone is not attached,
        // and Free has just been opened.
        EXPECT_FALSE(ConnectButton()->isEnabled());
        if (c.opens) {
            const SystemId id = idOf(c.unit);
            // Counting by system id shows that the new terminal belongs to the clicked unit and
            // that there is just one for it.
            EXPECT_EQ(std::count_if(after.begin(), after.end(),
                                    [&](DeviceTerminal* t) { return t->m_systemId == id; }),
                      1);
            EXPECT_TRUE(SystemRegistry::Instance()->IsSystemOpen(id));
        } else {
            // A click without effect leaves the registry as it was: Open still open, Gone still
            // not.
            EXPECT_EQ(SystemRegistry::Instance()->IsSystemOpen(idOf(c.unit)),
                      std::string(c.unit) == "Open");
        }
    }
}

// Sites add and remove units often: a choice that every change undid could hardly be acted on.
TEST_F(UnitListWindowTest, ARebuildKeepsTheSelectedUnitAndConnectTrueToIt) {
    auto alpha = PlugInUnit("Alpha");
    auto bravo = PlugInUnit("Bravo");
    StartProgram(2);
    // Waits for a rebuild beyond the given count. The count only serves as a mark, so it has to be
    // read before the rebuild in question can run.
    const auto rebuiltAfter = [&](int before) {
        return HandleEventsUntil([&] { return m_dialog->RebuildCount() > before; });
    };

    PostWindowMessage(m_dialog.get(), WM_SYSTEMS_CHANGED, 0, 0);
    // Posting only queues the message, so the count read here is still the one from before the
    // rebuild.
    ASSERT_TRUE(rebuiltAfter(m_dialog->RebuildCount()));
    // With nothing chosen, a rebuild must not choose a row of its own.
    EXPECT_TRUE(UnitList()->selectedItems().isEmpty());
    EXPECT_FALSE(ConnectButton()->isEnabled());

    SelectUnit("Bravo");
    ASSERT_TRUE(ConnectButton()->isEnabled());
    // Declared outside the table so that the new unit stays alive after the step that plugs it in.
    std::shared_ptr<SimulatedUnit> aardvark;
    // The steps build on each other: Bravo has to go before it can come back, and the last step
    // leaves it attached for the keyboard part below.
    const struct {
        const char* change;
        std::function<void()> make;
        bool connectable;
    } cases[] = {
        {"another unit comes", [&] { aardvark = PlugInUnit("Aardvark"); }, true},
        {"another unit goes", [&] { alpha->PullOut(); }, true},
        {"the selected unit goes", [&] { bravo->PullOut(); }, false},
        {"the selected unit comes back", [&] { bravo->PlugIn(); }, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.change);
        // Taken before the change, so a rebuild is noticed however soon it follows.
        const int before = m_dialog->RebuildCount();
        c.make();
        ASSERT_TRUE(rebuiltAfter(before));
        // Lets anything still queued run, so the selection is checked in its settled state.
        HandleQueuedEvents();
        ASSERT_EQ(UnitList()->selectedItems().size(), 1);
        EXPECT_EQ(UnitList()->selectedItems().first()->text(), "Bravo");
        // Selection and current item are separate in Qt. The arrow keys start from the current
        // item, so both have to point to Bravo after the rebuild.
        EXPECT_EQ(UnitList()->currentItem(), UnitList()->selectedItems().first());
        EXPECT_EQ(ConnectButton()->isEnabled(), c.connectable);
    }

    // By the keyboard, as by the mouse: Tab to Connect and Space open the unit kept selected.
    UnitList()->setFocus();
    // Tab skips disabled widgets, so this also depends on Connect having come back on with Bravo.
    QTest::keyClick(UnitList(), Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), ConnectButton());
    QTest::keyClick(ConnectButton(), Qt::Key_Space);
    const std::vector<DeviceTerminal*> terminals = VisibleTerminals();
    ASSERT_EQ(terminals.size(), 1U);
    EXPECT_EQ(terminals.front()->windowTitle(), "Terminal for Bravo");
    EXPECT_FALSE(ConnectButton()->isEnabled());
}

TEST_F(UnitListWindowTest, APulledOutUnitStaysListedAndComesBackAsTheSameEntry) {
    auto unit = PlugInUnit("Alpha");
    StartProgram(1);
    // The id is the unit's identity in the registry; it is compared again after the unit returns.
    const SystemId id = UnitList()->item(0)->data(Qt::UserRole).toULongLong();
    int rebuilds = m_dialog->RebuildCount();

    unit->PullOut();
    ASSERT_TRUE(
        HandleEventsUntil([&] { return !SystemRegistry::Instance()->IsSystemAttached(id); }));
    // Two waits, because the registry learns of the pull first and the list follows with a
    // rebuild. The checks below read the list and need the second.
    ASSERT_TRUE(HandleEventsUntil([&] { return m_dialog->RebuildCount() > rebuilds; }));
    EXPECT_EQ(ListedNames(), QStringList{"Alpha"});
    SelectUnit("Alpha");
    EXPECT_FALSE(ConnectButton()->isEnabled());

    // The mark is renewed; with the old one, the rebuild after the pull would already satisfy the
    // next wait.
    rebuilds = m_dialog->RebuildCount();
    unit->PlugIn();
    ASSERT_TRUE(
        HandleEventsUntil([&] { return SystemRegistry::Instance()->IsSystemAttached(id); }));
    ASSERT_TRUE(HandleEventsUntil([&] { return m_dialog->RebuildCount() > rebuilds; }));
    EXPECT_EQ(ListedNames(), QStringList{"Alpha"});
    // The same id shows that the old entry was taken up again and not replaced by a new one of the
    // same name.
    EXPECT_EQ(UnitList()->item(0)->data(Qt::UserRole).toULongLong(), id);
    SelectUnit("Alpha");
    EXPECT_TRUE(ConnectButton()->isEnabled());
}

TEST_F(UnitListWindowTest, ASecondUnitWithARegisteredNameStaysInvisible) {
    auto first = PlugInUnit("Twin");
    StartProgram(1);
    auto second = PlugInUnit("Twin", 1);
    auto other = PlugInUnit("Other");
    // A unit that stays invisible gives nothing to wait for, so the arrival of Other ends the
    // wait. The 2 are one Twin and Other.
    ASSERT_TRUE(HandleEventsUntil([&] { return UnitList()->count() == 2; }));
    EXPECT_EQ(ListedNames().count("Twin"), 1);
}

// Display only: the unit keeps its empty name, so a unit of that name coming back is the same.
TEST_F(UnitListWindowTest, AUnitWithAnEmptyNameShowsAPlaceholderInTheListAndTheTitle) {
    auto unnamed = PlugInUnit("");
    StartProgram(1);
    EXPECT_EQ(ListedNames(), QStringList{"(unit without a name)"});
    // A starting value other than the empty string proves that the registry really wrote the empty
    // name.
    std::string name = "not read";
    ASSERT_TRUE(SystemRegistry::Instance()->GetSystemName(
        UnitList()->item(0)->data(Qt::UserRole).toULongLong(), name));
    EXPECT_EQ(name, "");

    // Units are found by the text the list shows, so the placeholder is what selects this one.
    DeviceTerminal* terminal = ConnectTo("(unit without a name)");
    ASSERT_NE(terminal, nullptr);
    EXPECT_EQ(terminal->windowTitle(), "Terminal for (unit without a name)");
    unnamed->PullOut();
    ASSERT_TRUE(HandleEventsUntil([&] {
        return terminal->windowTitle() == "Terminal for (unit without a name) disconnected!";
    }));
    unnamed->PlugIn();
    EXPECT_TRUE(HandleEventsUntil(
        [&] { return terminal->windowTitle() == "Terminal for (unit without a name)"; }));
    // Still a single entry: the returning unit was matched by its empty name.
    EXPECT_EQ(UnitList()->count(), 1);
}

TEST_F(UnitListWindowTest, AUnitThatIsNotAttachedIsGreyedAndComesBackInFullColour) {
    auto here = PlugInUnit("Here");
    auto gone = PlugInUnit("Gone");
    StartProgram(2);
    const auto greyed = [&](const QString& name) {
        // value(0) gives null when no row matches, so a missing row counts as not greyed instead
        // of crashing.
        const QListWidgetItem* item = UnitList()->findItems(name, Qt::MatchExactly).value(0);
        return item != nullptr &&
               item->foreground().color() ==
                   UnitList()->palette().color(QPalette::Disabled, QPalette::Text);
    };
    EXPECT_FALSE(greyed("Here"));
    EXPECT_FALSE(greyed("Gone"));
    gone->PullOut();
    ASSERT_TRUE(HandleEventsUntil([&] { return greyed("Gone"); }));
    // Only the row of the pulled unit may change colour.
    EXPECT_FALSE(greyed("Here"));
    gone->PlugIn();
    EXPECT_TRUE(HandleEventsUntil([&] { return !greyed("Gone"); }));
}

// Tab after choosing a unit reaches Connect, and never Exit, whose Space would end the program.
TEST_F(UnitListWindowTest, TabGoesFromTheListToConnectThenExitAndNeverFromTheListToExit) {
    auto free = PlugInUnit("Free");
    auto open = PlugInUnit("Open");
    StartProgram(2);
    ASSERT_NE(ConnectTo("Open"), nullptr);
    // Opening the terminal may have taken the activation, and key focus is reliable only in the
    // active window.
    m_dialog->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(m_dialog.get()));
    QWidget* exitButton = m_dialog->Item<QPushButton>(IDC_EXIT);
    // The table names the stops instead of holding widget pointers; widgetOf turns a stop into its
    // widget when it is needed.
    enum class Stop { List, Connect, Exit };
    const auto widgetOf = [&](Stop stop) -> QWidget* {
        return stop == Stop::List      ? UnitList()
               : stop == Stop::Connect ? ConnectButton()
                                       : exitButton;
    };

    // When Connect is off, Tab stays on the list instead of skipping ahead to Exit. Shift+Tab goes
    // backwards from the list and so does reach Exit.
    const struct {
        const char* selected;  // nullptr: nothing selected
        Qt::KeyboardModifiers modifiers;
        Stop next;
    } cases[] = {
        {"Free", Qt::NoModifier, Stop::Connect},
        {"Open", Qt::NoModifier, Stop::List},  // Connect is off
        {nullptr, Qt::NoModifier, Stop::List},
        {"Free", Qt::ShiftModifier, Stop::Exit},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.selected != nullptr ? c.selected : "nothing");
        if (c.selected != nullptr) {
            SelectUnit(c.selected);
        } else {
            // With no row selected Connect is off, the same situation as with a unit already open.
            UnitList()->clearSelection();
        }
        UnitList()->setFocus();
        ASSERT_TRUE(HandleEventsUntil([&] { return UnitList()->hasFocus(); }));
        QTest::keyClick(UnitList(), Qt::Key_Tab, c.modifiers);
        EXPECT_EQ(QApplication::focusWidget(), widgetOf(c.next));
    }

    // On from Connect: Exit, then back to the list.
    SelectUnit("Free");
    // Free is attached and not open, so Connect is enabled and can take the focus.
    ConnectButton()->setFocus();
    ASSERT_TRUE(HandleEventsUntil([&] { return ConnectButton()->hasFocus(); }));
    QTest::keyClick(ConnectButton(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), exitButton);
    QTest::keyClick(exitButton, Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), UnitList());
    EXPECT_TRUE(m_dialog->isVisible());
}

TEST_F(UnitListWindowTest, EnterEscapeAndCloseRequestsLeaveTheWindowOpen) {
    auto unit = PlugInUnit("Alpha");
    StartProgram(1);
    // With an attached unit selected Connect is enabled, so an Enter that pressed it would open a
    // terminal and be noticed below.
    SelectUnit("Alpha");
    UnitList()->setFocus();

    QTest::keyClick(UnitList(), Qt::Key_Return);
    QTest::keyClick(UnitList(), Qt::Key_Escape);
    // Escape goes to the list and to the dialog itself, since a QDialog by default rejects and
    // closes on that key.
    QTest::keyClick(m_dialog.get(), Qt::Key_Escape);
    // close() returns false when the window ignores the request.
    EXPECT_FALSE(m_dialog->close());
    HandleQueuedEvents();
    EXPECT_TRUE(m_dialog->isVisible());
    EXPECT_TRUE(VisibleTerminals().empty()) << "Enter on the list pressed Connect";
}

TEST_F(UnitListWindowTest, ExitWithTerminalsOpenEndsTheWindowTheTerminalsAndTheRegistry) {
    auto alpha = PlugInUnit("Alpha");
    auto bravo = PlugInUnit("Bravo");
    StartProgram(2);
    // A QPointer turns null when its object is deleted, which lets the test see the end of
    // terminals it does not own.
    QPointer<DeviceTerminal> first = ConnectTo("Alpha");
    QPointer<DeviceTerminal> second = ConnectTo("Bravo");
    ASSERT_TRUE(first && second);

    PressExit();
    EXPECT_FALSE(m_dialog->isVisible());
    EXPECT_EQ(m_dialog->result(), IDOK);
    // Once the dialog is destroyed, both terminals have to be gone as well.
    m_dialog.reset();
    EXPECT_TRUE(first.isNull());
    EXPECT_TRUE(second.isNull());
    // The registry went with the program; asking again finds a new, empty one.
    EXPECT_TRUE(SystemRegistry::Instance()->GetSystemIds().empty());
}

TEST_F(UnitListWindowTest, ClosingOneTerminalDeletesExactlyThatTerminal) {
    auto alpha = PlugInUnit("Alpha");
    auto bravo = PlugInUnit("Bravo");
    StartProgram(2);
    QPointer<DeviceTerminal> first = ConnectTo("Alpha");
    QPointer<DeviceTerminal> second = ConnectTo("Bravo");
    ASSERT_TRUE(first && second);

    PostWindowMessage(m_dialog.get(), WM_TERMINAL_CLOSED, 0, 0);  // no terminal: nothing happens
    QTest::mouseClick(CloseButton(first), Qt::LeftButton);
    // The terminal is deleted in the course of the event loop, not necessarily within the click.
    ASSERT_TRUE(HandleEventsUntil([&] { return first.isNull(); }));
    // Gives a mistaken deletion of the second terminal the time to happen before it is checked.
    HandleQueuedEvents();
    ASSERT_FALSE(second.isNull());
    EXPECT_TRUE(second->isVisible());
    // Data arriving in the output shows that the second unit's connection still works, beyond its
    // window being visible.
    bravo->QueueData("still here");
    EXPECT_TRUE(HandleEventsUntil([&] { return Output(second)->GetWindowText() == "still here"; }));
}

TEST_F(UnitListWindowTest, TheAboutBoxOpensFromF1AndTheContextMenuAndClosesOnOk) {
    auto unit = PlugInUnit("Alpha");
    StartProgram(1);
    const QList<QAction*> actions = m_dialog->actions();
    ASSERT_EQ(actions.size(), 1);
    EXPECT_EQ(actions.first()->text(), "&About Kestrune...");
    // With this policy Qt builds the context menu from the widget's own actions, so the single
    // action checked above is the whole menu.
    EXPECT_EQ(m_dialog->contextMenuPolicy(), Qt::ActionsContextMenu);

    // Two ways in: triggering the action, as the context menu does, and pressing F1 while the list
    // receives the keys.
    const std::function<void()> openers[] = {
        [&] { actions.first()->trigger(); },
        [&] {
            m_dialog->activateWindow();
            EXPECT_TRUE(QTest::qWaitForWindowActive(m_dialog.get()));
            QTest::keyClick(UnitList(), Qt::Key_F1);
        },
    };
    for (const auto& open : openers) {
        QString title;
        QStringList texts;
        QPointer<CAboutDlg> shown;
        // Set up before the box is opened, because opening it holds the test until the box closes.
        // The title and label texts are copied out here, since the box is gone when they are
        // compared.
        OnNextModal<CAboutDlg>([&](CAboutDlg& about) {
            shown = &about;
            title = about.windowTitle();
            for (const QLabel* label : about.findChildren<QLabel*>()) {
                texts << label->text();
            }
            auto* ok = about.findChild<QPushButton*>();
            // A failed ASSERT leaves only this lambda, not the whole test.
            ASSERT_NE(ok, nullptr);
            EXPECT_EQ(ok->text(), "OK");
            QTest::mouseClick(ok, Qt::LeftButton);
        });
        open();
        EXPECT_EQ(title, "About Kestrune");
        EXPECT_TRUE(texts.contains("Kestrune Version 1.0"));
        EXPECT_TRUE(shown.isNull()) << "OK did not end the About box";
    }
}

// Connect is turned off once its unit is open; Qt then passes the focus on, and on Exit a
// Return or Space back in the list window would end the program with every terminal.
TEST_F(UnitListWindowTest, OpeningAUnitNeverLeavesTheFocusOnExit) {
    auto alpha = PlugInUnit("Alpha");
    auto bravo = PlugInUnit("Bravo");
    StartProgram(2);
    QWidget* exitButton = m_dialog->Item<QPushButton>(IDC_EXIT);
    const auto IdOf = [&](const char* name) -> SystemId {
        return UnitList()
            ->findItems(name, Qt::MatchExactly)
            .first()
            ->data(Qt::UserRole)
            .toULongLong();
    };
    // The two rows cover both ways of pressing Connect and both keys that could press a focused
    // Exit.
    const struct {
        const char* unit;
        bool byKeyboard;  // Tab to Connect and Space; else a click on it
        Qt::Key key;      // pressed back in the list window
    } cases[] = {{"Alpha", true, Qt::Key_Space}, {"Bravo", false, Qt::Key_Return}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.unit);
        // In the second pass the terminal from the first may be the active window, so the list
        // window is brought back before the keys are sent.
        m_dialog->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(m_dialog.get()));
        SelectUnit(c.unit);
        if (c.byKeyboard) {
            UnitList()->setFocus();
            QTest::keyClick(UnitList(), Qt::Key_Tab);
            ASSERT_EQ(QApplication::focusWidget(), ConnectButton());
            QTest::keyClick(ConnectButton(), Qt::Key_Space);
        } else {
            ConnectButton()->setFocus(Qt::MouseFocusReason);  // as the click gives it
            QTest::mouseClick(ConnectButton(), Qt::LeftButton);
        }
        ASSERT_TRUE(HandleEventsUntil(
            [&] { return SystemRegistry::Instance()->IsSystemOpen(IdOf(c.unit)); }));
        EXPECT_FALSE(ConnectButton()->isEnabled());
        // Asks the dialog for its own focus widget: the new terminal may be active, and
        // QApplication would then report a widget in that window.
        EXPECT_NE(m_dialog->focusWidget(), exitButton);
        EXPECT_EQ(m_dialog->focusWidget(), UnitList());

        m_dialog->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(m_dialog.get()));
        // The key goes to whatever widget holds the focus, as a user's key press would; a focus
        // left on Exit would end the program here.
        QTest::keyClick(QApplication::focusWidget(), c.key);
        HandleQueuedEvents();
        EXPECT_TRUE(m_dialog->isVisible()) << "the key ended the program";
    }
    // One terminal per unit: Return and Space back in the list window neither closed one nor
    // opened another.
    EXPECT_EQ(VisibleTerminals().size(), 2U);
}

// A site that sends thousands of changes: each message asks for a rebuild, and the window
// makes one per turn of its event loop, after the messages queued.
TEST_F(UnitListWindowTest, ThousandsOfChangeMessagesCostOneRebuildPerEventLoopTurn) {
    auto local = PlugInUnit("Alpha");
    StartProgram(1);
    constexpr int kUnits = 2000;
    for (int n = 0; n < kUnits; ++n) {
        auto* system = new System;
        system->name = "Far " + std::to_string(n);
        SystemRegistry::Instance()->AddSystem(system);
    }
    // The mark is taken before any event runs, so every rebuild caused by the messages below is
    // counted.
    const int before = m_dialog->RebuildCount();
    // All 5000 messages are queued without a turn of the event loop between them.
    for (int n = 0; n < 5000; ++n) PostWindowMessage(m_dialog.get(), WM_SYSTEMS_CHANGED, 0, 0);
    // The 2000 added units and Alpha make 2001 rows.
    ASSERT_TRUE(HandleEventsUntil([&] { return UnitList()->count() == kUnits + 1; }));
    // Extra turns give a second, unwanted rebuild the chance to run, so the count of one is not
    // merely an early reading.
    for (int turn = 0; turn < 5; ++turn) QCoreApplication::processEvents();
    HandleQueuedEvents();
    EXPECT_EQ(m_dialog->RebuildCount() - before, 1);
    EXPECT_EQ(UnitList()->item(1)->text(), "Far 0");
    // Alpha holds row 0, so Far n stands at row n + 1 and row 2000 shows Far 1999. Compared as
    // plain text, Far 999 would have come last.
    EXPECT_EQ(UnitList()->item(kUnits)->text(), "Far 1999");

    // A change after the rebuild is never lost in the coalescing, and the view stays where the
    // user scrolled it.
    QScrollBar* scrollBar = UnitList()->verticalScrollBar();
    // The middle is chosen so that a jump to the top or to the end would both change the value.
    scrollBar->setValue(scrollBar->maximum() / 2);
    const int scrolled = scrollBar->value();
    // If the list could not scroll, the value would be 0 before and after and the comparison would
    // prove nothing.
    ASSERT_GT(scrolled, 0);
    PostWindowMessage(m_dialog.get(), WM_SYSTEMS_CHANGED, 0, 0);
    // One rebuild for the 5000 messages and one for this message.
    EXPECT_TRUE(HandleEventsUntil([&] { return m_dialog->RebuildCount() == before + 2; }));
    HandleQueuedEvents();
    EXPECT_EQ(scrollBar->value(), scrolled);
}

// The start waits for a first unit in the event loop: the window answers meanwhile, lists a
// unit plugged in and Exit ends the program at once.
TEST_F(UnitListWindowTest, TheWaitForAFirstUnitLeavesTheWindowAnswering) {
    // No unit is plugged in and none is expected, which puts the program into its wait.
    StartProgram(0);
    ASSERT_TRUE(HandleEventsUntil([&] { return m_dialog->WaitingForFirstUnit(); }));
    auto late = PlugInUnit("Late");
    // The unit has to appear while the program is waiting, so the wait cannot be blocking the
    // event loop.
    ASSERT_TRUE(HandleEventsUntil([&] { return ListShows({"Late"}); }));
    EXPECT_FALSE(m_dialog->WaitingForFirstUnit()) << "the first unit listed ends the wait";
    SelectUnit("Late");
    EXPECT_TRUE(ConnectButton()->isEnabled());
}

TEST_F(UnitListWindowTest, ExitDuringTheWaitForAFirstUnitEndsTheProgramAtOnce) {
    StartProgram(0);
    // Exit is pressed only once the wait has begun; earlier, the test would not cover leaving it.
    ASSERT_TRUE(HandleEventsUntil([&] { return m_dialog->WaitingForFirstUnit(); }));
    PressExit();
    EXPECT_FALSE(m_dialog->isVisible());
    EXPECT_EQ(m_dialog->result(), IDOK);
    // Here the wait ends without a unit ever having been listed.
    EXPECT_FALSE(m_dialog->WaitingForFirstUnit());
}

}  // namespace
