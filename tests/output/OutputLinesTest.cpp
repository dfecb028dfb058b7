/*
 * Checks how a stream of received blocks, with notices put in between, becomes numbered lines, and
 * how old lines are dropped, timed and searched. Two views of the same data are compared
 * throughout: the raw bytes, kept with their zeros and line ends, and the shown text, where zeros
 * vanish and any line end is a single character. Line numbers and positions count in the shown
 * text and do not shift when KeepLines drops older lines. Shown rebuilds that text and checks the
 * start of the lines it passes.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "output/OutputLines.h"

namespace {

// The text as the view shows it: the lines joined by line ends.
std::string Shown(const OutputLines& lines) {
    std::string text;
    for (std::uint64_t line = lines.FirstLine(); line < lines.EndLine(); ++line) {
        if (line > lines.FirstLine()) text += '\n';
        text += lines.LineLatin1(line);
        // The text already includes this line, so taking its length off again gives where it
        // starts, counted from the first position still kept.
        EXPECT_EQ(lines.LineStart(line),
                  lines.FirstPosition() + text.size() - lines.LineLatin1(line).size());
    }
    return text;
}

// Takes the size because a string built from the pointer alone would end at the first zero byte.
std::string Z(const char* text, std::size_t size) { return std::string(text, size); }

TEST(OutputLines, LinesEndAtLfCrLfOrACrHoweverTheBlocksFall) {
    struct Case {
        std::vector<std::string> blocks;
        std::string shown;
    };
    for (const Case& c : std::vector<Case>{
             {{}, ""},
             {{"a"}, "a"},
             {{"a\r\nb"}, "a\nb"},
             {{"a\r", "\nb"}, "a\nb"},
             {{"a\r", Z("\0", 1), "\nb"}, "a\nb"},
             {{"a\rb\nc\n"}, "a\nb\nc\n"},
             {{"\r\n\r\n"}, "\n\n"},
             {{"a\n\n\nb"}, "a\n\n\nb"},
             {{Z("x\0y\0", 4), "z"}, "xyz"},
             {{"a\r\r\n"}, "a\n\n"},
             {{Z("\0\0", 2)}, ""},  // fill alone is no line
         }) {
        // Every way of cutting the stream in two gives the same lines.
        std::string all;
        // The blocks in the table are only joined here; the division under test comes from the
        // cuts below.
        for (const std::string& block : c.blocks) all += block;
        // Cuts at 0 and at the full size make one of the two blocks empty, which must change
        // nothing. A cut between CR and LF needs the second Append to know how the first one
        // ended.
        for (std::size_t cut = 0; cut <= all.size(); ++cut) {
            OutputLines lines;
            lines.Append(all.substr(0, cut), 1);
            lines.Append(all.substr(cut), 2);
            EXPECT_EQ(Shown(lines), c.shown) << testing::PrintToString(all) << " cut at " << cut;
            EXPECT_EQ(lines.Bytes().Bytes(), all) << "every byte kept, zero bytes too";
            // Positions count shown characters: a CR LF b is four bytes but spans three positions.
            EXPECT_EQ(lines.EndPosition() - lines.FirstPosition(), c.shown.size());
        }
    }
}

TEST(OutputLines, NoticesAreLinesOfTheirOwnAndBreakAUnitsLine) {
    OutputLines lines;
    lines.Append("ab", 10);
    lines.AppendNotice(u"[Kestrune] note");
    lines.Append("c\r", 20);
    lines.AppendNotice(u"[Kestrune] two");
    lines.Append("\nd", 30);  // the CR's LF, after the notice: no empty line
    EXPECT_EQ(Shown(lines), "ab\n[Kestrune] note\nc\n[Kestrune] two\nd");
    const std::vector<std::int64_t> arrived = {10, -1, 20, -1, 30};
    const std::vector<std::int64_t> before = {-1, 10, 10, 20, 20};
    for (std::uint64_t line = 0; line < lines.EndLine(); ++line) {
        EXPECT_EQ(lines.LineArrived(line), arrived[line]) << line;
        EXPECT_EQ(lines.PreviousArrived(line), before[line]) << line;
        EXPECT_EQ(lines.IsNotice(line), arrived[line] < 0) << line;
    }
    // The notices' own characters are not counted: ab, c CR and LF d make six.
    EXPECT_EQ(lines.ReceivedCharacters(), 6u);
    EXPECT_EQ(lines.LineAt(0), 0u);
    EXPECT_EQ(lines.LineAt(2), 0u) << "a line's end belongs to it";
    EXPECT_EQ(lines.LineAt(3), 1u);
    // The end position lies after the last character and still belongs to the last line.
    EXPECT_EQ(lines.LineAt(lines.EndPosition()), 4u);

    lines.Clear();
    lines.Append("e\n", 40);
    EXPECT_EQ(Shown(lines), "e\n");
    // Line numbers start again at 0 after Clear, yet the time of the last line received survives
    // it.
    EXPECT_EQ(lines.PreviousArrived(0), 30) << "counted from the last line before emptying";
}

TEST(OutputLines, KeepLinesDropsTheOldestWithTheirBytesPositionsStay) {
    OutputLines lines;
    lines.Append("one\ntwo\n", 1);
    lines.AppendNotice(u"note");
    lines.Append(Z("thr\0ee\nfour", 11), 2);
    const std::uint64_t fourAt = lines.LineStart(4);
    lines.KeepLines(3);
    EXPECT_EQ(Shown(lines), "note\nthree\nfour");
    EXPECT_EQ(lines.FirstLine(), 2u);
    EXPECT_EQ(lines.LineStart(4), fourAt);
    // The notice is still shown but has no bytes here, so the bytes begin with the line after it.
    EXPECT_EQ(lines.Bytes().Bytes(), Z("thr\0ee\nfour", 11)) << "the bytes before go";
    EXPECT_EQ(lines.PreviousArrived(3), 1) << "the dropped line's time";
    lines.KeepLines(1);
    EXPECT_EQ(Shown(lines), "four");
    lines.Append("\n", 3);
    lines.KeepLines(1);
    EXPECT_EQ(Shown(lines), "four\n") << "the empty last line does not count";
}

TEST(OutputLines, KeepLinesDropsTheOldestWholeLinesAndTheirBytes) {
    struct Case {
        std::size_t keep;
        std::string shown;
        std::string bytes;
    };
    const std::string stream = "one\r\ntwo\rthree\nfour";
    for (const Case& c :
         {Case{4, "one\ntwo\nthree\nfour", stream}, Case{9, "one\ntwo\nthree\nfour", stream},
          Case{3, "two\nthree\nfour", "two\rthree\nfour"}, Case{2, "three\nfour", "three\nfour"},
          Case{1, "four", "four"}}) {
        OutputLines lines;
        // The first block ends after the t of two, so a line to be kept or dropped spans two
        // blocks.
        lines.Append(stream.substr(0, 6), 1);
        lines.Append(stream.substr(6), 2);
        lines.KeepLines(c.keep);
        EXPECT_EQ(Shown(lines), c.shown) << c.keep;
        EXPECT_EQ(lines.Bytes().Bytes(), c.bytes) << c.keep;
        // Nothing is renumbered by a drop: keeping 3 of the 19 bytes' lines leaves 14 bytes, which
        // start at offset 5, just after the first CR LF.
        EXPECT_EQ(lines.Bytes().FirstOffset(), stream.size() - c.bytes.size()) << c.keep;
    }
}

TEST(OutputLines, TheLastLineGrowsAfterADropAndKeepsItsTime) {
    OutputLines lines;
    lines.Append("a\r\n", 100);
    lines.Append("bb\r", 200);
    // The LF completes the CR of the block before, so this block opens no empty line and cc is the
    // line that began at 300.
    lines.Append("\ncc", 300);
    lines.KeepLines(2);
    EXPECT_EQ(Shown(lines), "bb\ncc");
    EXPECT_EQ(lines.LineArrived(lines.FirstLine()), 200);
    lines.Append("c\r\nd", 400);
    EXPECT_EQ(Shown(lines), "bb\nccc\nd");
    EXPECT_EQ(lines.LineArrived(lines.FirstLine() + 1), 300) << "the line began at 300";
    EXPECT_EQ(lines.LineArrived(lines.EndLine() - 1), 400);
    lines.KeepLines(1);
    EXPECT_EQ(Shown(lines), "d");
    EXPECT_EQ(lines.Bytes().Bytes(), "d");
    EXPECT_EQ(lines.Bytes().ArrivedAt(0), 400);
}

// Streams of line ends, fill and letters cut at random places show the lines a byte-by-byte
// reading of the rule finds: a line ends at LF, at CR LF and at a lone CR, fill passed over.
TEST(OutputLines, LinesMatchTheRuleHoweverTheStreamIsCut) {
    // A fixed seed gives the same streams on each run, so a failure can be repeated.
    std::uint32_t seed = 12345;
    const auto random = [&seed](std::uint32_t below) {
        seed = seed * 1103515245U + 12345U;
        // The low bits of such a generator repeat after short periods, hence the shift before the
        // remainder.
        return (seed >> 8) % below;
    };
    const char alphabet[] = {'a', 'b', '\r', '\n', '\0'};
    for (int round = 0; round < 300; ++round) {
        std::string stream;
        const std::uint32_t length = 1 + random(200);
        for (std::uint32_t i = 0; i < length; ++i) {
            stream += alphabet[random(5)];
        }
        std::string expected;
        char last = ' ';
        for (const char c : stream) {
            // Skipping fill before last is updated lets CR, zero, LF count as one line end.
            if (c == '\0') continue;
            if (!(c == '\n' && last == '\r')) expected += c == '\r' ? '\n' : c;
            // Set even for an LF that was swallowed, so a second LF counts: a CR LF LF gives a and
            // two line ends.
            last = c;
        }
        OutputLines lines;
        for (std::size_t from = 0; from < stream.size();) {
            const std::size_t piece = std::min<std::size_t>(1 + random(20), stream.size() - from);
            lines.Append(std::string_view(stream).substr(from, piece), 0);
            from += piece;
        }
        ASSERT_EQ(Shown(lines), expected) << testing::PrintToString(stream);
    }
}

TEST(OutputLines, FindsInUnitLinesAndNoticesInOrder) {
    OutputLines lines;
    lines.Append("Alarm one\nno alarm\r\n", 1);
    lines.AppendNotice(u"[Kestrune] ALARM über");
    lines.Append(Z("al\0arm", 6), 2);  // a term matches across fill
    lines.Append("\n\xC4\xE4", 3);
    const std::string shown = Shown(lines);
    struct Case {
        std::u16string term;
        bool matchCase;
        std::vector<std::uint64_t> at;
    };
    // Matches are positions in the shown text. The first line takes 0 to 9, so alarm in "no alarm"
    // is at 10 + 3 = 13; the notice starts at 19, which puts ALARM at 30 and über at 36. Unit
    // bytes are read as Latin-1, so C4 and E4 match as Ä and ä, and an empty term finds nothing.
    for (const Case& c : std::vector<Case>{
             {u"alarm", false, {0, 13, 30, 41}},
             {u"alarm", true, {13, 41}},
             {u"über", false, {36}},
             {u"\u00e4", false, {47, 48}},
             {u"\u00c4", true, {47}},
             {u"zzz", false, {}},
             {u"", false, {}},
         }) {
        EXPECT_EQ(lines.Find(c.term, c.matchCase), c.at)
            << std::string(c.term.begin(), c.term.end()) << " in " << testing::PrintToString(shown);
    }
}

}  // namespace
