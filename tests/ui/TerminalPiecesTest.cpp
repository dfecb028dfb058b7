// The terminal's toolkit-free pieces: the pending batch, the input history, the display name
// and the placement of new windows.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "ui/DisplayName.h"
#include "ui/InputHistory.h"
#include "ui/PendingBatch.h"
#include "ui/TerminalPlacement.h"

namespace {

TEST(PendingBatchTest, OnlyTheFirstBlockAfterARestAsksForAMessageAndTakeEmptiesIt) {
    PendingBatch batch;
    EXPECT_TRUE(batch.Add(new std::string("a")));
    EXPECT_FALSE(batch.Add(new std::string("bc")));
    PendingBatch::Blocks taken = batch.Take();
    ASSERT_EQ(taken.size(), 2u);
    EXPECT_EQ(*taken[0], "a");
    EXPECT_EQ(*taken[1], "bc");
    EXPECT_EQ(TotalBytes(taken), 3u);
    EXPECT_TRUE(batch.Take().empty());
    EXPECT_FALSE(batch.Add(new std::string("d"))) << "awake until rested: the taker comes anyway";
    EXPECT_FALSE(batch.Rest()) << "no rest while a block waits";
    EXPECT_EQ(*batch.Take().at(0), "d");
    EXPECT_TRUE(batch.Rest());
    EXPECT_TRUE(batch.Add(new std::string("e"))) << "the first block after a rest asks again";
}

// A take stops at the block that brings it to its share, so one take never keeps the window long;
// the rest waits, in order, with its arrival times.
TEST(PendingBatchTest, ATakeStopsAtItsShareAndTheRestWaitsInOrder) {
    const struct {
        std::size_t maxBytes;
        std::vector<std::string> taken;
    } cases[] = {
        {0, {"ab"}},  // one block at least, or a take could never end a backlog
        {1, {"ab"}},
        {2, {"ab"}},
        {3, {"ab", "cde"}},
        {5, {"ab", "cde"}},
        {6, {"ab", "cde", "f"}},
        {SIZE_MAX, {"ab", "cde", "f"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.maxBytes);
        PendingBatch batch;
        EXPECT_TRUE(batch.Add(new std::string("ab"), 10));
        EXPECT_FALSE(batch.Add(new std::string("cde"), 20));
        EXPECT_FALSE(batch.Add(new std::string("f"), 30));
        std::vector<std::string> all;
        std::vector<std::int64_t> arrivals;
        for (bool first = true; !batch.IsEmpty(); first = false) {
            PendingBatch::Arrivals times;
            const PendingBatch::Blocks taken = batch.Take(&times, c.maxBytes);
            ASSERT_EQ(times.size(), taken.size());
            std::vector<std::string> texts;
            for (const auto& block : taken) {
                texts.push_back(*block);
            }
            if (first) {
                EXPECT_EQ(texts, c.taken);
            }
            all.insert(all.end(), texts.begin(), texts.end());
            arrivals.insert(arrivals.end(), times.begin(), times.end());
        }
        EXPECT_EQ(all, (std::vector<std::string>{"ab", "cde", "f"}));
        EXPECT_EQ(arrivals, (std::vector<std::int64_t>{10, 20, 30}));
        EXPECT_TRUE(batch.Rest());
    }
}

// Reader and window race, the window taking only while it has been woken (as the terminal does):
// every block arrives once, in order, with one post per wake. A lost wake-up leaves blocks
// waiting with nobody to take them, and the loop below never ends.
TEST(PendingBatchTest, AConcurrentReaderLosesNothingAndKeepsTheOrder) {
    PendingBatch batch;
    constexpr int kBlocks = 20000;
    std::atomic<int> posts{0};
    std::thread reader([&] {
        for (int i = 0; i < kBlocks; ++i) {
            if (batch.Add(new std::string(std::to_string(i)))) {
                ++posts;
            }
        }
    });
    int next = 0;
    int wakes = 0;
    bool awake = false;
    while (next < kBlocks || awake) {
        if (!awake) {
            if (posts.load() == wakes) {
                std::this_thread::yield();
                continue;
            }
            ++wakes;
            awake = true;
        }
        PendingBatch::Blocks taken = batch.Take();
        if (taken.empty() && batch.Rest()) {
            awake = false;
        }
        for (const auto& block : taken) {
            ASSERT_EQ(*block, std::to_string(next));
            ++next;
        }
    }
    reader.join();
    EXPECT_EQ(posts.load(), wakes);
    EXPECT_TRUE(batch.Take().empty());
}

TEST(InputHistoryTest, UpAndDownWalkTheSentLinesAndBringTheDraftBack) {
    InputHistory history;
    std::string line;
    EXPECT_FALSE(history.Older("draft", line));
    history.Add("one");
    history.Add("");
    history.Add("two");
    ASSERT_TRUE(history.Older("draft", line));
    EXPECT_EQ(line, "two");
    ASSERT_TRUE(history.Older(line, line));
    EXPECT_EQ(line, "one");
    EXPECT_FALSE(history.Older(line, line)) << "nothing older than the first line";
    ASSERT_TRUE(history.Newer(line));
    EXPECT_EQ(line, "two");
    ASSERT_TRUE(history.Newer(line));
    EXPECT_EQ(line, "draft");
    EXPECT_FALSE(history.Newer(line));
}

TEST(InputHistoryTest, KeepsTheLastHundredLines) {
    InputHistory history;
    for (int i = 0; i < 150; ++i) {
        history.Add(std::to_string(i));
    }
    std::string line;
    int steps = 0;
    while (history.Older(line, line)) {
        ++steps;
    }
    EXPECT_EQ(steps, 100);
    EXPECT_EQ(line, "50");
}

TEST(DisplayNameTest, ControlsShowAsQuestionMarksAndBlankNamesAsAPlaceholder) {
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
        EXPECT_EQ(DisplayName(c.name), c.shown) << testing::PrintToString(c.name);
    }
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
    const QPoint wrapped = CascadedTerminalPosition(screen, size, list, {corner}, corner);
    EXPECT_TRUE(screen.contains(QRect(wrapped, size)));
    EXPECT_NE(wrapped, corner);

    // Cascading never buries the unit list, however far it goes.
    std::vector<QPoint> opened{first};
    for (int i = 0; i < 40; ++i) {
        opened.push_back(CascadedTerminalPosition(screen, size, list, opened, opened.back()));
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
            const QRect placed(simulator->windowCorner, simulatorSize);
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
    EXPECT_FALSE(PlaceBesideList(screen, QSize(460, 340), list).has_value());
}

TEST(TerminalPlacementTest, OnASmallScreenPartOfTheListStaysUncovered) {
    const QRect screen(0, 0, 800, 600);
    const QSize size(450, 310);
    const QRect list(260, 180, 280, 230);
    const QPoint first = CascadedTerminalPosition(screen, size, list, {}, std::nullopt);
    EXPECT_TRUE(screen.contains(QRect(first, size)));
    EXPECT_GT(first.x(), list.left() + list.width() / 4)
        << "a good part of the list stays uncovered";
}

}  // namespace
