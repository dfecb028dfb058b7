// A site unit's terminal and list entry as a site of version 2 tells of the unit: who is on and
// who holds its input, the earlier output it replays on attach, take-overs and refused lines.
// The news is posted from another thread, as a site's thread posts it.
#include <QCheckBox>
#include <QFileDialog>
#include <QTemporaryDir>
#include <QTest>
#include <thread>

#include "CaptureFixture.h"
#include "KestruneFixture.h"
#include "sites/SiteUnitNews.h"
#include "support/ChooseFile.h"
#include "ui/WhoIsOnBar.h"

namespace {

constexpr char kUnit[] = "Office @ site-a";
const QString kSeparator = QStringLiteral("----- earlier output -----");

class SiteUnitWindowTest : public KestruneFixture {
protected:
    DeviceTerminal* OpenSiteUnit() {
        m_unit = PlugInUnit(kUnit);
        StartProgram(1);
        return ConnectTo(QString::fromLatin1(kUnit));
    }

    void Tell(SiteUnitNews news) {
        news.unit = kUnit;
        std::thread([&] { m_dialog->PostSiteUnitNews(news); }).join();
    }

    void TellPeople(SiteUnitNews::Part part, std::string holder, std::vector<std::string> others,
                    std::uint32_t clients) {
        SiteUnitNews news;
        news.kind = SiteUnitNews::Kind::People;
        news.part = part;
        news.holder = std::move(holder);
        news.others = std::move(others);
        news.clients = clients;
        Tell(std::move(news));
    }

    void TellReplay(std::string bytes) {
        SiteUnitNews news;
        news.kind = SiteUnitNews::Kind::Replay;
        news.bytes = std::move(bytes);
        Tell(std::move(news));
    }

    // Presses Capture and picks `path`; `earlier`: the earlier-output option is checked, and
    // must be offered; without it the option must not be offered.
    void Capture(DeviceTerminal* terminal, const QString& path, std::optional<bool> earlier) {
        bool chosen = false;
        OnNextModal<QFileDialog>([&](QFileDialog& dialog) {
            auto* option = dialog.findChild<QCheckBox*>(QStringLiteral("earlierOutput"));
            ASSERT_NE(option, nullptr);
            EXPECT_EQ(option->isVisibleTo(&dialog), earlier.has_value());
            if (earlier) {
                EXPECT_FALSE(option->text().isEmpty());
                option->setChecked(*earlier);
            }
            chosen = ChooseFile(dialog, path);
        });
        QTest::mouseClick(CaptureButton(terminal), Qt::LeftButton);
        EXPECT_TRUE(chosen);
    }

