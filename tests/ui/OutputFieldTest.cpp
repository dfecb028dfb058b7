// The output field: text held as received, line ends shown as line breaks, the character limit,
// appends that keep the user's selection and scroll position, and the program's own notices.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <string_view>
#include <vector>

#include "support/HandleEvents.h"
#include "ui/OutputField.h"

namespace {

TEST(OutputFieldTest, HoldsTextAsReceivedAndShowsEveryKindOfLineEndAsOneBreak) {
    const struct {
        std::vector<QString> pieces;
        QString shown;
    } cases[] = {
        {{"a\r\nb"}, "a\nb"},         {{"a\nb"}, "a\nb"},         {{"a\rb"}, "a\nb"},
        {{"a\r", "\nb"}, "a\nb"},  // a CR LF pair split across two blocks
        {{"a\r", "\r\nb"}, "a\n\nb"}, {{"a\n", "\nb"}, "a\n\nb"},
    };
    for (const auto& c : cases) {
        OutputField field;
        QString held;
        for (const QString& piece : c.pieces) {
            field.SetCaretToEnd();
            field.ReplaceSel(piece);
            held += piece;
        }
        QCoreApplication::processEvents();  // the picture follows once queued events are handled
        SCOPED_TRACE(held.toStdString());
        EXPECT_EQ(field.GetWindowText(), held);
        EXPECT_EQ(field.toPlainText(), c.shown);
    }
}

TEST(OutputFieldTest, CutsWhatWouldPassTheLimit) {
    OutputField field;
    field.LimitText(5);
    field.ReplaceSel("abc");
    field.ReplaceSel("defg");
    field.ReplaceSel("h");
    QCoreApplication::processEvents();
    EXPECT_EQ(field.GetWindowText(), "abcde");
    EXPECT_EQ(field.toPlainText(), "abcde");
    field.SetWindowText("xy");
    EXPECT_EQ(field.GetWindowTextLength(), 2);
    // The picture follows within a display frame.
    EXPECT_TRUE(HandleEventsUntil([&] { return field.toPlainText() == "xy"; }));
}

// Several blocks in one edit end as they would one by one: emptied before a block whenever the
// field holds more than the threshold, cut at the limit.
TEST(OutputFieldTest, PiecesAppendedTogetherEndAsIfAppendedOneByOne) {
    const struct {
        QString held;
        std::vector<std::string_view> pieces;
        QString after;
    } cases[] = {
        {"", {"ab", "cd"}, "abcd"},
        {"abcd", {"e"}, "abcde"},           // 4 held: not above 4
        {"abcde", {"f", "g"}, "fg"},        // 5 held: emptied first
        {"abc", {"de", "f", "gh"}, "fgh"},  // emptied between two pieces of the batch
        {"", {"abcdefghijk"}, "abcdefgh"},  // cut at the limit
        {"abcd", {"efghijk", "l"}, "l"},    // cut, then emptied
        {"", {"\xe9t\xe9"}, QString::fromLatin1("\xe9t\xe9")},  // Latin-1
        // Zero bytes are fill: neither held nor counted against the limit or the threshold.
        {"", {std::string_view("a\0b", 3), std::string_view("\0", 1)}, "ab"},
        {"abc", {std::string_view("\0\0\0\0\0\0defg", 10)}, "abcdefg"},
        {"abcd", {std::string_view("\0", 1), "e"}, "abcde"},
    };
    for (const auto& c : cases) {
        OutputField field;
        field.LimitText(8);
        field.ReplaceSel(c.held);
        field.AppendPieces(c.pieces, 4);
        EXPECT_EQ(field.GetWindowText(), c.after)
            << c.held.toStdString() << " + " << c.pieces.size() << " pieces";
        EXPECT_TRUE(HandleEventsUntil([&] { return field.toPlainText() == c.after; }))
            << field.toPlainText().toStdString();
    }
}

TEST(OutputFieldTest, AppendingKeepsTheSelectionAndFollowsOnlyAtTheBottom) {
    OutputField field;
    field.LimitText(64000);
    field.resize(300, 120);
    QString lines;
    for (int i = 0; i < 100; ++i) {
        lines += QStringLiteral("line %1\r\n").arg(i);
    }
    field.ReplaceSel(lines);
    ASSERT_TRUE(HandleEventsUntil([&] { return field.LineCount() > 90; }));
    QScrollBar* bar = field.verticalScrollBar();
    ASSERT_GT(bar->maximum(), 0);
    EXPECT_EQ(bar->value(), bar->maximum()) << "the view follows while at the bottom";

    field.Select(5, 12);
    const QString selected = field.SelectedText();
    bar->setValue(10);  // the user scrolls up to read

    field.ReplaceSel("more\r\n");
    ASSERT_TRUE(HandleEventsUntil([&] { return field.toPlainText().endsWith("more\n"); }));
    EXPECT_EQ(field.SelectedText(), selected);
    EXPECT_EQ(bar->value(), 10) << "a reader who scrolled up stays where they are";

    bar->setValue(bar->maximum());
    field.ReplaceSel("last\r\n");
    ASSERT_TRUE(HandleEventsUntil([&] { return field.toPlainText().endsWith("last\n"); }));
    EXPECT_EQ(bar->value(), bar->maximum()) << "back at the bottom, the view follows again";
    EXPECT_EQ(field.SelectedText(), selected);
}

// A row shown under the output (the progress of a send of many lines) or a smaller window
// shrinks the field: a view at the bottom keeps following, one scrolled up stays where it is.
TEST(OutputFieldTest, AViewAtTheBottomKeepsFollowingWhenTheFieldIsResized) {
    const struct {
        const char* what;
        bool scrolledUp;
        int newHeight;
    } cases[] = {
        {"shrunk at the bottom", false, 70},
        {"grown at the bottom", false, 200},
        {"shrunk and grown back at the bottom", false, 0},
        {"shrunk while scrolled up", true, 70},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        OutputField field;
        field.LimitText(64000);
        field.resize(300, 120);
        field.show();  // a hidden field is laid out only when it shows
        QString lines;
        for (int i = 0; i < 100; ++i) {
            lines += QStringLiteral("line %1\r\n").arg(i);
        }
        field.ReplaceSel(lines);
        ASSERT_TRUE(HandleEventsUntil([&] { return field.LineCount() > 90; }));
        QScrollBar* bar = field.verticalScrollBar();
        ASSERT_EQ(bar->value(), bar->maximum());
        if (c.scrolledUp) {
            bar->setValue(10);
        }
        if (c.newHeight == 0) {
            field.resize(300, 70);
            QCoreApplication::processEvents();
            field.resize(300, 120);
        } else {
            field.resize(300, c.newHeight);
        }
        QCoreApplication::processEvents();
        EXPECT_EQ(bar->value(), c.scrolledUp ? 10 : bar->maximum()) << bar->maximum();
        field.ReplaceSel("later\r\n");
        ASSERT_TRUE(HandleEventsUntil([&] { return field.toPlainText().endsWith("later\n"); }));
        EXPECT_EQ(bar->value(), c.scrolledUp ? 10 : bar->maximum()) << bar->maximum();
    }
}

TEST(OutputFieldTest, ANoticeShowsOnALineOfItsOwnAndIsNotHeldText) {
    const struct {
        QString before;
        QString after;
        QString shown;
    } cases[] = {
        {"prompt>", "after", "prompt>\n[Kestrune] note\nafter"},
        {"line\r\n", "after", "line\n[Kestrune] note\nafter"},
        // A CR LF pair the notice came between is still one line end.
        {"line\r", "\nafter", "line\n[Kestrune] note\nafter"},
        {"line\r", "after", "line\n[Kestrune] note\nafter"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.before.toStdString());
        OutputField field;
        field.ReplaceSel(c.before);
        field.AppendNotice("[Kestrune] note");
        field.ReplaceSel(c.after);
        EXPECT_EQ(field.GetWindowText(), c.before + c.after);
        EXPECT_TRUE(HandleEventsUntil([&] { return field.toPlainText() == c.shown; }))
            << field.toPlainText().toStdString();
    }
}

// Laying out text nobody can see is wasted: while the window is minimized or closed the picture
// stays as it was, the held text grows, and the picture catches up when the window is back.
TEST(OutputFieldTest, AWindowOutOfSightCatchesUpWhenItIsBack) {
    const struct {
        const char* name;
        void (QWidget::*away)();
        void (QWidget::*back)();
    } cases[] = {
        {"minimized", &QWidget::showMinimized, &QWidget::showNormal},
        {"closed", &QWidget::hide, &QWidget::show},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QWidget window;
        auto* field = new OutputField(&window);
        field->LimitText(100);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        field->ReplaceSel("a\r\n");
        ASSERT_TRUE(HandleEventsUntil([&] { return field->toPlainText() == "a\n"; }));

        (window.*c.away)();
        field->ReplaceSel("b\r\n");
        // Every frame timer the field may have started is due before this one.
        bool later = false;
        QTimer::singleShot(200, [&] { later = true; });
        ASSERT_TRUE(HandleEventsUntil([&] { return later; }));
        EXPECT_EQ(field->toPlainText(), "a\n");
        EXPECT_EQ(field->GetWindowText(), "a\r\nb\r\n");

        (window.*c.back)();
        EXPECT_TRUE(HandleEventsUntil([&] { return field->toPlainText() == "a\nb\n"; }))
            << field->toPlainText().toStdString();
    }
}

}  // namespace
