// The output field as a user handles it with the mouse and the keys: selecting by dragging, by
// word and with Shift, copying with Ctrl+C, long lines wrapped at the width, scrolling that
// keeps the selection, and a view that follows a stream only while it is at the bottom.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTest>
#include <QWheelEvent>
#include <ostream>
#include <string>

#include "support/HandleEvents.h"
#include "support/NumberedLines.h"
#include "support/PaintedPicture.h"
#include "ui/OutputField.h"

// Failures show the text.
static void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}

namespace {

std::string Lines(int from, int to) { return NumberedLines("line", from, to); }

// Turns the wheel over the field's text by `notches` (positive: towards the top).
void Wheel(OutputField& field, int notches) {
    const QPoint at = field.viewport()->rect().center();
    QWheelEvent wheel(at, field.viewport()->mapToGlobal(at), QPoint(), QPoint(0, 120 * notches),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(field.viewport(), &wheel);
}

// A third click counts within the double-click interval: long enough here that a loaded machine
// never lets it pass between two clicks of a test.
class SlowDoubleClicks {
public:
    SlowDoubleClicks() : m_interval(QApplication::doubleClickInterval()) {
        QApplication::setDoubleClickInterval(10000);
    }
    ~SlowDoubleClicks() { QApplication::setDoubleClickInterval(m_interval); }
    SlowDoubleClicks(const SlowDoubleClicks&) = delete;
    SlowDoubleClicks& operator=(const SlowDoubleClicks&) = delete;

private:
    int m_interval;
};

class OutputViewTest : public testing::Test {
protected:
    void SetUp() override {
        m_field.LimitText(64000);
        m_field.resize(400, 200);
        m_field.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&m_field));
        m_field.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&m_field));
        m_field.setFocus();
    }

    void Show(const std::string& received) {
        m_field.AppendPieces({received}, 60000);
        m_field.CatchUp();
    }

    // Where the character at `position` is painted: the middle of its left half, so that a
    // click there lands before it.
    QPoint At(qsizetype position) {
        const QRect cell = m_field.CharacterRect(position);
        EXPECT_FALSE(cell.isEmpty()) << "position " << position << " is out of sight";
        return QPoint(cell.left() + cell.width() / 4, cell.center().y());
    }
    qsizetype Position(int line, int column) { return m_field.LinePosition(line) + column; }
    // Under a flood the scroll bar is drawn a few times a second: a test of something else waits
    // until it shows where the view is.
    void WaitForTheScrollBar() {
        QScrollBar* bar = m_field.verticalScrollBar();
        ASSERT_TRUE(HandleEventsUntil(
            [&] { return bar->maximum() > 0 && bar->value() == m_field.FirstVisibleLine(); }));
    }

    OutputField m_field;
};