    std::shared_ptr<SimulatedUnit> m_unit;
};

struct BarCase {
    SiteUnitNews::Part part;
    std::string holder;
    std::vector<std::string> others;
    const char* says;
    bool takeOverOffered;
    bool mayType;
};

TEST_F(SiteUnitWindowTest, TheBarSaysWhoHoldsTheInputAndAWatcherCannotType) {
    DeviceTerminal* terminal = OpenSiteUnit();
    ASSERT_NE(terminal, nullptr);
    WhoIsOnBar* bar = terminal->WhoIsOn();
    ASSERT_NE(bar, nullptr);
    EXPECT_FALSE(bar->isVisible()) << "nothing is known of who is on";
    using Part = SiteUnitNews::Part;
    const BarCase cases[] = {
        {Part::Watching,
         "ops@site-a",
         {"ops@site-a"},
         "Watching: ops@site-a has the input",
         true,
         false},
        {Part::Watching,
         "ops@site-a",
         {"tech@site-a", "ops@site-a"},
         "Watching: ops@site-a has the input; also on: tech@site-a",
         true,
         false},
        {Part::Watching, "", {}, "Watching: nobody has the input", true, false},
        {Part::WatchOnly,
         "ops@site-a",
         {"ops@site-a"},
         "Watching only: ops@site-a has the input",
         false,
         false},
        {Part::Holding, "me@site-a", {}, "You have the input; nobody else is on.", false, true},
        {Part::Holding,
         "me@site-a",
         {"ops@site-a", "tech@site-a"},
         "You have the input; also on: ops@site-a, tech@site-a.",
         false,
         true},
    };
    for (const BarCase& c : cases) {
        SCOPED_TRACE(c.says);
        TellPeople(c.part, c.holder, c.others, static_cast<std::uint32_t>(c.others.size() + 1));
        ASSERT_TRUE(HandleEventsUntil([&] { return bar->Text() == QString::fromLatin1(c.says); }))
            << bar->Text().toStdString();
        EXPECT_TRUE(bar->isVisible());
        EXPECT_EQ(bar->TakeOverButton()->isVisible(), c.takeOverOffered);
        EXPECT_EQ(Input(terminal)->isReadOnly(), !c.mayType);
        EXPECT_EQ(SendButton(terminal)->isEnabled(), c.mayType);
        EXPECT_FALSE(bar->accessibleName().isEmpty() &&
                     bar->findChild<QLabel*>()->accessibleName().isEmpty());
        EXPECT_FALSE(bar->TakeOverButton()->accessibleDescription().isEmpty());
        if (c.takeOverOffered) {
            // The next step from the input, where Send is off.
            Input(terminal)->setFocus();
            QTest::keyClick(Input(terminal), Qt::Key_Tab);
            EXPECT_EQ(QApplication::focusWidget(), bar->TakeOverButton());
            Input(terminal)->setFocus();
        }
        // Enter while watching sends nothing: the site would refuse it anyway.
        const std::size_t before = m_unit->Written().size();
        TypeLine(terminal, QStringLiteral("show calls"));
        if (c.mayType) {
            ASSERT_TRUE(HandleEventsUntil([&] { return m_unit->Written().size() > before; }));
            EXPECT_EQ(m_unit->Written().substr(before), "show calls\r");
        } else {
            // The holder's line below is the witness that none went here.
            EXPECT_EQ(m_unit->Written().size(), before);
        }
    }
    // The unit left the site: nobody is known to be on, and the input is as for any unit.
    SiteUnitNews gone;
    gone.kind = SiteUnitNews::Kind::Gone;
    TellPeople(Part::Watching, "ops@site-a", {"ops@site-a"}, 2);
    ASSERT_TRUE(HandleEventsUntil([&] { return Input(terminal)->isReadOnly(); }));
    Tell(gone);
    ASSERT_TRUE(HandleEventsUntil([&] { return !bar->isVisible(); }));
    EXPECT_FALSE(Input(terminal)->isReadOnly());
    EXPECT_TRUE(SendButton(terminal)->isEnabled());
}

TEST_F(SiteUnitWindowTest, ReplayIsShownAboveTheSeparatorAndCapturedOnlyWhenAskedFor) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    DeviceTerminal* terminal = OpenSiteUnit();
    ASSERT_NE(terminal, nullptr);
    // Without a replay there is nothing to offer.
    const QString before = folder.filePath(QStringLiteral("before.txt"));
    Capture(terminal, before, std::nullopt);
    QTest::mouseClick(CaptureButton(terminal), Qt::LeftButton);

    // A unit quiet since the site started has nothing to set apart; the next replay is the
    // witness that the empty one was handled.
    TellReplay("");
    TellReplay("call 1 ended\r\ncall 2 ");
    ASSERT_TRUE(
        HandleEventsUntil([&] { return Output(terminal)->toPlainText().contains(kSeparator); }));
    EXPECT_EQ(Output(terminal)->toPlainText().count(kSeparator), 1);
    Deliver(terminal, "live\r\n");
    Output(terminal)->CatchUp();
    EXPECT_EQ(Output(terminal)->toPlainText(),
              QStringLiteral("call 1 ended\ncall 2 \n----- earlier output -----\nlive\n"));
    EXPECT_EQ(terminal->EarlierOutput(), "call 1 ended\r\ncall 2 ");
    EXPECT_EQ(terminal->Figures().bytesReceived, 6u) << "the replay is not counted as received";

    // Offered, not chosen: the file gets only what comes after.
    const QString plain = folder.filePath(QStringLiteral("plain.txt"));
    Capture(terminal, plain, false);
    Deliver(terminal, "after\r\n");
    QTest::mouseClick(CaptureButton(terminal), Qt::LeftButton);
    EXPECT_EQ(FileBytes(plain), "after\r\r\n");

    // Chosen: the earlier output goes first, and so does a replay that comes while capturing
    // (the unit was opened again); the dialog remembers the choice.
    const QString earlier = folder.filePath(QStringLiteral("earlier.txt"));
    Capture(terminal, earlier, true);
    Deliver(terminal, "then\r\n");
    TellReplay("again\r\n");
    ASSERT_TRUE(
        HandleEventsUntil([&] { return Output(terminal)->toPlainText().count(kSeparator) == 2; }));
    QTest::mouseClick(CaptureButton(terminal), Qt::LeftButton);
    EXPECT_EQ(FileBytes(earlier), "call 1 ended\r\r\ncall 2 then\r\r\nagain\r\r\n");
    EXPECT_EQ(FileBytes(before), "") << "a capture stopped before the replay";

