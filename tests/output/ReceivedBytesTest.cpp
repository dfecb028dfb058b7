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

namespace {

// Streams of line ends, fill and letters cut at random places give the lines a byte-by-byte
// reading of the rule finds: a line begins after LF, or after CR unless the byte is its LF, fill
// being passed over.
TEST(ReceivedBytes, LineStartsMatchTheRuleHoweverTheStreamIsCut) {
    std::uint32_t seed = 12345;
    const auto random = [&seed](std::uint32_t below) {
        seed = seed * 1103515245U + 12345U;
        return (seed >> 8) % below;
    };
    const char alphabet[] = {'a', 'b', '\r', '\n', '\0'};
    for (int round = 0; round < 300; ++round) {
        std::string stream;
        const std::uint32_t length = 1 + random(200);
        for (std::uint32_t i = 0; i < length; ++i) {
            stream += alphabet[random(5)];
        }
        std::vector<std::size_t> expected;
        char last = '\n';
        for (std::size_t i = 0; i < stream.size(); ++i) {
            if (stream[i] == '\0') continue;
            if (last == '\n' || (last == '\r' && stream[i] != '\n')) expected.push_back(i);
            last = stream[i];
        }
        ReceivedBytes bytes;
        std::vector<std::size_t> reported;
        for (std::size_t from = 0; from < stream.size();) {
            const std::size_t piece = std::min<std::size_t>(1 + random(20), stream.size() - from);
            std::vector<std::size_t> starts;
            bytes.Append(std::string_view(stream).substr(from, piece), 0, &starts);
            for (const std::size_t start : starts) reported.push_back(from + start);
            from += piece;
        }
        ASSERT_EQ(reported, expected) << testing::PrintToString(stream);
        ASSERT_EQ(bytes.LineCount(), expected.size());
        if (!expected.empty()) {
            ASSERT_EQ(bytes.DroppedToKeep(1), expected.back());
        }
    }
}

}  // namespace
