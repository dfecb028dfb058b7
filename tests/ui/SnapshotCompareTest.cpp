// A terminal's "Compare with last snapshot...": offered once a snapshot of its unit exists, the
// two newest compared with the lines that change every time left out, the changed lines marked,
// and a box that says so when there is one snapshot only or nothing changed.
#include <gtest/gtest.h>

#include <QContextMenuEvent>
#include <QMenu>
#include <QMessageBox>
#include <QTemporaryDir>
#include <fstream>

#include "KestruneFixture.h"
#include "runs/SnapshotStore.h"
#include "ui/SnapshotCompare.h"

namespace {

// The entries the output's context menu shows, as a right click opens it.
QStringList ShownMenuEntries(OutputField* field) {
    QStringList shown;
    // The entries must be in the list when sendEvent returns, so a timer reads them while the menu
    // is open and then closes it.
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (menu == nullptr) return;
        poll.stop();
        for (QAction* action : menu->actions()) {
            // An action that is in the menu but hidden counts as not offered.
            if (!action->isSeparator() && action->isVisible()) shown << action->text();
        }
        menu->close();
    });
    poll.start(10);
    const QPoint at(10, 10);
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, field->mapToGlobal(at));
    QApplication::sendEvent(field->viewport(), &event);
    return shown;
}

// Connects a terminal to one unit, with a snapshot folder of its own and lines beginning with
// "Uptime" left out of comparisons.
class SnapshotCompareTest : public KestruneFixture {
protected:
    void SetUp() override {
        KestruneFixture::SetUp();
        ASSERT_TRUE(m_folder.isValid());
        SetSnapshotsInForce({m_folder.path().toStdString(), {"^Uptime"}});
        PlugInUnit("Office 1");
        StartProgram(1);
        m_terminal = ConnectTo(QStringLiteral("Office 1"));
        ASSERT_NE(m_terminal, nullptr);
    }
    void TearDown() override {
        // The settings are not held by the fixture, so they are emptied here; otherwise they would
        // still name a folder that is deleted along with m_folder.
        SetSnapshotsInForce({});
        KestruneFixture::TearDown();
    }

    // Stores a snapshot directly in the unit's folder under the given time, so a test decides
    // which one is newest without waiting.
    void Keep(const std::string& text, std::int64_t ms) {
        std::string path;
        std::string reason;
        ASSERT_TRUE(SaveSnapshot(SnapshotFolder(m_folder.path().toStdString(), "Office 1"), text,
                                 ms, path, reason))
            << reason;
    }
    QAction* Compare() const {
        return m_terminal->findChild<QAction*>(QStringLiteral("compareWithLastSnapshot"));
    }
    // What the box that opens on comparing says.
    QString BoxText() {
        QString text;
        // The handler is set before the comparison starts, so it is ready whenever the box opens.
        // It takes the text before accepting the box, and a text that is still empty means the box
        // has not been seen yet.
        OnNextModal<QMessageBox>([&](QMessageBox& box) {
            text = box.text();
            EXPECT_EQ(box.textFormat(), Qt::PlainText);
            box.accept();
        });
        // A null result means that no comparison window was made, so each caller of BoxText checks
        // this too.
        EXPECT_EQ(CompareWithLastSnapshot("Office 1", m_terminal), nullptr);
        HandleEventsUntil([&] { return !text.isEmpty(); });
        return text;
    }

    QTemporaryDir m_folder;
    DeviceTerminal* m_terminal = nullptr;
    // A fixed base time in milliseconds; the tests move 60'000, one minute, away from it to put
    // snapshots in order.
    static constexpr std::int64_t kNoon = 1'800'000'000'000;
};

TEST_F(SnapshotCompareTest, OfferedOnlyOnceTheUnitHasASnapshot) {
    // The & marks the shortcut letter and is part of the action's text, so it has to be in the
    // string compared.
    const QString entry = QStringLiteral("Compare with last s&napshot...");
    EXPECT_FALSE(ShownMenuEntries(Output(m_terminal)).contains(entry));
    Keep("Uptime: 3 days\r\next 101 free\r\n", kNoon);
    EXPECT_TRUE(ShownMenuEntries(Output(m_terminal)).contains(entry));
    EXPECT_TRUE(BoxText().contains(QStringLiteral("has only one snapshot so far")));
}

TEST_F(SnapshotCompareTest, TheTwoNewestComparedWithTheChangedLinesMarked) {
    // Its ext 102 is free, as in the newest, so comparing these two by mistake would show no
    // change at all.
    Keep("Uptime: 1 day\r\next 101 free\r\next 102 free\r\n", kNoon - 60'000);  // the oldest
    Keep("Uptime: 3 days\r\next 101 free\r\next 102 busy\r\n", kNoon);
    Keep("Uptime: 4 days\r\next 101 free\r\next 102 free\r\n", kNoon + 60'000);
    ASSERT_NE(Compare(), nullptr);
    Compare()->trigger();
    SnapshotCompareWindow* window = nullptr;
    HandleEventsUntil([&] {
        window = m_terminal->findChild<SnapshotCompareWindow*>(QStringLiteral("snapshotCompare"));
        return window != nullptr && window->isVisible();
    });
    ASSERT_NE(window, nullptr);
    const QString text = window->Text();
    EXPECT_TRUE(text.contains(
        QStringLiteral("@@ -2,2 +2,2 @@\n ext 101 free\n-ext 102 busy\n+ext 102 free")))
        << text.toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("Uptime"))) << text.toStdString();
    EXPECT_EQ(window->RemovedLines(), 1);
    EXPECT_EQ(window->AddedLines(), 1);
    EXPECT_TRUE(window->windowTitle().contains(QStringLiteral("Office 1")));
    window->close();
}

TEST_F(SnapshotCompareTest, NothingButIgnoredLinesChangedIsSaidInABox) {
    Keep("Uptime: 3 days\r\next 101 free\r\n", kNoon);
    Keep("Uptime: 4 days\r\next 101 free\r\n", kNoon + 60'000);
    EXPECT_TRUE(BoxText().startsWith(QStringLiteral("No change on \"Office 1\"")));
}

}  // namespace
