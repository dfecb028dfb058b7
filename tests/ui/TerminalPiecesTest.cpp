// The terminal's toolkit-free pieces: the display name and the placement of new windows.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "sites/RemoteSites.h"
#include "ui/DisplayName.h"
#include "ui/TerminalPlacement.h"

namespace {

TEST(DisplayNameTest, ControlsShowAsQuestionMarksAndBlankNamesAsAPlaceholder) {
    // Bytes below 0x20 and from 0x7f to 0x9f become question marks, while those from 0xa0 up show
    // as Latin-1. A name ends at its first zero byte, so "\0Bob" counts as blank. Spaces, the
    // no-break space 0xa0 included, make a blank name when alone but are kept around other text; a
    // lone "\r" is not blank and shows as "?".
    const struct {
        std::string name;
        QString shown;
    } cases[] = {
        {"Alpha", "Alpha"},
        {"A\r\nB", "A??B"},
        {"\x1b[2J", "?[2J"},
        {"del\x7f", "del?"},
        {"c1\x85\x9f", "c1??"},
        {"caf\xe9 \xa0\xff", QString::fromLatin1("caf\xe9 \xa0\xff")},
        {std::string("Bob\0\0\0", 6), "Bob"},
        {"", "(unit without a name)"},
        {std::string("\0Bob", 4), "(unit without a name)"},
        {"   ", "(unit without a name)"},
        {"\xa0", "(unit without a name)"},
        {" A ", " A "},
        {"\r", "?"},
    };
    for (const auto& c : cases) {
        // Prints the name with its unprintable bytes escaped, so a failing row can be told from
        // the others.
        EXPECT_EQ(DisplayName(c.name), c.shown) << testing::PrintToString(c.name);
    }
}

TEST(DisplayNameTest, ASiteUnitAlwaysShowsItsSiteAndAZeroByteInItsNameEndsNothing) {
    SiteAddress site;
    site.host = "site-a";
    SetSitesInForce({site});
    const struct {
        std::string name;
        QString shown;
    } cases[] = {
        {"Demo PBX 1 @ site-a", "Demo PBX 1 @ site-a"},
        // Not a second "Demo PBX 1" beside the local one.
        {std::string("Demo PBX 1\0 @ site-a", 20), "Demo PBX 1? @ site-a"},
        {std::string("\0\0 @ site-a", 11), "?? @ site-a"},
        {" @ site-a", "(unit without a name) @ site-a"},
        {"  @ site-a", "(unit without a name) @ site-a"},
        {"Bell\a\x1b[2J @ site-a", "Bell??[2J @ site-a"},
        {"a @ b @ site-a", "a @ b @ site-a"},
        // Not a site in force: a local unit's name, which ends at its first zero.
        {std::string("Demo PBX 1\0 @ site-b", 20), "Demo PBX 1"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(DisplayName(c.name), c.shown) << testing::PrintToString(c.name);
    }
    SetSitesInForce({});
}

TEST(TerminalPlacementTest, BesideTheListThenCascadedWithinTheScreenAndNeverOnAnother) {
    const QRect screen(0, 0, 1280, 1024);
    const QSize size(450, 310);
    const QRect list(100, 100, 280, 230);

    const QPoint first = CascadedTerminalPosition(screen, size, list, {}, std::nullopt);
    EXPECT_FALSE(QRect(first, size).intersects(list)) << "the unit list stays reachable";
    const QPoint second = CascadedTerminalPosition(screen, size, list, {first}, first);
    EXPECT_NE(second, first);
    EXPECT_GT(second.x(), first.x());
    EXPECT_GT(second.y(), first.y());

    // Near the screen's corner the cascade wraps instead of leaving the screen.
    const QPoint corner(1280 - 450, 1024 - 310);
    // A window at (830, 714) already touches the right and bottom edges, so a further step down or
    // right would leave the screen.
    const QPoint wrapped = CascadedTerminalPosition(screen, size, list, {corner}, corner);
    EXPECT_TRUE(screen.contains(QRect(wrapped, size)));
    EXPECT_NE(wrapped, corner);

    // Cascading never buries the unit list, however far it goes.
    std::vector<QPoint> opened{first};
    for (int i = 0; i < 40; ++i) {
        opened.push_back(CascadedTerminalPosition(screen, size, list, opened, opened.back()));
        // Weaker than the check on the first window: a cascaded one may overlap the list but must
        // not cover it whole.
        EXPECT_FALSE(QRect(opened.back(), size).contains(list)) << i;
        EXPECT_TRUE(screen.contains(QRect(opened.back(), size))) << i;
    }

    // A spot that another terminal holds is skipped.
    const QPoint next = CascadedTerminalPosition(screen, size, list, {first, second}, first);
    EXPECT_NE(next, first);
    EXPECT_NE(next, second);
}

// Sizes as the windows have them under a window manager, frames included; the list where the
// toolkit first puts it, in the middle of the screen.
TEST(TerminalPlacementTest, SevenTerminalsAndTheSimulatorLeaveTheListAndItsButtonsUncovered) {
    const QSize listSize(280, 262);
    const QSize terminalSize(460, 340);
    const QSize simulatorSize(410, 330);
    const struct {
        QRect screen;
        bool withSimulator;
    } cases[] = {
        {{0, 0, 1024, 768}, false},   {{0, 0, 1024, 768}, true},
        {{0, 0, 1280, 1024}, true},   {{0, 24, 1024, 744}, true},  // a panel along the top
        {{1920, 0, 1024, 768}, true},                              // the second of two screens
        {{0, 0, 800, 900}, false},  // room only above or below the list
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.screen.x() << "," << c.screen.y() << " " << c.screen.width() << "x"
                     << c.screen.height() << (c.withSimulator ? " with the Simulator" : ""));
        QRect list(QPoint(0, 0), listSize);
        list.moveCenter(c.screen.center());
        std::vector<QRect> others;
        if (c.withSimulator) {
            const auto simulator = PlaceBesideList(c.screen, simulatorSize, list);
            ASSERT_TRUE(simulator.has_value());
            list.moveTopLeft(simulator->listCorner);
            const QRect placed(
                TowardTheScreenEdge(c.screen, simulatorSize, simulator->windowCorner, list),
                simulatorSize);
            EXPECT_TRUE(c.screen.contains(list));
            EXPECT_TRUE(c.screen.contains(placed));
            EXPECT_FALSE(placed.intersects(list)) << "the Simulator is under the list";
            others.push_back(placed);
        }

        const auto first = PlaceBesideList(c.screen, terminalSize, list, others);
        ASSERT_TRUE(first.has_value());
        list.moveTopLeft(first->listCorner);
        EXPECT_TRUE(c.screen.contains(list));
        std::vector<QPoint> opened;
        std::optional<QPoint> last;
        for (int i = 0; i < 7; ++i) {
            const QPoint corner =
                CascadedTerminalPosition(c.screen, terminalSize, list, opened, last, others);
            if (i == 0) {
                EXPECT_EQ(corner, first->windowCorner);
            }
            const QRect window(corner, terminalSize);
            EXPECT_TRUE(c.screen.contains(window)) << i;
            EXPECT_FALSE(window.intersects(list)) << i << " covers the list";
            EXPECT_EQ(std::count(opened.begin(), opened.end(), corner), 0) << i;
            opened.push_back(corner);
            last = corner;
        }
    }
}

// Demo mode from its start, with openbox's sizes (frames included): the Simulator goes beside the
// list and on to the screen's edge, so that on a 1280 wide screen the first terminal finds room
// between the two (at 1280 x 800 it covered the Simulator's list and buttons).
TEST(TerminalPlacementTest, TheSimulatorLeavesRoomForTheFirstTerminalBesideTheList) {
    const QSize listSize(318, 273);
    const QSize simulatorSize(401, 375);
    const QSize terminalSize(526, 355);
    for (const QRect screen : {QRect(0, 0, 1280, 800), QRect(0, 0, 1280, 1024),
                               QRect(0, 0, 1366, 768), QRect(1920, 0, 1280, 800)}) {
        SCOPED_TRACE(testing::Message() << screen.width() << "x" << screen.height());
        QRect list(QPoint(), listSize);
        list.moveCenter(screen.center());
        const auto simulator = PlaceBesideList(screen, simulatorSize, list);
        ASSERT_TRUE(simulator.has_value());
        list.moveTopLeft(simulator->listCorner);
        const QRect placed(
            TowardTheScreenEdge(screen, simulatorSize, simulator->windowCorner, list),
            simulatorSize);
        EXPECT_TRUE(screen.contains(placed));
        EXPECT_FALSE(placed.intersects(list));
        const auto first = PlaceBesideList(screen, terminalSize, list, {placed});
        ASSERT_TRUE(first.has_value());
        list.moveTopLeft(first->listCorner);
        const QRect terminal(first->windowCorner, terminalSize);
        EXPECT_TRUE(screen.contains(terminal));
        EXPECT_FALSE(terminal.intersects(list));
        EXPECT_FALSE(terminal.intersects(placed)) << "the first terminal covers the Simulator";
    }
}

// Demo mode as openbox showed it on a 1280 x 1024 screen (frames included): the terminal fits
// neither beside the list nor above it, and level below it it covered the Simulator's buttons.
TEST(TerminalPlacementTest, TerminalsLeaveTheSimulatorUncoveredWhenTheScreenHasRoom) {
    const QRect screen(0, 0, 1280, 1024);
    const QSize terminalSize(526, 355);
    const QRect list(472, 326, 318, 273);
    const QRect placed(798, 326, 401, 375);  // the Simulator

    const auto first = PlaceBesideList(screen, terminalSize, list, {placed});
    ASSERT_TRUE(first.has_value());
    EXPECT_EQ(first->listCorner, list.topLeft()) << "the list had no need to move";
    std::vector<QPoint> opened;
    std::optional<QPoint> last;
    for (int i = 0; i < 4; ++i) {
        const QPoint corner =
            CascadedTerminalPosition(screen, terminalSize, list, opened, last, {placed});
        if (i == 0) {
            EXPECT_EQ(corner, first->windowCorner);
        }
        const QRect window(corner, terminalSize);
        EXPECT_TRUE(screen.contains(window)) << i;
        EXPECT_FALSE(window.intersects(list)) << i << " covers the list";
        EXPECT_FALSE(window.intersects(placed)) << i << " covers the Simulator";
        opened.push_back(corner);
        last = corner;
    }
}

TEST(TerminalPlacementTest, WithoutRoomEvenAfterMovingTheListNothingMoves) {
    const QRect screen(0, 0, 640, 480);
    const QRect list(180, 110, 280, 262);
    // Side by side the two need 740 of 640 pixels, and one above the other 602 of 480, so no place
    // for the list would help.
    EXPECT_FALSE(PlaceBesideList(screen, QSize(460, 340), list).has_value());
}

TEST(TerminalPlacementTest, OnASmallScreenPartOfTheListStaysUncovered) {
    const QRect screen(0, 0, 800, 600);
    const QSize size(450, 310);
    const QRect list(260, 180, 280, 230);
    // The list stays put here, with 260 pixels free on either side and at most 190 above or below,
    // so a window of 450 by 310 must overlap it.
    const QPoint first = CascadedTerminalPosition(screen, size, list, {}, std::nullopt);
    EXPECT_TRUE(screen.contains(QRect(first, size)));
    // The limit is 260 + 280 / 4 = 330, and the window stays on the screen only up to x = 350, so
    // more than the left quarter of the list remains visible.
    EXPECT_GT(first.x(), list.left() + list.width() / 4)
        << "a good part of the list stays uncovered";
}

}  // namespace
