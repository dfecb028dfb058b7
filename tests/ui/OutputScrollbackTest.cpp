// The output kept by lines (a scrollback): the oldest whole lines go, the rest stays with the
// user's selection, its stamps and its bytes; without one, the character bound as always.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDateTime>
#include <string>
#include <string_view>
#include <vector>

#include "support/HandleEvents.h"
#include "support/NumberedLines.h"
#include "ui/OutputField.h"

namespace {

std::string Lines(int from, int to) { return NumberedLines("line", from, to); }

// Only CR LF pairs become breaks here. A lone CR is left in, so a caller whose text has one must
// replace it afterwards.
QString Shown(const std::string& received) {
    QString shown = QString::fromLatin1(received.data(), static_cast<qsizetype>(received.size()));
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    return shown;
}

TEST(OutputScrollbackTest, DropsTheOldestWholeLinesAtTheBound) {
    const struct {
        const char* name;
        std::size_t keep;
        std::vector<std::string> blocks;
        // The raw bytes expected, zero bytes included; the expected text and picture are derived
        // from them.
        std::string held;
    } cases[] = {
        {"under the bound", 5, {Lines(0, 3)}, Lines(0, 3)},
        {"at the bound", 3, {Lines(0, 3)}, Lines(0, 3)},
        {"one over", 3, {Lines(0, 4)}, Lines(1, 4)},
        {"an open last line counts", 3, {Lines(0, 3) + "par", "tial"}, Lines(1, 3) + "partial"},
        {"a line split across blocks goes whole",
         2,
         {"fir", "st\r", "\nsecond\r\nthi", "rd"},
         "second\r\nthird"},
        {"a batch far larger than the bound", 2, {Lines(0, 1000)}, Lines(998, 1000)},
        {"CR and LF alone end lines too", 2, {"a\rb\nc\r"}, "b\nc\r"},
        {"fill stays with its line",
         2,
         {std::string("a\0\r\nb\0\r\nc\0", 10)},
         std::string("b\0\r\nc\0", 6)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        OutputField field;
        field.LimitText(64000);
        field.SetScrollbackLines(c.keep);
        // One append per block, with events handled in between, so a bound reached midway is
        // applied to a line still open or to a CR whose LF has yet to come.
        for (const std::string& block : c.blocks) {
            field.AppendPieces({block}, 60000);
            QCoreApplication::processEvents();
        }
        std::string text = c.held;
        std::erase(text, '\0');
        EXPECT_EQ(field.GetWindowText(), QString::fromLatin1(text.data(), text.size()));
        EXPECT_EQ(field.Received().Bytes(), c.held) << "the bytes, zero bytes included";
        EXPECT_TRUE(HandleEventsUntil([&] {
            QString shown = Shown(text);
            // Must come after the pairs are replaced: done first, it would turn each CR LF into
            // two breaks.
            shown.replace(u'\r', u'\n');
            return field.toPlainText() == shown;
        })) << field.toPlainText().toStdString();
    }
}

// Past the character bound the field is never emptied: it holds many times as much.
TEST(OutputScrollbackTest, NeverEmptiesAndIgnoresTheCharacterBound) {
    OutputField field;
    field.LimitText(64000);
    field.SetScrollbackLines(10000);
    const std::string lines = Lines(0, 12000);
    // Blocks of 4096 bytes end in the middle of lines, and what remains at the end is over 100,000
    // characters, well past both the limit and the threshold.
    for (std::size_t at = 0; at < lines.size(); at += 4096) {
        field.AppendPieces({std::string_view(lines).substr(at, 4096)}, 60000);
    }
    EXPECT_EQ(field.GetWindowText().toStdString(), Lines(2000, 12000));
    // 10000 kept lines and the empty one after the last line end.
    ASSERT_TRUE(HandleEventsUntil([&] { return field.LineCount() == 10001; }));
    EXPECT_EQ(field.LineText(0), "line 2000");
    // Offsets go on counting from the first byte ever received, so the first one held equals the
    // size of what was dropped.
    EXPECT_EQ(field.Received().FirstOffset(), Lines(0, 2000).size());
}

TEST(OutputScrollbackTest, TheSelectionStaysOnItsTextAsOlderLinesGo) {
    OutputField field;
    field.LimitText(64000);
    field.resize(300, 150);
    field.SetScrollbackLines(50);
    field.AppendPieces({Lines(0, 40)}, 60000);
    field.CatchUp();
    // "line 30" selected, as the user would.
    const qsizetype start = field.LinePosition(30);
    field.Select(start, start + 7);
    ASSERT_EQ(field.SelectedText(), "line 30");
    for (int i = 40; i < 70; ++i) {
        field.AppendPieces({Lines(i, i + 1)}, 60000);
        field.CatchUp();
    }
    EXPECT_EQ(field.LineText(0), "line 20");
    EXPECT_EQ(field.SelectedText(), "line 30") << "the selection kept its text";
    EXPECT_EQ(field.SelectionStart(), field.LinePosition(10));
    // Once its own line goes, nothing is selected.
    for (int i = 70; i < 90; ++i) {
        field.AppendPieces({Lines(i, i + 1)}, 60000);
        field.CatchUp();
    }
    EXPECT_FALSE(field.HasSelection());
}

TEST(OutputScrollbackTest, EachKeptLineKeepsItsStamp) {
    const qint64 t0 = QDateTime(QDate(2026, 3, 4), QTime(9, 8, 7, 6)).toMSecsSinceEpoch();
    OutputField field;
    field.LimitText(64000);
    field.SetScrollbackLines(3);
    std::vector<std::string> blocks;
    std::vector<std::string_view> pieces;
    std::vector<std::int64_t> arrived;
    for (int i = 0; i < 6; ++i) {
        blocks.push_back(Lines(i, i + 1));
    }
    // A loop of its own: the views point into the strings in blocks, and a later push_back could
    // move those strings and leave the views dangling.
    for (int i = 0; i < 6; ++i) {
        pieces.emplace_back(blocks[static_cast<std::size_t>(i)]);
        arrived.push_back(t0 + 1000 * i);
    }
    field.AppendPieces(pieces, 60000, arrived);
    field.CatchUp();
    const auto stamp = [](qint64 ms) {
        return QDateTime::fromMSecsSinceEpoch(ms).toString(QStringLiteral("HH:mm:ss.zzz"));
    };
    // The last, empty stamp belongs to the empty line after the final line end, where nothing has
    // arrived yet.
    EXPECT_EQ(field.ShownTimeStamps(),
              (QStringList{stamp(t0 + 3000), stamp(t0 + 4000), stamp(t0 + 5000), ""}));
    // Index 0 is the oldest data still held, not the first ever received.
    EXPECT_EQ(field.Received().ArrivedAt(0), t0 + 3000);
    field.AppendPieces({"more"}, 60000, {t0 + 9000});
    field.CatchUp();
    EXPECT_EQ(field.ShownTimeStamps(),
              (QStringList{stamp(t0 + 4000), stamp(t0 + 5000), stamp(t0 + 9000)}));
}

// Without a scrollback, or back to none, the field does what it always did: the bytes follow
// its text through the limit and the emptying, byte for byte.
TEST(OutputScrollbackTest, TheDefaultBoundStaysAsItWas) {
    const struct {
        // SIZE_MAX is a marker for setting a scrollback and taking it back, not a count; with 0 it
        // is never set.
        std::size_t scrollback;
        std::string held;
        std::vector<std::string> pieces;
        std::string after;
    } cases[] = {
        {0, "", {"ab", "cd"}, "abcd"},
        {0, "abcd", {"e"}, "abcde"},
        {0, "abcde", {"f", "g"}, "fg"},
        {0, "abc", {"de", "f", "gh"}, "fgh"},
        {0, "", {"abcdefghijk"}, "abcdefgh"},
        {0, "abcd", {"efghijk", "l"}, "l"},
        {0, "", {std::string("a\0b", 3), std::string("\0", 1)}, std::string("a\0b\0", 4)},
        {0, "abc", {std::string("\0\0\0\0\0\0defg", 10)}, std::string("abc\0\0\0\0\0\0defg", 13)},
        {0, "", {std::string("abcdefgh\0ij", 11)}, "abcdefgh"},  // the fill after the cut goes
        {0, "abcd", {std::string("\0", 1), "e"}, std::string("abcd\0e", 6)},
        // Set and taken back again: the bound is the character one.
        {SIZE_MAX, "abcde", {"f", "g"}, "fg"},
    };
    for (const auto& c : cases) {
        OutputField field;
        field.LimitText(8);
        if (c.scrollback == SIZE_MAX) {
            field.SetScrollbackLines(3);
            field.SetScrollbackLines(0);
        }
        field.ReplaceSel(QString::fromLatin1(c.held.data(), c.held.size()));
        std::vector<std::string_view> pieces(c.pieces.begin(), c.pieces.end());
        field.AppendPieces(pieces, 4);
        std::string text = c.after;
        std::erase(text, '\0');
        EXPECT_EQ(field.GetWindowText().toStdString(), text) << c.held;
        // Zero bytes are kept here without counting against the limit of 8: "abc", six zero bytes
        // and "defg" are 13 bytes but only 7 characters, so nothing is cut.
        EXPECT_EQ(field.Received().Bytes(), c.after) << c.held;
    }
}

}  // namespace
