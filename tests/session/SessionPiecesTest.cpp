// The session's small pieces: the pending batch of received blocks and the input history.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "session/InputHistory.h"
#include "session/PendingBatch.h"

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

// Joined, blocks that wait together are one, dated by the first; a take's buffer given back is
// the next first block's, and a take of a resting batch starts a new one.
TEST(PendingBatchTest, JoinedBlocksWaitAsOneInOrderAndTheBufferIsReused) {
    PendingBatch batch;
    batch.JoinBlocks();
    EXPECT_TRUE(batch.Add(new std::string("ab"), 10));
    EXPECT_FALSE(batch.Add(new std::string(std::string("\0c", 2)), 20));
    EXPECT_FALSE(batch.Add(new std::string("d"), 30));
    PendingBatch::Arrivals times;
    PendingBatch::Blocks taken = batch.Take(&times);
    ASSERT_EQ(taken.size(), 1u);
    EXPECT_EQ(*taken[0], std::string("ab\0cd", 5));
    EXPECT_EQ(times, (PendingBatch::Arrivals{10}));
    const std::string* buffer = taken[0].get();
    batch.GiveBack(std::move(taken[0]));
    EXPECT_TRUE(batch.Rest());
    EXPECT_TRUE(batch.Add(new std::string("e"), 40));
    batch.Add(new std::string("f"), 50);
    taken = batch.Take(&times);
    ASSERT_EQ(taken.size(), 1u);
    EXPECT_EQ(taken[0].get(), buffer);
    EXPECT_EQ(*taken[0], "ef");
    EXPECT_EQ(times, (PendingBatch::Arrivals{40}));
}

TEST(PendingBatchTest, ATakeStopsAtEachCutUntilItIsPassedAndNothingIsJoinedAcrossIt) {
    for (const bool join : {false, true}) {
        SCOPED_TRACE(join ? "joined" : "not joined");
        PendingBatch batch;
        if (join) batch.JoinBlocks();
        EXPECT_FALSE(batch.PassCut());  // none yet
        batch.Add(new std::string("a"), 1);
        batch.Add(new std::string("b"), 2);
        batch.Cut();
        batch.Cut();  // down and up again with nothing between
        batch.Add(new std::string("c"), 3);
        EXPECT_FALSE(batch.AtCut());
        EXPECT_FALSE(batch.PassCut());  // "a" and "b" wait before it

        std::string taken;
        for (const auto& block : batch.Take()) taken += *block;
        EXPECT_EQ(taken, "ab");
        EXPECT_TRUE(batch.AtCut());
        EXPECT_TRUE(batch.Take().empty());
        EXPECT_FALSE(batch.Rest());  // "c" waits beyond the cuts: the batch stays awake
        EXPECT_TRUE(batch.PassCut());
        EXPECT_TRUE(batch.AtCut());
        EXPECT_TRUE(batch.Take().empty());
        EXPECT_TRUE(batch.PassCut());
        EXPECT_FALSE(batch.AtCut());
        const PendingBatch::Blocks rest = batch.Take();
        ASSERT_EQ(rest.size(), 1u);
        EXPECT_EQ(*rest[0], "c");
        EXPECT_TRUE(batch.Rest());
    }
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

}  // namespace
