// The output's hex view: rows of the bytes as received (zero bytes and control codes too), its
// toggle, selecting by keys and mouse, copying as hex or as text, following at the bottom, and
// the bytes it shows going with the text when the output is emptied or drops lines.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QScrollBar>
#include <QTest>
#include <string>
#include <string_view>
#include <vector>

#include "output/HexRows.h"
#include "support/HandleEvents.h"
#include "ui/HexView.h"
#include "ui/OutputField.h"

namespace {

QString Row(std::string_view bytes, std::uint64_t first, std::size_t row) {
    const std::string text = HexRow(bytes, first, row);
    return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
}

class OutputHexTest : public testing::Test {
protected:
    void SetUp() override {
        m_field.LimitText(64000);
        m_field.resize(640, 200);
        m_field.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&m_field));
    }

    void Append(std::string_view bytes) { m_field.AppendPieces({bytes}, 60000); }
    HexView* Hex() { return m_field.Hex(); }

    OutputField m_field;
};

TEST_F(OutputHexTest, CtrlHShowsTheBytesAsReceivedAndBack) {
    const std::string bytes("PBX> \0\x1b[0m\r\n\xe9t\xe9\x7f", 16);
    Append(bytes.substr(0, 7));
    Append(bytes.substr(7));
    m_field.setFocus();
    ASSERT_FALSE(m_field.HexShown());
    QTest::keyClick(&m_field, Qt::Key_H, Qt::ControlModifier);
    ASSERT_TRUE(m_field.HexShown());
    EXPECT_TRUE(Hex()->isVisible());
    EXPECT_TRUE(Hex()->hasFocus()) << "the focus goes with the view";
    EXPECT_EQ(Hex()->VisibleRows(), QStringList{Row(bytes, 0, 0)});
    EXPECT_EQ(
        Hex()->VisibleRows().front(),
        QString::fromLatin1(
            "00000000  50 42 58 3e 20 00 1b 5b  30 6d 0d 0a e9 74 e9 7f  PBX> ..[0m..\xe9t\xe9."));
    // New bytes show as they come.
    Append("more");
    EXPECT_EQ(Hex()->VisibleRows().size(), 2);
    QTest::keyClick(Hex(), Qt::Key_H, Qt::ControlModifier);
    EXPECT_FALSE(m_field.HexShown());
    EXPECT_FALSE(Hex()->isVisible());
    EXPECT_TRUE(m_field.hasFocus());
    EXPECT_EQ(m_field.GetWindowText(), QString::fromLatin1("PBX> \x1b[0m\r\n\xe9t\xe9\x7fmore"))
        << "the text is as before: zero bytes are fill";
}

