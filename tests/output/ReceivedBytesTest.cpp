#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "output/ReceivedBytes.h"

namespace {

TEST(ReceivedBytes, CountsLinesAsTheOutputShowsThem) {
    struct Case {
        std::vector<std::string> blocks;
        std::size_t lines;
    };
    for (const Case& c : std::vector<Case>{
             {{}, 0},
             {{"a"}, 1},
             {{"a\r\n"}, 1},
             {{"a\r\nb"}, 2},
             {{"a\r", "\nb"}, 2},  // CR LF split over two blocks is one line end
             {{"a\r", std::string("\0", 1), "\nb"}, 2},
             {{"a\rb\nc"}, 3},  // a lone CR and a lone LF each end a line
             {{"\r\n\r\n"}, 2},
             {{std::string("\0\0", 2)}, 0},  // fill alone is no line
             {{"a\n\n\nb"}, 4},
         }) {
        ReceivedBytes bytes;
        std::string all;
        for (const std::string& block : c.blocks) {
            bytes.Append(block, 7);
            all += block;
        }
        EXPECT_EQ(bytes.LineCount(), c.lines) << testing::PrintToString(all);
        EXPECT_EQ(bytes.Bytes(), all) << "every byte is kept, zero bytes too";
    }
}

TEST(ReceivedBytes, KeepLinesDropsTheOldestWholeLines) {
    struct Case {
        std::size_t keep;
        std::string left;
        std::size_t dropped;
    };
    const std::string stream = "one\r\ntwo\rthree\nfour";
    for (const Case& c : {Case{4, stream, 0}, Case{9, stream, 0}, Case{3, "two\rthree\nfour", 5},
                          Case{2, "three\nfour", 9}, Case{1, "four", 15}, Case{0, "", 19}}) {
        ReceivedBytes bytes;
        bytes.Append(stream.substr(0, 6), 1);
        bytes.Append(stream.substr(6), 2);
        EXPECT_EQ(bytes.KeepLines(c.keep), c.dropped) << c.keep;
        EXPECT_EQ(bytes.Bytes(), c.left) << c.keep;
        EXPECT_EQ(bytes.FirstOffset(), c.dropped);
        EXPECT_EQ(bytes.LineCount(), std::min<std::size_t>(c.keep, 4));
    }
}

TEST(ReceivedBytes, TheLastLineGrowsAfterADropAndArrivalsStay) {
    ReceivedBytes bytes;
    bytes.Append("a\r\n", 100);
    bytes.Append("bb\r", 200);
    bytes.Append("\ncc", 300);
    ASSERT_EQ(bytes.KeepLines(2), 3U);
    EXPECT_EQ(bytes.ArrivedAt(0), 200) << "b";
    EXPECT_EQ(bytes.ArrivedAt(3), 300) << "the LF";
    bytes.Append("c\r\nd", 400);
    EXPECT_EQ(bytes.Bytes(), "bb\r\nccc\r\nd");
    EXPECT_EQ(bytes.LineCount(), 3U);
    EXPECT_EQ(bytes.ArrivedAt(7), 400);
    ASSERT_EQ(bytes.KeepLines(1), 9U);
    EXPECT_EQ(bytes.Bytes(), "d");
    EXPECT_EQ(bytes.ArrivedAt(0), 400);
    bytes.Clear();
    EXPECT_EQ(bytes.Size(), 0U);
    EXPECT_EQ(bytes.FirstOffset(), 0U);
    EXPECT_EQ(bytes.ArrivedAt(0), -1);
}

// Dropping many lines one at a time keeps what is left whole, as the room is given back.
TEST(ReceivedBytes, ManyDropsKeepTheRest) {
    ReceivedBytes bytes;
    std::string expected;
    for (int i = 0; i < 5000; ++i) {
        const std::string line = "line " + std::to_string(i) + "\r\n";
        bytes.Append(line, i);
        bytes.KeepLines(100);
        expected += line;
    }
    std::string last;
    for (int i = 4900; i < 5000; ++i) {
        last += "line " + std::to_string(i) + "\r\n";
    }
    EXPECT_EQ(bytes.Bytes(), last);
    EXPECT_EQ(bytes.FirstOffset(), expected.size() - last.size());
    EXPECT_EQ(bytes.ArrivedAt(0), 4900);
}

}  // namespace