TEST_F(OutputViewTest, DraggingSelectsFromThePressToTheReleaseEitherWay) {
    Show("first line\r\nsecond line\r\nthird line\r\n");
    const struct {
        const char* what;
        qsizetype from;
        qsizetype to;
        QString selected;
    } cases[] = {
        {"down over lines", Position(0, 6), Position(2, 5), "line\nsecond line\nthird"},
        {"up over lines", Position(2, 5), Position(0, 6), "line\nsecond line\nthird"},
        {"within a line", Position(1, 0), Position(1, 6), "second"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QTest::mousePress(m_field.viewport(), Qt::LeftButton, {}, At(c.from));
        QTest::mouseMove(m_field.viewport(), At((c.from + c.to) / 2));
        QTest::mouseMove(m_field.viewport(), At(c.to));
        QTest::mouseRelease(m_field.viewport(), Qt::LeftButton, {}, At(c.to));
        EXPECT_EQ(m_field.AnchorPosition(), c.from);
        EXPECT_EQ(m_field.CaretPosition(), c.to);
        EXPECT_EQ(m_field.SelectedText(), c.selected);
    }
    // A click of its own only places the caret.
    QTest::mouseClick(m_field.viewport(), Qt::LeftButton, {}, At(Position(1, 3)));
    EXPECT_FALSE(m_field.HasSelection());
    EXPECT_EQ(m_field.CaretPosition(), Position(1, 3));
}

TEST_F(OutputViewTest, DraggingPastAnEdgeScrollsTheSelectionOn) {
    Show(Lines(0, 200));
    WaitForTheScrollBar();
    // Held below the view from near its top, then above it from near its bottom.
    for (const bool down : {true, false}) {
        SCOPED_TRACE(down ? "below" : "above");
        m_field.verticalScrollBar()->setValue(down ? 0 : 150);
        const int firstInSight = m_field.FirstVisibleLine();
        const int lastInSight = m_field.LastVisibleLine();
        const int pressedLine = down ? firstInSight + 1 : lastInSight - 1;
        QTest::mousePress(m_field.viewport(), Qt::LeftButton, {}, At(Position(pressedLine, 0)));
        const QPoint outside(20, down ? m_field.viewport()->height() + 30 : -30);
        QTest::mouseMove(m_field.viewport(), outside);
        // The view goes on scrolling while the mouse is held there.
        ASSERT_TRUE(HandleEventsUntil([&] {
            QTest::mouseMove(m_field.viewport(), outside);
            return down ? m_field.FirstVisibleLine() > lastInSight
                        : m_field.LastVisibleLine() < firstInSight;
        }));
        QTest::mouseRelease(m_field.viewport(), Qt::LeftButton, {}, outside);
        EXPECT_EQ(m_field.AnchorPosition(), Position(pressedLine, 0));
        if (down) {
            EXPECT_GT(m_field.CaretLine(), lastInSight);
            EXPECT_TRUE(m_field.SelectedText().startsWith("line 1\nline 2\n"));
        } else {
            EXPECT_LT(m_field.CaretLine(), firstInSight);
            EXPECT_TRUE(
                m_field.SelectedText().endsWith(QStringLiteral("line %1\n").arg(pressedLine - 1)));
        }
    }
}

TEST_F(OutputViewTest, ShiftClickExtendsTheSelectionEitherWay) {
    Show("PBX> show alarm-list now\r\nnext line\r\n");
    QTest::mouseClick(m_field.viewport(), Qt::LeftButton, {}, At(Position(0, 5)));
    QTest::mouseClick(m_field.viewport(), Qt::LeftButton, Qt::ShiftModifier, At(Position(1, 4)));
    EXPECT_EQ(m_field.SelectedText(), "show alarm-list now\nnext");
    // Shift+click again moves the same selection's end, back before its start too.
    QTest::mouseClick(m_field.viewport(), Qt::LeftButton, Qt::ShiftModifier, At(Position(0, 0)));
    EXPECT_EQ(m_field.SelectedText(), "PBX> ");
    EXPECT_EQ(m_field.AnchorPosition(), Position(0, 5));
}

TEST_F(OutputViewTest, ADoubleClickSelectsAWordAndAThirdTheLine) {
    const SlowDoubleClicks slow;
    Show("PBX> show alarm-list now\r\nnext line\r\n");
    const qsizetype alarm = m_field.toPlainText().indexOf("alarm");
    QTest::mouseDClick(m_field.viewport(), Qt::LeftButton, {}, At(alarm + 2));
    EXPECT_EQ(m_field.SelectedText(), "alarm");
    QTest::mouseClick(m_field.viewport(), Qt::LeftButton, {}, At(alarm + 2));
    EXPECT_TRUE(m_field.SelectedText().startsWith("PBX> show alarm-list now"))
        << m_field.SelectedText().toStdString();
}

// Only a click near the double-click is a third one: a click elsewhere right after it places the
// caret, as ever.
TEST_F(OutputViewTest, AClickElsewhereRightAfterADoubleClickPlacesTheCaret) {
    const SlowDoubleClicks slow;
    Show("PBX> show alarm-list now\r\nnext line\r\n");
    const qsizetype alarm = m_field.toPlainText().indexOf("alarm");
    QTest::mouseDClick(m_field.viewport(), Qt::LeftButton, {}, At(alarm + 2));
    ASSERT_EQ(m_field.SelectedText(), "alarm");
    QTest::mouseClick(m_field.viewport(), Qt::LeftButton, {}, At(Position(1, 2)));
    EXPECT_FALSE(m_field.HasSelection()) << m_field.SelectedText().toStdString();
    EXPECT_EQ(m_field.CaretPosition(), Position(1, 2));
}

// Whatever ended the lines as they came (CR LF, a lone LF, a lone CR), the copy ends them with
// '\n', and a notice in the picture is copied with it.
TEST_F(OutputViewTest, CtrlCCopiesTheSelectionWithNewlines) {
    Show("one\r\ntwo\nthree\rfour");
    m_field.AppendNotice("[Kestrune] note");
    Show("five");
    ASSERT_EQ(m_field.toPlainText(), "one\ntwo\nthree\nfour\n[Kestrune] note\nfive");
    QApplication::clipboard()->setText("before");
    m_field.Select(1, m_field.CharacterCount() - 2);
    QTest::keyClick(&m_field, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QApplication::clipboard()->text(), "ne\ntwo\nthree\nfour\n[Kestrune] note\nfi");
    QTest::keyClick(&m_field, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(&m_field, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QApplication::clipboard()->text(), m_field.toPlainText());
    EXPECT_EQ(m_field.GetWindowText(), "one\r\ntwo\nthree\rfourfive") << "the text as received";
}

// A line longer than the field is wide goes on below, never out of sight to the right, and
// positions on every row of it are where they are painted.
TEST_F(OutputViewTest, ALongLineWrapsAtTheWidthAndEachRowIsReachedByTheMouse) {
    std::string longLine;
    for (int i = 0; i < 30; ++i) {
        longLine += "word" + std::to_string(i) + " ";
    }
    Show("short\r\n" + longLine + "\r\nafter\r\n");
    ASSERT_EQ(m_field.LineCount(), 4);
    const qsizetype start = m_field.LinePosition(1);
    const QRect first = m_field.CharacterRect(start);
    const QRect last = m_field.CharacterRect(start + static_cast<qsizetype>(longLine.size()) - 2);
    ASSERT_FALSE(first.isEmpty());
    ASSERT_FALSE(last.isEmpty());
    EXPECT_GT(last.top(), first.bottom()) << "wrapped onto a later row";
    EXPECT_LE(last.right(), m_field.viewport()->width());
    EXPECT_GT(m_field.CharacterRect(m_field.LinePosition(2)).top(), last.bottom())
        << "the next line below the wrapped rows";
    int rows = 0;
    int rowTop = -1;
    for (qsizetype at = start; at < start + static_cast<qsizetype>(longLine.size()); ++at) {
        const QRect cell = m_field.CharacterRect(at);
        EXPECT_LE(cell.right(), m_field.viewport()->width()) << at;
        if (cell.top() != rowTop) {
            ++rows;
            rowTop = cell.top();
        }
        EXPECT_EQ(m_field.PositionAt(At(at)), at) << "column " << at - start;
    }
    EXPECT_GE(rows, 2);
    // A drag over the break between two rows selects across it.
    qsizetype rowEnd = start;
    while (m_field.CharacterRect(rowEnd + 1).top() == first.top()) {
        ++rowEnd;
    }
    QTest::mousePress(m_field.viewport(), Qt::LeftButton, {}, At(rowEnd - 2));
    QTest::mouseMove(m_field.viewport(), At(rowEnd + 3));
    QTest::mouseRelease(m_field.viewport(), Qt::LeftButton, {}, At(rowEnd + 3));
    EXPECT_EQ(m_field.SelectedText(), QString::fromStdString(longLine).mid(rowEnd - 2 - start, 5));
    // Narrower, the first row's end goes onto a later row.
    m_field.resize(250, 200);
    QCoreApplication::processEvents();
    m_field.verticalScrollBar()->setValue(1);  // the long line at the top
    const QRect narrowFirst = m_field.CharacterRect(start);
    ASSERT_FALSE(narrowFirst.isEmpty());
    EXPECT_GT(m_field.CharacterRect(rowEnd).top(), narrowFirst.top());
}

TEST_F(OutputViewTest, ScrollingByWheelOrPageKeepsTheSelection) {
    Show(Lines(0, 300));
    const qsizetype start = m_field.LinePosition(290);
    m_field.Select(start, start + 8);
    ASSERT_EQ(m_field.SelectedText(), "line 290");
    const int bottom = m_field.FirstVisibleLine();
    Wheel(m_field, 3);
    EXPECT_LT(m_field.FirstVisibleLine(), bottom) << "the wheel scrolled up";
    const int afterWheel = m_field.FirstVisibleLine();
    m_field.verticalScrollBar()->triggerAction(QAbstractSlider::SliderPageStepSub);
    EXPECT_LT(m_field.FirstVisibleLine(), afterWheel);
    EXPECT_GE(afterWheel - m_field.FirstVisibleLine(), 3) << "a page is more than a few lines";
    m_field.verticalScrollBar()->setValue(0);
    EXPECT_EQ(m_field.FirstVisibleLine(), 0);
    EXPECT_EQ(m_field.LineText(0), "line 0");
    EXPECT_EQ(m_field.SelectedText(), "line 290");
    EXPECT_EQ(m_field.SelectionStart(), start);
    // A notch scrolls at most a page; turned on and on, the wheel stops at the end.
    for (int turn = 0; turn < 100; ++turn) {
        Wheel(m_field, -10);
    }
    EXPECT_EQ(m_field.LastVisibleLine(), m_field.LineCount() - 1) << "the end, no further";
    EXPECT_EQ(m_field.SelectedText(), "line 290");
}

// Under a stream the view shows the newest lines while it is at the bottom; scrolled up it keeps
// its lines in sight however much comes, and follows again once back at the bottom.
TEST_F(OutputViewTest, TheViewFollowsAStreamOnlyFromTheBottom) {
    m_field.SetScrollbackLines(100000);
    int next = 0;
    const auto stream = [&](int lines) {
        for (int i = 0; i < lines; ++i, ++next) {
            m_field.AppendPieces({Lines(next, next + 1)}, 60000);
            if (i % 10 == 0) {
                QCoreApplication::processEvents();
            }
        }
        const QString last = QStringLiteral("line %1\n").arg(next - 1);
        ASSERT_TRUE(HandleEventsUntil([&] { return m_field.toPlainText().endsWith(last); }));
    };
    for (int round = 0; round < 5; ++round) {
        stream(100);
        EXPECT_EQ(m_field.LastVisibleLine(), m_field.LineCount() - 1) << "round " << round;
        EXPECT_EQ(m_field.verticalScrollBar()->value(), m_field.verticalScrollBar()->maximum());
    }
    Wheel(m_field, 5);
    const int top = m_field.FirstVisibleLine();
    const QString topText = m_field.LineText(top);
    ASSERT_LT(m_field.LastVisibleLine(), m_field.LineCount() - 1);
    stream(300);
    EXPECT_EQ(m_field.FirstVisibleLine(), top);
    EXPECT_EQ(m_field.LineText(m_field.FirstVisibleLine()), topText);
    m_field.verticalScrollBar()->setValue(m_field.verticalScrollBar()->maximum());
    stream(50);
    EXPECT_EQ(m_field.LastVisibleLine(), m_field.LineCount() - 1) << "following again";
}

// Kept by lines, the oldest go as new ones come: a reader scrolled up keeps the same text in
// sight until it is itself dropped, and is then at the oldest line held.
TEST_F(OutputViewTest, AReaderScrolledUpKeepsTheTextInSightWhileOlderLinesGo) {
    m_field.SetScrollbackLines(500);
    Show(Lines(0, 500));
    WaitForTheScrollBar();
    m_field.verticalScrollBar()->setValue(200);
    ASSERT_EQ(m_field.LineText(m_field.FirstVisibleLine()), "line 200");
    Show(Lines(500, 600));
    EXPECT_EQ(m_field.LineText(0), "line 100");
    EXPECT_EQ(m_field.LineText(m_field.FirstVisibleLine()), "line 200");
    EXPECT_EQ(m_field.verticalScrollBar()->value(), m_field.FirstVisibleLine());
    Show(Lines(600, 1400));
    EXPECT_EQ(m_field.FirstVisibleLine(), 0);
    EXPECT_EQ(m_field.LineText(0), "line 900");
}

// Under a flood the scroll bar is drawn only a few times a second; a wheel notch, a page step or
// a position brought into sight meanwhile starts from the lines in sight all the same, not from
// where the bar was last drawn, hundreds of lines back.
TEST_F(OutputViewTest, ScrollingDuringAFloodStartsFromTheLinesInSight) {
    const struct {
        const char* what;
        void (*scroll)(OutputField&);
    } cases[] = {
        {"a wheel notch", [](OutputField& field) { Wheel(field, 1); }},
        {"a page up on the bar",
         [](OutputField& field) {
             field.verticalScrollBar()->triggerAction(QAbstractSlider::SliderPageStepSub);
         }},
        {"a position brought into sight (a find step, a selection)",
         [](OutputField& field) {
             field.ScrollToPosition(field.LinePosition(field.FirstVisibleLine() - 5));
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        m_field.SetWindowText(QString());
        m_field.SetScrollbackLines(100000);
        m_field.CatchUp();
        // Two pictures of a flood in a row, as a fast unit gives them.
        Show(Lines(0, 1000));
        Show(Lines(1000, 2000));
        const int before = m_field.FirstVisibleLine();
        ASSERT_EQ(m_field.LastVisibleLine(), m_field.LineCount() - 1);
        c.scroll(m_field);
        EXPECT_LT(m_field.FirstVisibleLine(), before) << "scrolled up";
        EXPECT_GE(m_field.FirstVisibleLine(), before - 2 * m_field.verticalScrollBar()->pageStep())
            << "by a notch or a page, from the lines in sight";
    }
}

// What the rules colour is painted in its colour, and only that; a selection over it is painted
// as the selection.
TEST_F(OutputViewTest, HighlightsAndTheSelectionArePaintedWhereTheyAre) {
    const QColor red(0xd0, 0x10, 0x10);
    m_field.SetHighlights({{QRegularExpression("ALARM \\d+"), red}});
    Show("ok so far\r\nALARM 3 on trunk\r\n");
    const auto reddish = [](const QColor& pixel) {
        return pixel.red() > 140 && pixel.green() < 90 && pixel.blue() < 90;
    };
    const qsizetype alarm = m_field.LinePosition(1);
    EXPECT_GT(PixelsOfCharacters(m_field, alarm, alarm + 7, reddish), 10) << "ALARM 3 in red";
    EXPECT_EQ(PixelsOfCharacters(m_field, alarm + 7, alarm + 16, reddish), 0) << "the rest not";
    EXPECT_EQ(PixelsOfCharacters(m_field, 0, 9, reddish), 0);

    const QColor selection = m_field.palette().color(QPalette::Active, QPalette::Highlight);
    const auto selected = [&](const QColor& pixel) { return pixel.rgb() == selection.rgb(); };
    ASSERT_EQ(PixelsOfCharacters(m_field, 0, 16, selected), 0) << "nothing selected yet";
    m_field.Select(3, alarm + 5);
    const int cells = PixelsOfCharacters(m_field, 3, 9, [](const QColor&) { return true; });
    EXPECT_GT(PixelsOfCharacters(m_field, 3, 9, selected) * 3, cells) << "so far: selected";
    EXPECT_GT(PixelsOfCharacters(m_field, alarm, alarm + 5, selected), 0) << "ALARM: selected";
    EXPECT_EQ(PixelsOfCharacters(m_field, 0, 2, selected), 0) << "ok: not";
    EXPECT_EQ(PixelsOfCharacters(m_field, alarm + 6, alarm + 16, selected), 0);
}

// At the default bound the field is emptied before the text
// that would carry it past 60,000 characters: what the reader scrolled up to is gone, the empty
// field is at its bottom, and the view follows the new text from there, as it always did.
TEST_F(OutputViewTest, AViewScrolledUpFollowsAgainOnceTheFieldIsEmptied) {
    int next = 0;
    const auto stream = [&](int lines) {
        for (int i = 0; i < lines; ++i, ++next) {
            m_field.AppendPieces({Lines(next, next + 1)}, 60000);
            if (i % 50 == 0) {
                QCoreApplication::processEvents();
            }
        }
        const QString last = QStringLiteral("line %1\n").arg(next - 1);
        ASSERT_TRUE(HandleEventsUntil([&] { return m_field.toPlainText().endsWith(last); }));
    };
    stream(4000);  // about 44,000 characters
    WaitForTheScrollBar();
    Wheel(m_field, 5);
    ASSERT_LT(m_field.LastVisibleLine(), m_field.LineCount() - 1);
    stream(2000);  // past 60,000: emptied on the way
    ASSERT_LT(m_field.GetWindowTextLength(), 30000) << "emptied";
    EXPECT_EQ(m_field.LastVisibleLine(), m_field.LineCount() - 1) << "following again";
    stream(100);
    EXPECT_EQ(m_field.LastVisibleLine(), m_field.LineCount() - 1) << "following again";
}

}  // namespace