TEST_F(OutputHexTest, SelectsByKeysAndCopiesAsHexOrText) {
    Append(std::string("ab\0cd\r\n", 7) + std::string(20, 'x'));
    m_field.ShowHex(true);
    Hex()->setFocus();
    QTest::keyClick(Hex(), Qt::Key_Home, Qt::ControlModifier);
    for (int i = 0; i < 3; ++i) {
        QTest::keyClick(Hex(), Qt::Key_Right, Qt::ShiftModifier);
    }
    EXPECT_EQ(Hex()->SelectedHex(), "61 62 00");
    QTest::keyClick(Hex(), Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QApplication::clipboard()->text(), "61 62 00");
    QTest::keyClick(Hex(), Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(QApplication::clipboard()->text(), "ab") << "as text, fill left out";
    // Down a row with Shift: sixteen bytes more, the copy broken where the rows break.
    QTest::keyClick(Hex(), Qt::Key_Down, Qt::ShiftModifier);
    EXPECT_EQ(Hex()->SelectionEnd(), 19U);
    EXPECT_EQ(Hex()->SelectedHex(), "61 62 00 63 64 0d 0a 78 78 78 78 78 78 78 78 78\n78 78 78");
    EXPECT_EQ(Hex()->SelectedText(), "abcd\r\nxxxxxxxxxxxx");
    // An arrow without Shift leaves nothing selected; Ctrl+A takes all.
    QTest::keyClick(Hex(), Qt::Key_Left);
    EXPECT_FALSE(Hex()->HasSelection());
    QTest::keyClick(Hex(), Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(Hex()->SelectionStart(), 0U);
    EXPECT_EQ(Hex()->SelectionEnd(), 27U);
}

TEST_F(OutputHexTest, SelectsByMouseOnTheHexOrTheTextPart) {
    Append(std::string(64, 'y'));
    m_field.ShowHex(true);
    const QFontMetrics metrics(Hex()->font());
    const int width = metrics.horizontalAdvance(QLatin1Char('M'));
    const int rowY = 2 + metrics.height() / 2;
    const auto at = [&](std::size_t character, int row) {
        return QPoint(4 + static_cast<int>(character) * width + width / 2,
                      rowY + row * metrics.height());
    };
    // From byte 2's hex digits to byte 5 of the next row's text part.
    QTest::mousePress(Hex()->viewport(), Qt::LeftButton, {}, at(HexDigitsColumn(2), 0));
    QTest::mouseMove(Hex()->viewport(), at(HexTextColumn(5), 1));
    QTest::mouseRelease(Hex()->viewport(), Qt::LeftButton, {}, at(HexTextColumn(5), 1));
    EXPECT_EQ(Hex()->SelectionStart(), 2U);
    EXPECT_EQ(Hex()->SelectionEnd(), 21U);
    // Shift+click moves the selection's end.
    QTest::mouseClick(Hex()->viewport(), Qt::LeftButton, Qt::ShiftModifier,
                      at(HexDigitsColumn(9), 2));
    EXPECT_EQ(Hex()->SelectionStart(), 2U);
    EXPECT_EQ(Hex()->SelectionEnd(), 41U);
}

TEST_F(OutputHexTest, FollowsAtTheBottomOnlyAndKeepsTheSelectionWhileBytesArrive) {
    m_field.ShowHex(true);
    for (int i = 0; i < 100; ++i) {
        Append("line " + std::to_string(i) + "\r\n");
    }
    QScrollBar* bar = Hex()->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 0);
    EXPECT_EQ(bar->value(), bar->maximum()) << "the view follows new bytes";
    Hex()->setFocus();
    QTest::keyClick(Hex(), Qt::Key_Home, Qt::ControlModifier);
    QTest::keyClick(Hex(), Qt::Key_Right, Qt::ShiftModifier);
    EXPECT_EQ(bar->value(), 0);
    Append("still coming\r\n");
    EXPECT_EQ(bar->value(), 0) << "scrolled up, the view stays";
    EXPECT_EQ(Hex()->SelectedHex(), "6c");
}

// The hex view shows what the output holds: emptied with it, old lines dropped with it.
TEST_F(OutputHexTest, ShowsWhatTheOutputHolds) {
    m_field.LimitText(40);
    m_field.ShowHex(true);
    m_field.AppendPieces({std::string(41, 'a')}, 30);
    EXPECT_EQ(m_field.Received().Size(), 40U) << "cut at the limit, as the text";
    Hex()->SelectAll();
    m_field.AppendPieces({"b"}, 30);
    EXPECT_EQ(m_field.Received().Bytes(), "b") << "emptied first, as the text";
    EXPECT_FALSE(Hex()->HasSelection());
    EXPECT_EQ(Hex()->VisibleRows(), QStringList{Row("b", 0, 0)});

    m_field.SetScrollbackLines(2);
    m_field.SetWindowText(QString());
    Append("one\r\ntwo\r\nthree\r\n");
    EXPECT_EQ(m_field.Received().Bytes(), "two\r\nthree\r\n");
    EXPECT_EQ(Hex()->VisibleRows().front().left(8), "00000000");
    EXPECT_EQ(Hex()->VisibleRows().front().mid(10, 18), QString(15, u' ') + "74 ") << "offset 5 on";
}

}  // namespace
