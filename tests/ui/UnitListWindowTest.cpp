// The unit list window: what it lists, when Connect is offered, and how it ends.
#include <QLabel>
#include <QPointer>
#include <QTest>
#include <algorithm>

#include "KestruneFixture.h"
#include "ui/CAboutDlg.h"
#include "ui/Version.h"
#include "ui/WindowMessages.h"
#include "unit/SystemRegistry.h"

namespace {

using UnitListWindowTest = KestruneFixture;

TEST_F(UnitListWindowTest, ListsUnitsInIdOrderWithNothingSelectedAndConnectOff) {
    auto zulu = PlugInUnit("Zulu");
    auto alpha = PlugInUnit("Alpha", 1);
    StartProgram(2);

    QStringList byId;
    for (const SystemId id : SystemRegistry::Instance()->GetSystemIds()) {
        std::string name;
        ASSERT_TRUE(SystemRegistry::Instance()->GetSystemName(id, name));
        byId << QString::fromStdString(name);
    }
    EXPECT_EQ(ListedNames(), byId);
    for (int row = 0; row < UnitList()->count(); ++row) {
        EXPECT_EQ(UnitList()->item(row)->data(Qt::UserRole).toULongLong(),
                  SystemRegistry::Instance()->GetSystemIds()[static_cast<std::size_t>(row)]);
    }
    EXPECT_TRUE(UnitList()->selectedItems().isEmpty());
    EXPECT_FALSE(ConnectButton()->isEnabled());
}

TEST_F(UnitListWindowTest, ConnectIsOfferedOnlyForAnAttachedUnitThatIsNotOpen) {
    auto open = PlugInUnit("Open");
    auto free = PlugInUnit("Free");
    auto gone = PlugInUnit("Gone");
    StartProgram(3);
    ASSERT_NE(ConnectTo("Open"), nullptr);
    gone->PullOut();
    ASSERT_TRUE(HandleEventsUntil([&] {
        return !SystemRegistry::Instance()->IsSystemAttached(
            UnitList()
                ->findItems("Gone", Qt::MatchExactly)
                .first()
                ->data(Qt::UserRole)
                .toULongLong());
    }));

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

    const struct {
        const char* unit;
        bool opens;
    } cases[] = {{"Open", false}, {"Gone", false}, {"Free", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.unit);
        const std::size_t before = VisibleTerminals().size();
        const QRect place =
            UnitList()->visualItemRect(UnitList()->findItems(c.unit, Qt::MatchExactly).first());
        // Through the window, as the platform reports it: press, release, then the second press.
        QTest::mouseDClick(m_dialog->windowHandle(), Qt::LeftButton, Qt::NoModifier,
                           UnitList()->viewport()->mapTo(m_dialog.get(), place.center()));

        const std::vector<DeviceTerminal*> after = VisibleTerminals();
        ASSERT_EQ(after.size(), before + (c.opens ? 1 : 0));
        EXPECT_FALSE(ConnectButton()->isEnabled());
        if (c.opens) {
            const SystemId id = idOf(c.unit);
            EXPECT_EQ(std::count_if(after.begin(), after.end(),
                                    [&](DeviceTerminal* t) { return t->m_systemId == id; }),
                      1);
            EXPECT_TRUE(SystemRegistry::Instance()->IsSystemOpen(id));
        } else {
            EXPECT_EQ(SystemRegistry::Instance()->IsSystemOpen(idOf(c.unit)),
                      std::string(c.unit) == "Open");
        }
    }
}

TEST_F(UnitListWindowTest, ARebuildClearsTheSelectionButLeavesConnectAsItWas) {
    auto unit = PlugInUnit("Alpha");
    StartProgram(1);
    SelectUnit("Alpha");
    ASSERT_TRUE(ConnectButton()->isEnabled());

    PostWindowMessage(m_dialog.get(), WM_SYSTEMS_CHANGED, 0, 0);
    ASSERT_TRUE(HandleEventsUntil([&] { return UnitList()->selectedItems().isEmpty(); }));
    EXPECT_TRUE(ConnectButton()->isEnabled());

    QTest::mouseClick(ConnectButton(), Qt::LeftButton);
    EXPECT_TRUE(VisibleTerminals().empty()) << "Connect with nothing selected opened a terminal";
}

TEST_F(UnitListWindowTest, APulledOutUnitStaysListedAndComesBackAsTheSameEntry) {
    auto unit = PlugInUnit("Alpha");
    StartProgram(1);
    const SystemId id = UnitList()->item(0)->data(Qt::UserRole).toULongLong();
    SelectUnit("Alpha");  // the list clears the selection when it is rebuilt

    unit->PullOut();
    ASSERT_TRUE(
        HandleEventsUntil([&] { return !SystemRegistry::Instance()->IsSystemAttached(id); }));
    ASSERT_TRUE(
        HandleEventsUntil([&] { return UnitList()->selectedItems().isEmpty(); }));  // rebuilt
    EXPECT_EQ(ListedNames(), QStringList{"Alpha"});
    SelectUnit("Alpha");
    EXPECT_FALSE(ConnectButton()->isEnabled());

    unit->PlugIn();
    ASSERT_TRUE(
        HandleEventsUntil([&] { return SystemRegistry::Instance()->IsSystemAttached(id); }));
    ASSERT_TRUE(
        HandleEventsUntil([&] { return UnitList()->selectedItems().isEmpty(); }));  // rebuilt
    EXPECT_EQ(ListedNames(), QStringList{"Alpha"});
    EXPECT_EQ(UnitList()->item(0)->data(Qt::UserRole).toULongLong(), id);
    SelectUnit("Alpha");
    EXPECT_TRUE(ConnectButton()->isEnabled());
}

TEST_F(UnitListWindowTest, ASecondUnitWithARegisteredNameStaysInvisible) {
    auto first = PlugInUnit("Twin");
    StartProgram(1);
    auto second = PlugInUnit("Twin", 1);
    auto other = PlugInUnit("Other");
    ASSERT_TRUE(HandleEventsUntil([&] { return UnitList()->count() == 2; }));
    EXPECT_EQ(ListedNames().count("Twin"), 1);
}

// Display only: the unit keeps its empty name, so a unit of that name coming back is the same.
TEST_F(UnitListWindowTest, AUnitWithAnEmptyNameShowsAPlaceholderInTheListAndTheTitle) {
    auto unnamed = PlugInUnit("");
    StartProgram(1);
    EXPECT_EQ(ListedNames(), QStringList{"(unit without a name)"});
    std::string name = "not read";
    ASSERT_TRUE(SystemRegistry::Instance()->GetSystemName(
        UnitList()->item(0)->data(Qt::UserRole).toULongLong(), name));
    EXPECT_EQ(name, "");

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
    EXPECT_EQ(UnitList()->count(), 1);
}

TEST_F(UnitListWindowTest, AUnitThatIsNotAttachedIsGreyedAndComesBackInFullColour) {
    auto here = PlugInUnit("Here");
    auto gone = PlugInUnit("Gone");
    StartProgram(2);
    const auto greyed = [&](const QString& name) {
        const QListWidgetItem* item = UnitList()->findItems(name, Qt::MatchExactly).value(0);
        return item != nullptr &&
               item->foreground().color() ==
                   UnitList()->palette().color(QPalette::Disabled, QPalette::Text);
    };
    EXPECT_FALSE(greyed("Here"));
    EXPECT_FALSE(greyed("Gone"));
    gone->PullOut();
    ASSERT_TRUE(HandleEventsUntil([&] { return greyed("Gone"); }));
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
    m_dialog->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(m_dialog.get()));
    QWidget* exitButton = m_dialog->Item<QPushButton>(IDC_EXIT);
    enum class Stop { List, Connect, Exit };
    const auto widgetOf = [&](Stop stop) -> QWidget* {
        return stop == Stop::List      ? UnitList()
               : stop == Stop::Connect ? ConnectButton()
                                       : exitButton;
    };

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
            UnitList()->clearSelection();
        }
        UnitList()->setFocus();
        ASSERT_TRUE(HandleEventsUntil([&] { return UnitList()->hasFocus(); }));
        QTest::keyClick(UnitList(), Qt::Key_Tab, c.modifiers);
        EXPECT_EQ(QApplication::focusWidget(), widgetOf(c.next));
    }

    // On from Connect: Exit, then back to the list.
    SelectUnit("Free");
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
    SelectUnit("Alpha");
    UnitList()->setFocus();

    QTest::keyClick(UnitList(), Qt::Key_Return);
    QTest::keyClick(UnitList(), Qt::Key_Escape);
    QTest::keyClick(m_dialog.get(), Qt::Key_Escape);
    EXPECT_FALSE(m_dialog->close());
    HandleQueuedEvents();
    EXPECT_TRUE(m_dialog->isVisible());
    EXPECT_TRUE(VisibleTerminals().empty()) << "Enter on the list pressed Connect";
}

