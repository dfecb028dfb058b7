// The output field: text held as received, line ends shown as line breaks, the character limit.
#include <QCoreApplication>

#include <gtest/gtest.h>

#include "ui/OutputField.h"

namespace {

TEST(OutputFieldTest, HoldsTextAsReceivedAndShowsEveryKindOfLineEndAsOneBreak) {
    const struct {
        std::vector<QString> pieces;
        QString shown;
    } cases[] = {
        {{"a\r\nb"}, "a\nb"},
        {{"a\nb"}, "a\nb"},
        {{"a\rb"}, "a\nb"},
        {{"a\r", "\nb"}, "a\nb"},  // a CR LF pair split across two blocks
        {{"a\r", "\r\nb"}, "a\n\nb"},
        {{"a\n", "\nb"}, "a\n\nb"},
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
    QCoreApplication::processEvents();
    EXPECT_EQ(field.GetWindowTextLength(), 2);
    EXPECT_EQ(field.toPlainText(), "xy");
}

}  // namespace
