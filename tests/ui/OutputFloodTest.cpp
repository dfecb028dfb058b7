// A flood watched from the bottom: the picture holds the whole text as soon as it shows, the view
// at its last lines, and stays whole when the user scrolls, selects or searches.
#include <gtest/gtest.h>

#include <QScrollBar>
#include <QTest>
#include <string>
#include <string_view>

#include "support/HandleEvents.h"
#include "support/NumberedLines.h"
#include "ui/OutputField.h"

namespace {

std::string Lines(int from, int to) { return NumberedLines("flood line", from, to); }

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

TEST_F(OutputFloodTest, ShowsTheWholeTextAtOnceWithTheViewAtItsEnd) {
    const std::string flood = Lines(0, 2000);
    m_field.AppendPieces({flood}, 60000);
    WaitForPicture("flood line 1999\n");
    EXPECT_EQ(m_field.toPlainText(), Shown(flood)) << "the first picture holds every line";
    EXPECT_EQ(m_field.LineCount(), 2001);
    EXPECT_EQ(m_field.GetWindowText().toStdString(), flood) << "everything is held";
    QScrollBar* bar = m_field.verticalScrollBar();
    EXPECT_EQ(bar->value(), bar->maximum());
    EXPECT_EQ(m_field.LastVisibleLine(), m_field.LineCount() - 1) << "the last lines in sight";
    EXPECT_GT(m_field.LastVisibleLine() - m_field.FirstVisibleLine(), 3) << "a full view";
    EXPECT_EQ(m_field.LineText(m_field.LastVisibleLine() - 1), "flood line 1999");
}

TEST_F(OutputFloodTest, TheWholeTextComesAsSoonAsTheUserLooks) {
    const struct {
        const char* name;
        void (*look)(OutputField&);
    } looks[] = {
        // Fails while the view's scroll bar, held back under a flood, is where it was last drawn:
        // the page up must start from the lines in sight.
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
    m_field.Select(0, 5);
    m_field.AppendPieces({Lines(100, 2000)}, 60000);
    WaitForPicture("flood line 1999\n");
    EXPECT_EQ(m_field.toPlainText(), Shown(Lines(0, 2000)));
    EXPECT_EQ(m_field.SelectedText(), "flood");

    m_field.SetWindowText(QString());
    m_field.AppendPieces({Lines(0, 10)}, 60000);
    m_field.AppendNotice(QStringLiteral("[Kestrune] Unit disconnected at 10:00:00."));
    m_field.AppendPieces({Lines(10, 2000)}, 60000);
    WaitForPicture("flood line 1999\n");
    EXPECT_TRUE(m_field.toPlainText().startsWith("flood line 0\n"));
    EXPECT_TRUE(m_field.toPlainText().contains("[Kestrune] Unit disconnected")) << "kept";
}

}  // namespace
