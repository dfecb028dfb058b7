// A flood watched from the bottom: the picture shows its last lines only while it comes, and the
// whole text once it calms down or as soon as the user scrolls, selects or searches.
#include <gtest/gtest.h>

#include <QScrollBar>
#include <QTest>
#include <QTextCursor>
#include <string>
#include <string_view>

#include "support/HandleEvents.h"
#include "ui/OutputField.h"

namespace {

std::string Lines(int from, int to) {
    std::string lines;
    for (int i = from; i < to; ++i) {
        lines += "flood line " + std::to_string(i) + "\r\n";
    }
    return lines;
}

QString Shown(const std::string& received) {
    QString shown = QString::fromLatin1(received.data(), static_cast<qsizetype>(received.size()));
    return shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
}

class OutputFloodTest : public testing::Test {
protected:
    void SetUp() override {
        m_field.LimitText(64000);
        m_field.resize(400, 200);
        m_field.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&m_field));
    }

    // Waits for the next picture, however much of the text it shows.
    void WaitForPicture(const QString& ending) {
        ASSERT_TRUE(HandleEventsUntil([&] { return m_field.toPlainText().endsWith(ending); }));
    }

    OutputField m_field;
};

TEST_F(OutputFloodTest, ShowsTheLastLinesWhileItComesAndAllOnceItStops) {
    const std::string flood = Lines(0, 2000);
    m_field.AppendPieces({flood}, 60000);
    WaitForPicture("flood line 1999\n");
    const int lines = m_field.document()->blockCount();
    EXPECT_LT(lines, 500) << "only the last lines are laid out";
    EXPECT_GE(lines, 50) << "enough to fill the view";
    EXPECT_EQ(m_field.GetWindowText().toStdString(), flood) << "everything is held";
    // Calm: the whole text comes back by itself, the view still at the bottom.
    EXPECT_TRUE(HandleEventsUntil([&] { return m_field.toPlainText() == Shown(flood); }));
    EXPECT_EQ(m_field.verticalScrollBar()->value(), m_field.verticalScrollBar()->maximum());
}

TEST_F(OutputFloodTest, TheWholeTextComesAsSoonAsTheUserLooks) {
    const struct {
        const char* name;
        void (*look)(OutputField&);
    } looks[] = {
        {"scrolls",
         [](OutputField& field) {
             field.verticalScrollBar()->triggerAction(QAbstractSlider::SliderPageStepSub);
         }},
        {"clicks",
         [](OutputField& field) {
             QTest::mouseClick(field.viewport(), Qt::LeftButton, {}, QPoint(10, 10));
         }},
        {"searches", [](OutputField& field) { field.CatchUp(); }},
    };
    for (const auto& look : looks) {
        SCOPED_TRACE(look.name);
        m_field.SetWindowText(QString());
        m_field.CatchUp();  // emptied, the view at the bottom again
        const std::string flood = Lines(0, 2000);
        m_field.AppendPieces({flood}, 60000);
        WaitForPicture("flood line 1999\n");
        ASSERT_LT(m_field.document()->blockCount(), 500);
        look.look(m_field);
        EXPECT_EQ(m_field.toPlainText(), Shown(flood)) << "at once, not after a while";
        if (std::string_view(look.name) == "scrolls") {
            QScrollBar* bar = m_field.verticalScrollBar();
            // A page up from the end, not somewhere in the middle of the text now there.
            EXPECT_GT(bar->maximum() - bar->value(), 0);
            EXPECT_LE(bar->maximum() - bar->value(), 2 * bar->pageStep());
        }
    }
}

// A user who reads (a selection, a view scrolled up) or a notice in the picture gets every line.
TEST_F(OutputFloodTest, AReaderOrANoticeGetsEveryLine) {
    m_field.AppendPieces({Lines(0, 100)}, 60000);
    m_field.CatchUp();
    QTextCursor selected(m_field.document());
    selected.setPosition(0);
    selected.setPosition(5, QTextCursor::KeepAnchor);
    m_field.setTextCursor(selected);
    m_field.AppendPieces({Lines(100, 2000)}, 60000);
    WaitForPicture("flood line 1999\n");
    EXPECT_EQ(m_field.toPlainText(), Shown(Lines(0, 2000)));
    EXPECT_EQ(m_field.textCursor().selectedText(), "flood");

    m_field.SetWindowText(QString());
    m_field.AppendPieces({Lines(0, 10)}, 60000);
    m_field.AppendNotice(QStringLiteral("[Kestrune] Unit disconnected at 10:00:00."));
    m_field.AppendPieces({Lines(10, 2000)}, 60000);
    WaitForPicture("flood line 1999\n");
    EXPECT_TRUE(m_field.toPlainText().startsWith("flood line 0\n"));
    EXPECT_TRUE(m_field.toPlainText().contains("[Kestrune] Unit disconnected")) << "kept";
}

}  // namespace
