// Find over a long scrollback: every match counted, past a few thousand only those in sight
// marked, and the marks following the view as it scrolls.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <string>

#include "support/HandleEvents.h"
#include "ui/FindBar.h"
#include "ui/OutputField.h"

namespace {

TEST(FindManyMatchesTest, MarksWhatIsInSightAndFollowsTheView) {
    QWidget window;
    auto* field = new OutputField(&window);
    field->LimitText(64000);
    field->SetScrollbackLines(20000);
    FindBar bar(
        field, [] {}, &window);
    window.resize(500, 300);
    field->resize(500, 250);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    std::string lines;
    for (int i = 0; i < 5000; ++i) {
        lines += "match " + std::to_string(i) + "\r\n";
    }
    field->AppendPieces({lines}, 60000);
    field->CatchUp();
    bar.Open();
    bar.Term()->setText("match");
    EXPECT_EQ(bar.MatchCount(), 5000);
    const auto marked = field->extraSelections();
    ASSERT_FALSE(marked.isEmpty());
    EXPECT_LT(marked.size(), 200) << "only those in sight";
    // Each mark is on a line in sight, the current match among them.
    const QTextBlock top = field->cursorForPosition(QPoint(0, 0)).block();
    for (const auto& mark : marked) {
        EXPECT_GE(mark.cursor.selectionStart(), top.position());
        EXPECT_EQ(mark.cursor.selectedText(), "match");
    }
    // Scrolled to the end: the marks are there.
    field->verticalScrollBar()->setValue(field->verticalScrollBar()->maximum());
    const auto atEnd = field->extraSelections();
    ASSERT_FALSE(atEnd.isEmpty());
    EXPECT_GT(atEnd.back().cursor.selectionStart(),
              field->document()->findBlockByNumber(4900).position());
    EXPECT_EQ(bar.MatchCount(), 5000);
}

}  // namespace
