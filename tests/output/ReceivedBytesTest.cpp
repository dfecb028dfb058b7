/*
 * Checks the store of raw received bytes: what it holds, the stream offset of its first byte, and
 * when the block around a byte arrived. Append adds at the end and DropBefore removes from the
 * front. DropBefore takes an offset in the whole stream while ArrivedAt takes an index into what
 * is still held, so the two differ as soon as something was dropped.
 */
#include <gtest/gtest.h>

#include <string>

#include "output/ReceivedBytes.h"

namespace {

TEST(ReceivedBytes, KeepsEveryByteAndWhenEachBlockCame) {
    ReceivedBytes bytes;
    EXPECT_EQ(bytes.ArrivedAt(0), -1) << "nothing kept";
    bytes.Append("a\r\n", 100);
    bytes.Append(std::string("b\0", 2), 200);
    bytes.Append("c", 200);  // the same millisecond
    bytes.Append("", 300);   // nothing: no time of its own
    bytes.Append("d", 400);
    EXPECT_EQ(bytes.Bytes(), std::string("a\r\nb\0cd", 7));
    EXPECT_EQ(bytes.Size(), 7U);
    for (const auto& [index, arrived] :
         {std::pair{0, 100}, {2, 100}, {3, 200}, {5, 200}, {6, 400}}) {
        EXPECT_EQ(bytes.ArrivedAt(static_cast<std::size_t>(index)), arrived) << index;
    }
    bytes.Clear();
    EXPECT_EQ(bytes.Size(), 0U);
    EXPECT_EQ(bytes.FirstOffset(), 0U);
    EXPECT_EQ(bytes.ArrivedAt(0), -1);
}

TEST(ReceivedBytes, DropBeforeKeepsTheRestWithItsOffsetsAndTimes) {
    ReceivedBytes bytes;
    bytes.Append("a\r\n", 100);
    bytes.Append("bb\r", 200);
    bytes.Append("\ncc", 300);
    bytes.DropBefore(4);  // inside the second block
    EXPECT_EQ(bytes.Bytes(), "b\r\ncc");
    EXPECT_EQ(bytes.FirstOffset(), 4U);
    EXPECT_EQ(bytes.ArrivedAt(0), 200) << "the block it begins in keeps its time";
    // Index 2 is stream offset 4 + 2 = 6, the first byte of the third block.
    EXPECT_EQ(bytes.ArrivedAt(2), 300);
    bytes.DropBefore(2);  // already gone: nothing happens
    EXPECT_EQ(bytes.FirstOffset(), 4U);
    bytes.DropBefore(100);  // past the end: all of it
    EXPECT_EQ(bytes.Size(), 0U);
    // The offset stops at 9, the number of bytes ever appended, and not at the 100 asked for.
    EXPECT_EQ(bytes.FirstOffset(), 9U);
    bytes.Append("d", 400);
    EXPECT_EQ(bytes.Bytes(), "d");
    EXPECT_EQ(bytes.ArrivedAt(0), 400);
}

// Dropping many times a little keeps what is left whole, as the room is given back.
TEST(ReceivedBytes, ManyDropsKeepTheRest) {
    ReceivedBytes bytes;
    std::string all;
    std::size_t keptFrom = 0;
    for (int i = 0; i < 5000; ++i) {
        const std::string line = "line " + std::to_string(i) + "\r\n";
        bytes.Append(line, i);
        all += line;
        if (i >= 100) {
            // Built anew because lines differ in length; from the 101st line on, one goes for each
            // that comes, leaving 100.
            keptFrom += ("line " + std::to_string(i - 100) + "\r\n").size();
            bytes.DropBefore(keptFrom);
        }
    }
    EXPECT_EQ(bytes.Bytes(), all.substr(keptFrom));
    EXPECT_EQ(bytes.FirstOffset(), keptFrom);
    EXPECT_EQ(bytes.ArrivedAt(0), 4900);
}

}  // namespace