TEST_F(UnitListWindowTest, ExitWithTerminalsOpenEndsTheWindowTheTerminalsAndTheRegistry) {
    auto alpha = PlugInUnit("Alpha");
    auto bravo = PlugInUnit("Bravo");
    StartProgram(2);
    QPointer<DeviceTerminal> first = ConnectTo("Alpha");
    QPointer<DeviceTerminal> second = ConnectTo("Bravo");
    ASSERT_TRUE(first && second);

    PressExit();
    EXPECT_FALSE(m_dialog->isVisible());
    EXPECT_EQ(m_dialog->result(), IDOK);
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
    ASSERT_TRUE(HandleEventsUntil([&] { return first.isNull(); }));
    HandleQueuedEvents();
    ASSERT_FALSE(second.isNull());
    EXPECT_TRUE(second->isVisible());
    bravo->QueueData("still here");
    EXPECT_TRUE(HandleEventsUntil([&] { return Output(second)->GetWindowText() == "still here"; }));
}

TEST_F(UnitListWindowTest, TheAboutBoxOpensFromF1AndTheContextMenuAndClosesOnOk) {
    auto unit = PlugInUnit("Alpha");
    StartProgram(1);
    const QList<QAction*> actions = m_dialog->actions();
    ASSERT_EQ(actions.size(), 1);
    EXPECT_EQ(actions.first()->text(), "&About Kestrune...");
    EXPECT_EQ(m_dialog->contextMenuPolicy(), Qt::ActionsContextMenu);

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
        OnNextModal<CAboutDlg>([&](CAboutDlg& about) {
            shown = &about;
            title = about.windowTitle();
            for (const QLabel* label : about.findChildren<QLabel*>()) {
                texts << label->text();
            }
            auto* ok = about.findChild<QPushButton*>();
            ASSERT_NE(ok, nullptr);
            EXPECT_EQ(ok->text(), "OK");
            QTest::mouseClick(ok, Qt::LeftButton);
        });
        open();
        EXPECT_EQ(title, "About Kestrune");
        // The version --version prints, whole.
        EXPECT_TRUE(texts.contains("Kestrune Version " KESTRUNE_VERSION))
            << texts.join(u'|').toStdString();
        EXPECT_TRUE(shown.isNull()) << "OK did not end the About box";
    }
}

}  // namespace