    bool remembered = false;
    OnNextModal<QFileDialog>([&](QFileDialog& dialog) {
        remembered = dialog.findChild<QCheckBox*>(QStringLiteral("earlierOutput"))->isChecked();
        dialog.reject();
    });
    QTest::mouseClick(CaptureButton(terminal), Qt::LeftButton);
    EXPECT_TRUE(remembered);
}

TEST_F(SiteUnitWindowTest, TheUnitListSaysHowManyPeopleAreOnASiteUnit) {
    auto unit = PlugInUnit(kUnit);
    auto local = PlugInUnit("Local");
    StartProgram(2);
    const QString name = QString::fromLatin1(kUnit);
    // Before it is opened here: the site names who is on to everyone it lists the unit to.
    TellPeople(SiteUnitNews::Part::Unknown, "", {"ops@site-a", "tech@site-a", "ops@site-a"}, 3);
    ASSERT_TRUE(HandleEventsUntil([&] {
        return ListShows({"Local", name + "  (3 people on)"});
    })) << ListedNames().join('|').toStdString();
    TellPeople(SiteUnitNews::Part::Unknown, "", {"ops@site-a"}, 1);
    ASSERT_TRUE(HandleEventsUntil([&] {
        return ListShows({"Local", name + "  (1 person on)"});
    })) << ListedNames().join('|').toStdString();
    // The entry stays selectable under its new text: the unit opens as before.
    DeviceTerminal* terminal = ConnectTo(name + "  (1 person on)");
    ASSERT_NE(terminal, nullptr);
    SiteUnitNews gone;
    gone.kind = SiteUnitNews::Kind::Gone;
    Tell(gone);
    ASSERT_TRUE(HandleEventsUntil([&] {
        return ListShows({"Local", name});
    })) << ListedNames().join('|').toStdString();
}

TEST_F(SiteUnitWindowTest, ARefusedLineATakeOverAndADropAreSaidInTheTerminal) {
    DeviceTerminal* terminal = OpenSiteUnit();
    ASSERT_NE(terminal, nullptr);
    const auto shows = [&](const QString& text) {
        return HandleEventsUntil([&] { return Output(terminal)->toPlainText().contains(text); });
    };
    // The site's refusal comes just before the line's own report, which it words.
    SiteUnitNews refused;
    refused.kind = SiteUnitNews::Kind::Refused;
    refused.holder = "ops@site-a";
    Tell(refused);
    std::thread([&] { terminal->OnSendFailed(SendFailure::Failed); }).join();
    EXPECT_TRUE(
        shows(QStringLiteral("[Kestrune] Line refused by the site: ops@site-a has the "
                             "input.")))
        << Output(terminal)->toPlainText().toStdString();
    // A later failure is a failure again.
    std::thread([&] { terminal->OnSendFailed(SendFailure::Failed); }).join();
    EXPECT_TRUE(shows(QStringLiteral("[Kestrune] Line not sent: ")));
    EXPECT_EQ(Output(terminal)->toPlainText().count(QStringLiteral("[Kestrune] Line")), 2);

    SiteUnitNews taken;
    taken.kind = SiteUnitNews::Kind::TakenOver;
    taken.by = "tech@site-a";
    Tell(taken);
    EXPECT_TRUE(shows(
        QStringLiteral("[Kestrune] tech@site-a took over the input; this terminal now watches.")));

    SiteUnitNews dropped;
    dropped.kind = SiteUnitNews::Kind::Dropped;
    dropped.bytes = "it fell 1048576 bytes behind";
    Tell(dropped);
    EXPECT_TRUE(
        shows(QStringLiteral("[Kestrune] The site stopped sending this unit's output "
                             "here: it fell 1048576 bytes behind. Opening it again.")));

    // Take over with no link to the site (no site in force here) is not sent, and says so.
    TellPeople(SiteUnitNews::Part::Watching, "tech@site-a", {"tech@site-a"}, 2);
    ASSERT_TRUE(
        HandleEventsUntil([&] { return terminal->WhoIsOn()->TakeOverButton()->isVisible(); }));
    QTest::mouseClick(terminal->WhoIsOn()->TakeOverButton(), Qt::LeftButton);
    EXPECT_TRUE(
        shows(QStringLiteral("[Kestrune] Take over not sent: the link to the site is down.")));
    EXPECT_EQ(Output(terminal)->GetWindowText().indexOf(QStringLiteral("[Kestrune]")), -1)
        << "notices, not the unit's text";
}

}  // namespace
