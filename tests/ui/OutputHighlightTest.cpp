// Highlights in the output: what a rule matches is coloured in the picture as it arrives, also
// when its text came in several blocks, and never in the text, the bytes or the copy.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QMimeData>
#include <QTextLayout>
#include <string>
#include <string_view>
#include <vector>

#include "support/HandleEvents.h"
#include "ui/OutputField.h"

namespace {

const QColor kRed(0xd0, 0x10, 0x10);
const QColor kBlue(0x10, 0x30, 0xd0);

// Each coloured run of the picture: its text and colour, top to bottom.
std::vector<std::pair<QString, QColor>> ColouredRuns(const OutputField& field) {
    std::vector<std::pair<QString, QColor>> runs;
    for (int line = 0; line < field.LineCount(); ++line) {
        for (const QTextLayout::FormatRange& range : field.HighlightsOfLine(line)) {
            if (range.format.hasProperty(QTextFormat::ForegroundBrush)) {
                runs.emplace_back(field.LineText(line).mid(range.start, range.length),
                                  range.format.foreground().color());
            }
        }
    }
    return runs;
}

TEST(OutputHighlightTest, ColoursMatchesAcrossBlockBoundariesAsTheyArrive) {
    const std::string stream = "ok\r\nALARM 3 on trunk\r\nwarn: low\r\nalarm";
    const std::vector<std::pair<QString, QColor>> expected = {
        {"ALARM", kRed}, {"warn", kBlue}, {"alarm", kRed}};
    // Cut anywhere, one cut per case, and byte by byte.
    std::vector<std::vector<std::size_t>> cuts;
    for (std::size_t at = 1; at < stream.size(); ++at) {
        cuts.push_back({at});
    }
    std::vector<std::size_t> everyByte;
    for (std::size_t at = 1; at < stream.size(); ++at) {
        everyByte.push_back(at);
    }
    cuts.push_back(everyByte);
    for (const std::vector<std::size_t>& at : cuts) {
        SCOPED_TRACE(testing::PrintToString(at));
        OutputField field;
        field.LimitText(64000);
        field.SetHighlights(
            {{QRegularExpression("(?i)alarm"), kRed}, {QRegularExpression("warn(?=:)"), kBlue}});
        std::size_t from = 0;
        for (const std::size_t cut : at) {
            field.AppendPieces({std::string_view(stream).substr(from, cut - from)}, 60000);
            field.CatchUp();  // each block in the picture before the next comes
            from = cut;
        }
        field.AppendPieces({std::string_view(stream).substr(from)}, 60000);
        field.CatchUp();
        EXPECT_EQ(ColouredRuns(field), expected);
        EXPECT_EQ(field.GetWindowText().toStdString(), stream) << "the text stays as received";
    }
}

TEST(OutputHighlightTest, AMatchIsColouredOnlyOnceWhole) {
    OutputField field;
    field.LimitText(64000);
    field.SetHighlights({{QRegularExpression("ALARM \\d+"), kRed}});
    field.AppendPieces({"ALARM "}, 60000);
    field.CatchUp();
    EXPECT_TRUE(ColouredRuns(field).empty()) << "no number yet";
    field.AppendPieces({"12"}, 60000);
    field.CatchUp();
    EXPECT_EQ(ColouredRuns(field), (std::vector<std::pair<QString, QColor>>{{"ALARM 12", kRed}}));
    field.AppendPieces({"3\r\n"}, 60000);
    field.CatchUp();
    EXPECT_EQ(ColouredRuns(field), (std::vector<std::pair<QString, QColor>>{{"ALARM 123", kRed}}));
}

TEST(OutputHighlightTest, TheCopyAndTheBytesAreAsReceivedAndRulesCanGo) {
    OutputField field;
    field.LimitText(64000);
    field.SetHighlights({{QRegularExpression("fail"), kRed}});
    field.AppendPieces({std::string("link fail\0ed\r\n", 14)}, 60000);
    field.CatchUp();
    ASSERT_EQ(ColouredRuns(field).size(), 1U);
    field.SelectAll();
    field.Copy();
    EXPECT_EQ(QApplication::clipboard()->text(), "link failed\n");
    EXPECT_FALSE(QApplication::clipboard()->mimeData()->hasHtml() &&
                 QApplication::clipboard()->mimeData()->html().contains("#d01010"))
        << "the colour is not copied";
    EXPECT_EQ(field.Received().Bytes(), std::string("link fail\0ed\r\n", 14));
    // Rules taken away: the colours go with them, new text is plain.
    field.SetHighlights({});
    field.AppendPieces({"fail again\r\n"}, 60000);
    field.CatchUp();
    EXPECT_TRUE(ColouredRuns(field).empty());
    // A pattern that does not compile colours nothing and harms nothing.
    field.SetHighlights({{QRegularExpression("(unclosed"), kRed}});
    field.AppendPieces({"(unclosed\r\n"}, 60000);
    field.CatchUp();
    EXPECT_TRUE(ColouredRuns(field).empty());
}

}  // namespace
