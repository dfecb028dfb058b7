// The demo mode's Simulator window, driven by the keyboard as a user would.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QListWidget>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <string>
#include <utility>
#include <vector>

#include "support/HandleEvents.h"
#include "ui/demo/SimulatorWindow.h"
#include "usb/UnitModels.h"

namespace {

// Drives a live SimulatorWindow from outside: child widgets are looked up by type or by button
// text, then worked with simulated keys and clicks. The two keyboard tests wait until the window
// is active and the wanted widget has the focus, then send keys to the native window handle, so
// the toolkit picks the receiver. Outcomes are read both from the widgets and from the units
// behind them through Units(), whose order matches the rows of the list. The placement test needs
// no unit list of its own and passes a plain dialog in its place.
TEST(SimulatorWindowTest, TheStreamBoxKeepsTheFocusAndTheUnitAcrossRateChanges) {
    SimulatorWindow window(2);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    auto* list = window.findChild<QListWidget*>();
    auto* rate = window.findChild<QComboBox*>();
    ASSERT_TRUE(list != nullptr && rate != nullptr);
    // With the second row selected, a rate change that reached the wrong unit would show in the
    // checks on Units()[0] below.
    list->setCurrentRow(1);
    rate->setFocus();
    ASSERT_TRUE(HandleEventsUntil([&] { return rate->hasFocus(); }));

    // Keys go to whatever has the focus, as the platform delivers them.
    for (int step = 1; step <= 3; ++step) {
        SCOPED_TRACE(step);
        QTest::keyClick(window.windowHandle(), Qt::Key_Down);
        EXPECT_TRUE(rate->hasFocus());
        EXPECT_EQ(rate->currentIndex(), step);
        // Compares addresses, so the selection must still be the very same unit object, not merely
        // one with an equal name.
        EXPECT_EQ(window.SelectedUnit(), window.Units()[1].get());
    }
    // Three presses of Down moved the box from index 0 to 3, and the entry at index 3 sets 10000
    // on the selected unit alone.
    EXPECT_EQ(window.Units()[1]->StreamRate(), 10000u);
    EXPECT_EQ(window.Units()[0]->StreamRate(), DemoUnit::kStreamOff);
    EXPECT_TRUE(list->item(1)->text().endsWith(", streaming"));
    EXPECT_FALSE(list->item(0)->text().endsWith(", streaming"));

    // Home jumps back to the first entry, which turns the stream off.
    QTest::keyClick(window.windowHandle(), Qt::Key_Home);
    EXPECT_TRUE(rate->hasFocus());
    EXPECT_EQ(window.Units()[1]->StreamRate(), DemoUnit::kStreamOff);
}

// Tab goes through the window in reading order, skipping what is off for the selected unit.
TEST(SimulatorWindowTest, TabGoesInReadingOrderAndRoundToTheList) {
    SimulatorWindow window(2);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    auto* list = window.findChild<QListWidget*>();
    ASSERT_NE(list, nullptr);
    // The whole text must match, so "Add unit" does not find "Add unit with same name". A missing
    // button gives null, which the loop below reports at its stop.
    const auto button = [&](const char* text) -> QWidget* {
        for (QPushButton* each : window.findChildren<QPushButton*>()) {
            if (each->text() == QLatin1String(text)) return each;
        }
        return nullptr;
    };
    list->setCurrentRow(0);  // plugged in: "Plug in" is off
    list->setFocus();
    ASSERT_TRUE(HandleEventsUntil([&] { return list->hasFocus(); }));

    // The focus starts on the list, so the list comes last: the fifth Tab has to wrap round to it.
    const std::vector<QWidget*> expected{button("Pull out"), button("Add unit"),
                                         button("Add unit with same name"),
                                         window.findChild<QComboBox*>(), list};
    for (std::size_t stop = 0; stop < expected.size(); ++stop) {
        SCOPED_TRACE(stop);
        ASSERT_NE(expected[stop], nullptr);
        QTest::keyClick(window.windowHandle(), Qt::Key_Tab);
        EXPECT_EQ(QApplication::focusWidget(), expected[stop]);
    }
}

// The buttons name a new unit as the numbering goes on, or as the selected one, and the two unit
// models keep taking turns, as at the start.
TEST(SimulatorWindowTest, AddedUnitsAreNamedAndTakeTheirModelsInTurn) {
    SimulatorWindow window(2);
    window.show();
    auto* list = window.findChild<QListWidget*>();
    ASSERT_NE(list, nullptr);
    // A missing button is recorded as a failure without ending the test; the check on the number
    // of units then stops it.
    const auto click = [&](const char* text) {
        for (QPushButton* each : window.findChildren<QPushButton*>()) {
            if (each->text() == QLatin1String(text)) {
                QTest::mouseClick(each, Qt::LeftButton);
                return;
            }
        }
        ADD_FAILURE() << "no button " << text;
    };
    click("Add unit");
    // The next button copies the selected unit's name, so row 0 has to be selected for the copy to
    // be "Demo PBX 1".
    list->setCurrentRow(0);
    click("Add unit with same name");
    click("Add unit");

    const std::vector<UnitModel> models = UnitModelsInForce();
    ASSERT_GE(models.size(), 2U);
    // Models alternate by order of creation, whatever the name: the copy at index 3 gets models[1]
    // although its namesake has models[0]. The copy also uses up no number, so the next unit is
    // "Demo PBX 4".
    const std::vector<std::pair<std::string, UnitModel>> expected{{"Demo PBX 1", models[0]},
                                                                  {"Demo PBX 2", models[1]},
                                                                  {"Demo PBX 3", models[0]},
                                                                  {"Demo PBX 1", models[1]},
                                                                  {"Demo PBX 4", models[0]}};
    ASSERT_EQ(window.Units().size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(i);
        DemoUnit& unit = *window.Units()[i];
        EXPECT_EQ(unit.Name(), expected[i].first);
        const SimulatedUnit::Config& config = unit.Unit().GetConfig();
        EXPECT_EQ((UnitModel{config.vendorId, config.productId}), expected[i].second);
        EXPECT_TRUE(unit.IsPluggedIn());
        EXPECT_TRUE(list->item(static_cast<int>(i))
                        ->text()
                        .startsWith(QString::fromStdString(expected[i].first + "  - plugged in")));
    }
}

// Beside the unit list, never under it, both on the screen, wherever the list first was.
TEST(SimulatorWindowTest, OpensBesideTheUnitListNeverUnderIt) {
    QWidget list(nullptr, Qt::Dialog);
    list.resize(280, 262);
    const QRect screen = list.screen()->availableGeometry();
    // The two corner cases put the 280 by 262 list about 10 pixels from the screen's edges, which
    // leaves room on one side only.
    for (const QPoint listCenter : {screen.center(), screen.topLeft() + QPoint(150, 140),
                                    screen.bottomRight() - QPoint(150, 140)}) {
        SCOPED_TRACE(testing::Message() << listCenter.x() << "," << listCenter.y());
        QRect place(QPoint(), list.size());
        place.moveCenter(listCenter);
        list.move(place.topLeft());
        list.show();
        SimulatorWindow window(1);
        window.show();
        window.PlaceBeside(list);
        // Frame geometry counts the title bar and borders too. The list's is read after the call,
        // so the checks hold for wherever the list ends up.
        EXPECT_FALSE(window.frameGeometry().intersects(list.frameGeometry()));
        EXPECT_TRUE(screen.contains(window.frameGeometry()));
        EXPECT_TRUE(screen.contains(list.frameGeometry()));
    }
}

}  // namespace
