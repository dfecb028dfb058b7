/*
 * Checks how received bytes are laid out as hex rows of sixteen, how a character position in a row
 * maps back to a byte, and what copying as hex or text yields. Blocks go into a ReceivedBytes,
 * RowsOf turns what it holds into rows, and the tests compare them with literal text. Rows are
 * aligned to stream offsets rather than to the first byte held, so FirstOffset goes into both the
 * row count and the making of a row.
 */
#include <gtest/gtest.h>

#include <numeric>
#include <string>
#include <vector>

#include "output/HexRows.h"
#include "output/ReceivedBytes.h"

namespace {

std::vector<std::string> RowsOf(const ReceivedBytes& bytes) {
    std::vector<std::string> rows;
    for (std::size_t row = 0; row < HexRowCount(bytes.FirstOffset(), bytes.Size()); ++row) {
        rows.push_back(HexRow(bytes.Bytes(), bytes.FirstOffset(), row));
    }
    return rows;
}

std::string EveryByteValue() {
    std::string all(256, '\0');
    for (int i = 0; i < 256; ++i) {
        all[static_cast<std::size_t>(i)] = static_cast<char>(i);
    }
    return all;
}

TEST(HexRows, ShowOffsetHexAndTextWithControlsAndZerosAsDots) {
    ReceivedBytes bytes;
    // The explicit length carries the string past its zero byte; 16 fills row 0 exactly, so the
    // added x has to open row 1.
    bytes.Append(std::string("ab\0cd\r\nPBX> \x7f\x85\xe9\xff", 16) + "x", 1);
    const std::vector<std::string> rows = RowsOf(bytes);
    ASSERT_EQ(rows.size(), 2U);
    EXPECT_EQ(rows[0],
              "00000000  61 62 00 63 64 0d 0a 50  42 58 3e 20 7f 85 e9 ff  ab.cd..PBX> ..\xe9\xff");
    // The 12 characters up to the end of 78 and 48 blanks make 60, the column where the text part
    // starts even in a short row.
    EXPECT_EQ(rows[1], "00000010  78" + std::string(48, ' ') + "x" + std::string(15, ' '));
    EXPECT_EQ(rows[0].size(), HexRowWidth());
}

// However the stream was cut into blocks, the rows are the same: they follow stream offsets.
TEST(HexRows, BlocksSplitAnywhereGiveTheSameRows) {
    const std::string stream = EveryByteValue() + "tail\r\n";
    ReceivedBytes whole;
    whole.Append(stream, 0);
    const std::vector<std::string> expected = RowsOf(whole);
    // 256 + 6 bytes fill sixteen rows and leave six bytes for a seventeenth.
    ASSERT_EQ(expected.size(), 17U);
    for (const std::vector<std::size_t>& cuts : std::vector<std::vector<std::size_t>>{
             {1}, {15}, {16}, {17}, {7, 8, 9}, {255, 256, 257, 260}, {31, 32, 33, 100, 200}}) {
        ReceivedBytes split;
        std::size_t from = 0;
        for (const std::size_t cut : cuts) {
            // The cuts are absolute stream offsets, so a list must ascend and stay within the 262
            // bytes; otherwise cut - from would wrap around.
            split.Append(std::string_view(stream).substr(from, cut - from), 1);
            from = cut;
        }
        split.Append(std::string_view(stream).substr(from), 2);
        EXPECT_EQ(RowsOf(split), expected) << "first cut at " << cuts.front();
    }
    // A block per byte, too.
    ReceivedBytes bytewise;
    for (const char byte : stream) {
        bytewise.Append(std::string_view(&byte, 1), 3);
    }
    EXPECT_EQ(RowsOf(bytewise), expected);
}

TEST(HexRows, RowsKeepTheirOffsetsAsOldLinesGo) {
    ReceivedBytes bytes;
    bytes.Append("first line\r\nsecond line is longer\r\nthird\r\n", 5);
    bytes.DropBefore(12);  // the first line goes
    EXPECT_EQ(bytes.FirstOffset(), 12U);
    const std::vector<std::string> rows = RowsOf(bytes);
    ASSERT_EQ(rows.size(), 3U);
    // Row 0 begins at 0x00: the dropped bytes leave its first twelve places blank.
    EXPECT_EQ(rows[0].substr(0, 10 + 12 * 3 + 1), "00000000" + std::string(39, ' '));
    // Offset 12 has its digits at 10 + 12 * 3 + 1 = 47, the 1 being the extra blank after the
    // eighth byte.
    EXPECT_EQ(rows[0].substr(47, 11), "73 65 63 6f");
    EXPECT_EQ(rows[1].substr(0, 8), "00000010");
    EXPECT_EQ(rows[2].substr(0, 8), "00000020");
}

TEST(HexRows, ColumnsUnderCharacters) {
    struct Case {
        std::size_t character;
        int column;
        int nearest;
    };
    // Digits of bytes 0 to 7 start at 10 + 3 * column, those of 8 to 15 one further on, and text
    // fills 60 to 75. A blank gives column -1 and the byte after it as nearest: 12 gives 1, 33
    // gives 8, and 58 gives 16, one past the last byte.
    for (const Case c :
         {Case{0, -1, 0}, Case{9, -1, 0}, Case{10, 0, 0}, Case{11, 0, 0}, Case{12, -1, 1},
          Case{13, 1, 1}, Case{31, 7, 7}, Case{32, 7, 7}, Case{33, -1, 8}, Case{34, -1, 8},
          Case{35, 8, 8}, Case{53, 14, 14}, Case{57, 15, 15}, Case{58, -1, 16}, Case{60, 0, 0},
          Case{75, 15, 15}, Case{76, -1, 16}}) {
        // No case expects -2, so a call that leaves nearest unset fails.
        int nearest = -2;
        EXPECT_EQ(HexByteColumnAt(c.character, nearest), c.column) << c.character;
        EXPECT_EQ(nearest, c.nearest) << c.character;
    }
    for (std::size_t column = 0; column < kHexRowBytes; ++column) {
        int nearest = -1;
        EXPECT_EQ(HexByteColumnAt(HexDigitsColumn(column) + 1, nearest), static_cast<int>(column));
        EXPECT_EQ(HexByteColumnAt(HexTextColumn(column), nearest), static_cast<int>(column));
    }
}

TEST(HexRows, CopyAsHexBreaksAtRowsAndAsTextDropsFill) {
    const std::string bytes("\x01\x02\0ok\r\n", 7);
    EXPECT_EQ(HexCopy(bytes, 0), "01 02 00 6f 6b 0d 0a");
    // From offset 14 on: the row ends after two bytes.
    EXPECT_EQ(HexCopy(bytes, 14), "01 02\n00 6f 6b 0d 0a");
    EXPECT_EQ(HexCopy({}, 0), "");
    EXPECT_EQ(TextCopy(bytes), "\x01\x02ok\r\n");
}

}  // namespace
