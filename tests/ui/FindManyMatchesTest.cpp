// Find over a long scrollback: every match counted, the marks painted on the lines in sight
// wherever the view is scrolled to.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QScrollBar>
#include <QTest>
#include <string>

#include "support/HandleEvents.h"
#include "support/PaintedPicture.h"
#include "ui/FindBar.h"
#include "ui/OutputField.h"

namespace {

// Each line in sight begins with a match: every one of them shows its mark, but the current one,
// which is the selection and painted as such.
void ExpectEveryLineInSightMarked(OutputField& field) {
    ASSERT_LT(field.FirstVisibleLine(), field.LastVisibleLine());
    for (int line = field.FirstVisibleLine(); line <= field.LastVisibleLine(); ++line) {
        if (field.LineText(line).startsWith("match") &&
            !field.CharacterRect(field.LinePosition(line) + 4).isEmpty() &&
            field.LinePosition(line) != field.SelectionStart()) {
            EXPECT_TRUE(ShowsFindMark(field, field.LinePosition(line))) << "line " << line;
        }
    }
}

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
    // Under a flood the scroll bar is drawn a few times a second: this is about the marks.
    ASSERT_TRUE(HandleEventsUntil([&] { return field->verticalScrollBar()->maximum() > 4900; }));
    bar.Open();
    bar.Term()->setText("match");
    EXPECT_EQ(bar.MatchCount(), 5000);
    EXPECT_EQ(bar.Position(), "1 of 5000");
    EXPECT_EQ(field->SelectedText(), "match");
    ExpectEveryLineInSightMarked(*field);
    // Scrolled to the end: the marks are there.
    field->verticalScrollBar()->setValue(field->verticalScrollBar()->maximum());
    EXPECT_GT(field->FirstVisibleLine(), 4900);
    ExpectEveryLineInSightMarked(*field);
    // Stepping back from the first match wraps to the last, which becomes the selection; the one
    // it was is marked again.
    QTest::keyClick(bar.Term(), Qt::Key_Return, Qt::ShiftModifier);
    EXPECT_EQ(bar.Position(), "5000 of 5000");
    EXPECT_EQ(bar.CurrentStart(), field->LinePosition(4999));
    EXPECT_EQ(field->SelectionStart(), bar.CurrentStart());
    ExpectEveryLineInSightMarked(*field);
    field->ScrollToPosition(0);
    EXPECT_TRUE(ShowsFindMark(*field, 0)) << "the first match, no longer current";
    EXPECT_EQ(bar.MatchCount(), 5000);
}

}  // namespace
