// The settings file's settings per unit in the terminal window: quick commands (a row of
// buttons, a menu on a narrow window, sent as a command file's lines go: paced, with progress,
// cancel and the unit's coming and going), time stamps, font size, the capture dialog's folder,
// and all of them again when the file changes while the terminal is open.
#include <QAccessible>
#include <QFile>
#include <QFileDialog>
#include <QMenu>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>
#include <QTextLayout>
#include <mutex>

#include "KestruneFixture.h"
#include "ui/QuickCommands.h"
#include "ui/SendLinesDialog.h"
#include "ui/UnitSettingsInForce.h"

namespace {

// Every line the unit took; echoes the first `upTo` (all: 0) of them as a console does.
class EchoingUnit {
public:
    void Install(SimulatedUnit& unit) {
        unit.SetResponder([this](SimulatedUnit& self, std::string_view written) {
            bool echo = false;
            {
                std::lock_guard lock(m_mutex);
                m_lines.emplace_back(written);
                echo = m_echoUpTo == 0 || m_lines.size() <= m_echoUpTo;
            }
            if (echo) {
                std::string line(written);
                if (!line.empty() && line.back() == '\r') line.pop_back();
                self.QueueData(line + "\r\nPBX> ");
            }
        });
    }
    void EchoUpTo(std::size_t count) {
        std::lock_guard lock(m_mutex);
        m_echoUpTo = count;
    }
    std::vector<std::string> Lines() const {
        std::lock_guard lock(m_mutex);
        return m_lines;
    }

private:
    mutable std::mutex m_mutex;
    std::vector<std::string> m_lines;
    std::size_t m_echoUpTo = 0;
};

const char* const kSettings =
    "stamps = utc\n"
    "quick Status = status\n"
    "[model 1209:0001]\n"
    "pace = echo 30\n"
    "quick Set clock = time 09:30\n"
    "quick Set clock = show time\n"
    "[unit Alpha]\n"
    "font-size = 15\n"
    "quick Twenty = line 1\n"
    "quick Twenty = line 2\n"
    "quick Twenty = line 3\n"
    "quick Twenty = line 4\n"
    "quick Twenty = line 5\n"
    "quick Twenty = line 6\n"
    "quick Twenty = line 7\n"
    "quick Twenty = line 8\n"
    "[unit Beta]\n"
    "stamps = off\n";

class QuickCommandsTest : public KestruneFixture {
protected:
    void SetUp() override {
        KestruneFixture::SetUp();
        ASSERT_TRUE(m_folder.isValid());
        m_path = m_folder.filePath(QStringLiteral("kestrune.conf"));
        WriteSettings(kSettings);
        UnitSettingsInForce::Instance().Watch(QFile::encodeName(m_path).toStdString());
        m_unit = PlugInUnit("Alpha", 0);
        m_echo.Install(*m_unit);
        StartProgram(1);
        m_terminal = ConnectTo("Alpha");
        ASSERT_NE(m_terminal, nullptr);
    }
    void TearDown() override {
        KestruneFixture::TearDown();
        UnitSettingsInForce::Instance().Watch({});
    }

    void WriteSettings(const std::string& text) const {
        // As an editor saves: a new file renamed into place.
        const QString next = m_path + QStringLiteral(".new");
        QFile file(next);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text.data(), static_cast<qint64>(text.size()));
        file.close();
        QFile::remove(m_path);
        ASSERT_TRUE(QFile::rename(next, m_path));
    }

    QuickCommands* Quick(DeviceTerminal* terminal) const {
        return terminal->findChild<QuickCommands*>(QStringLiteral("quickCommands"));
    }
    QStringList Labels(DeviceTerminal* terminal) const {
        QStringList labels;
        for (const QPushButton* button : Quick(terminal)->RowButtons()) labels << button->text();
        return labels;
    }
    QPushButton* QuickButton(const QString& label) const {
        for (QPushButton* button : Quick(m_terminal)->RowButtons()) {
            if (button->text() == label) return button;
        }
        return nullptr;
    }
    bool Shows(const QString& text) const {
        return Output(m_terminal)->toPlainText().contains(text);
    }
    QPushButton* CancelButton() const {
        return m_terminal->findChild<QPushButton*>(QStringLiteral("cancelSend"));
    }

    QTemporaryDir m_folder;
    QString m_path;
    std::shared_ptr<SimulatedUnit> m_unit;
    EchoingUnit m_echo;
    DeviceTerminal* m_terminal = nullptr;
};

TEST_F(QuickCommandsTest, TheUnitsCommandsShowAsButtonsAndGoPacedWithoutAQuestion) {
    // The top level's, the model's, then the unit's own.
    EXPECT_EQ(Labels(m_terminal), (QStringList{"Status", "Set clock", "Twenty"}));
    ASSERT_TRUE(Quick(m_terminal)->isVisible());
    EXPECT_TRUE(Quick(m_terminal)->ShowsRow());
    // Each is named by its label and says what it does, without the lines (a password, say).
    for (QPushButton* button : Quick(m_terminal)->RowButtons()) {
        QAccessibleInterface* seen = QAccessible::queryAccessibleInterface(button);
        ASSERT_NE(seen, nullptr);
        EXPECT_EQ(seen->role(), QAccessible::Button);
        EXPECT_EQ(seen->text(QAccessible::Name), button->text());
        EXPECT_FALSE(seen->text(QAccessible::Description).isEmpty());
        EXPECT_FALSE(seen->text(QAccessible::Description).contains(QStringLiteral("time")));
    }
    EXPECT_EQ(QuickButton(QStringLiteral("Set clock"))->accessibleDescription(),
              "Sends 2 lines to the unit, paced as a file of commands");
    EXPECT_EQ(QuickButton(QStringLiteral("Status"))->accessibleDescription(),
              "Sends 1 line to the unit, paced as a file of commands");
    EXPECT_FALSE(Quick(m_terminal)->MenuButton()->accessibleDescription().isEmpty());

    // Paced by the model's echo: the second line goes once the first one's echo is back.
    // Were the question to show, it would be noticed (and answered) here.
    bool asked = false;
    QTimer lookForQuestion;
    QObject::connect(&lookForQuestion, &QTimer::timeout, [&asked] {
        if (auto* question = dynamic_cast<SendLinesDialog*>(QApplication::activeModalWidget())) {
            asked = true;
            question->reject();
        }
    });
    lookForQuestion.start(5);
    QTest::mouseClick(QuickButton(QStringLiteral("Set clock")), Qt::LeftButton);
    ASSERT_TRUE(HandleEventsUntil([&] { return Shows("[Kestrune] Sent 2 lines."); }));
    EXPECT_FALSE(asked) << "a quick command is sent as pressed";
    EXPECT_EQ(m_echo.Lines(), (std::vector<std::string>{"time 09:30\r", "show time\r"}));
    // Both echoes came before the end, as the pace waits for each.
    const QString shown = Output(m_terminal)->toPlainText();
    EXPECT_LT(shown.indexOf(QStringLiteral("show time")),
              shown.indexOf(QStringLiteral("[Kestrune] Sent 2 lines.")));
    // The send question offers the file's pace too.
    EXPECT_TRUE(RememberedPacing("Alpha").echo);
    EXPECT_EQ(RememberedPacing("Alpha").replyTimeout, std::chrono::seconds(30));
    // The sent lines join the history.
    QTest::keyClick(Input(m_terminal), Qt::Key_Up);
    EXPECT_EQ(Input(m_terminal)->text(), "show time");
}

TEST_F(QuickCommandsTest, AQuickCommandShowsProgressCanBeCancelledAndWaitsForTheUnitToComeBack) {
    m_echo.EchoUpTo(3);
    QTest::mouseClick(QuickButton(QStringLiteral("Twenty")), Qt::LeftButton);
    // The fourth line's echo never comes: the send waits there.
    ASSERT_TRUE(HandleEventsUntil([&] { return m_echo.Lines().size() == 4; }));
    auto* progress = m_terminal->findChild<QWidget*>(QStringLiteral("sendProgress"));
    ASSERT_TRUE(HandleEventsUntil([&] { return progress->isVisible(); }));
    EXPECT_FALSE(QuickButton(QStringLiteral("Status"))->isEnabled()) << "one send at a time";
    EXPECT_FALSE(Input(m_terminal)->isEnabled());
    EXPECT_EQ(m_terminal->focusWidget(), CancelButton());

    // Pulled out and back: the send pauses and goes on with the line not yet echoed.
    m_unit->PullOut();
    ASSERT_TRUE(HandleEventsUntil([&] { return Shows("[Kestrune] Sending paused at line"); }));
    EXPECT_FALSE(QuickButton(QStringLiteral("Status"))->isEnabled());
    m_unit->PlugIn();
    ASSERT_TRUE(HandleEventsUntil([&] { return Shows("[Kestrune] Sending goes on at line"); }));

    QTest::keyClick(CancelButton(), Qt::Key_Space);
    ASSERT_TRUE(HandleEventsUntil([&] { return Shows("[Kestrune] Sending cancelled:"); }));
    EXPECT_FALSE(progress->isVisible());
    EXPECT_TRUE(QuickButton(QStringLiteral("Status"))->isEnabled());
    EXPECT_EQ(m_terminal->focusWidget(), Input(m_terminal));
    const std::vector<std::string> lines = m_echo.Lines();
    ASSERT_GE(lines.size(), 4u);
    EXPECT_LT(lines.size(), 8u);
    for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(lines[i], "line " + std::to_string(i + 1) + "\r");
}

// A delay is waited after each line, the last one too: its echo comes before "Sent N lines.",
// and with time stamps on, every line of the unit's has its stamp, also one a notice broke.
TEST_F(QuickCommandsTest, ADelayPacedCommandEndsOnceTheLastLinesDelayIsOver) {
    WriteSettings(
        "[unit Alpha]\npace = delay 1000\nstamps = local\nquick Two = first\n"
        "quick Two = second\n");
    ASSERT_TRUE(HandleEventsUntil([&] { return Labels(m_terminal) == QStringList{"Two"}; }));
    ASSERT_TRUE(Output(m_terminal)->TimeStampsShown());
    QTest::mouseClick(QuickButton(QStringLiteral("Two")), Qt::LeftButton);
    ASSERT_TRUE(HandleEventsUntil([&] { return Shows("[Kestrune] Sent 2 lines."); }));
    EXPECT_EQ(m_echo.Lines(), (std::vector<std::string>{"first\r", "second\r"}));
    Output(m_terminal)->CatchUp();
    const QString shown = Output(m_terminal)->toPlainText();
    EXPECT_LT(shown.indexOf(QStringLiteral("second\n")),
              shown.indexOf(QStringLiteral("[Kestrune] Sent 2 lines.")))
        << shown.toStdString();
    const QStringList lines = shown.split(u'\n');
    const QStringList stamps = Output(m_terminal)->ShownTimeStamps();
    ASSERT_EQ(lines.size(), stamps.size());
    for (qsizetype i = 0; i < lines.size(); ++i) {
        SCOPED_TRACE(lines[i].toStdString());
        if (lines[i].startsWith(QStringLiteral("[Kestrune]"))) {
            EXPECT_TRUE(stamps[i].isEmpty());
        } else if (!lines[i].isEmpty()) {
            EXPECT_FALSE(stamps[i].isEmpty());
        }
    }
}

TEST_F(QuickCommandsTest, ANarrowWindowOffersThemInAMenuAndTheKeyboardReachesThem) {
    // Tab from the output goes to the row, then back to the input.
    Output(m_terminal)->setFocus();
    QTest::keyClick(Output(m_terminal), Qt::Key_Tab);
    EXPECT_EQ(m_terminal->focusWidget(), QuickButton(QStringLiteral("Status")));
    QTest::keyClick(m_terminal->focusWidget(), Qt::Key_Tab);
    QTest::keyClick(m_terminal->focusWidget(), Qt::Key_Tab);
    QTest::keyClick(m_terminal->focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(m_terminal->focusWidget(), Input(m_terminal));

    // More commands than the window's narrowest width has room for.
    std::string many = "[unit Alpha]\n";
    QStringList labels;
    for (int i = 1; i <= 12; ++i) {
        labels << QStringLiteral("Extension list %1").arg(i);
        many += "quick " + labels.back().toStdString() + " = status\n";
    }
    WriteSettings(many);
    ASSERT_TRUE(HandleEventsUntil([&] { return Labels(m_terminal) == labels; }));
    const int narrowest = m_terminal->minimumSizeHint().width();
    m_terminal->resize(narrowest, m_terminal->height());
    ASSERT_TRUE(HandleEventsUntil([&] { return !Quick(m_terminal)->ShowsRow(); }));
    QPushButton* menuButton = Quick(m_terminal)->MenuButton();
    EXPECT_TRUE(menuButton->isVisible());
    EXPECT_EQ(m_terminal->width(), narrowest) << "the row made the window wider";
    QStringList items;
    for (const QAction* action : menuButton->menu()->actions()) items << action->text();
    EXPECT_EQ(items, labels);
    Output(m_terminal)->setFocus();
    QTest::keyClick(Output(m_terminal), Qt::Key_Tab);
    EXPECT_EQ(m_terminal->focusWidget(), menuButton);
    menuButton->menu()->actions().at(0)->trigger();
    ASSERT_TRUE(HandleEventsUntil([&] { return Shows("[Kestrune] Sent 1 line."); }));
    EXPECT_EQ(m_echo.Lines(), (std::vector<std::string>{"status\r"}));

    m_terminal->resize(Quick(m_terminal)->sizeHint().width() + 100, m_terminal->height());
    ASSERT_TRUE(HandleEventsUntil([&] { return Quick(m_terminal)->ShowsRow(); }));
    EXPECT_FALSE(menuButton->isVisible());
}

TEST_F(QuickCommandsTest, TheFilesSettingsApplyAtOnceAndAgainWhenItChanges) {
    EXPECT_TRUE(Output(m_terminal)->TimeStampsShown());
    EXPECT_EQ(Output(m_terminal)->StampKind(), LineStamps::Utc);
    EXPECT_EQ(Output(m_terminal)->font().pointSizeF(), 15);
    EXPECT_EQ(Input(m_terminal)->font().pointSizeF(), 15);

    // The user's own choice stays while the file says nothing new about it.
    Output(m_terminal)->TimeStampsAction()->trigger();
    EXPECT_FALSE(Output(m_terminal)->TimeStampsShown());

    const QString captures = m_folder.filePath(QStringLiteral("captures"));
    ASSERT_TRUE(QDir().mkpath(captures));
    WriteSettings(std::string("stamps = utc\n[unit Alpha]\ncapture-folder = ") +
                  QFile::encodeName(captures).toStdString() +
                  "\nstamps = sometimes\nquick Save = save\n");
    ASSERT_TRUE(HandleEventsUntil([&] { return Labels(m_terminal) == QStringList{"Save"}; }));
    EXPECT_TRUE(Shows(QStringLiteral("[Kestrune] Settings file: %1, line 4: stamps must be off, "
                                     "on, local, utc or delta (line ignored).")
                          .arg(m_path)))
        << Output(m_terminal)->toPlainText().toStdString();
    EXPECT_FALSE(Output(m_terminal)->TimeStampsShown()) << "the stamps' setting did not change";
    EXPECT_GT(Output(m_terminal)->font().pointSizeF(), 0);
    EXPECT_NE(Output(m_terminal)->font().pointSizeF(), 15) << "no font-size: the fitted size";

    // The capture dialog opens in the unit's capture folder.
    QString opened;
    OnNextModal<QFileDialog>([&opened](QFileDialog& dialog) {
        opened = dialog.directory().absolutePath();
        dialog.reject();
    });
    QTest::mouseClick(CaptureButton(m_terminal), Qt::LeftButton);
    EXPECT_EQ(opened, QDir(captures).absolutePath());

    // Without any quick command the row goes.
    WriteSettings("[unit Alpha]\nstamps = delta\n");
    ASSERT_TRUE(HandleEventsUntil([&] { return !Quick(m_terminal)->isVisible(); }));
    EXPECT_TRUE(Output(m_terminal)->TimeStampsShown());
    EXPECT_EQ(Output(m_terminal)->StampKind(), LineStamps::SincePrevious);

    // The file removed: nothing is set any more; the stamps the file had set go too.
    QFile::remove(m_path);
    ASSERT_TRUE(HandleEventsUntil([&] { return !Output(m_terminal)->TimeStampsShown(); }));
}

// "~/" in the capture folder is the home folder: the dialog opens there.
TEST_F(QuickCommandsTest, TheCaptureFolderMayStartAtTheHomeFolder) {
    ASSERT_TRUE(QDir(m_folder.path()).mkpath(QStringLiteral("captures")));
    // The home folder by both platforms' names, each put back afterwards.
    std::vector<std::pair<const char*, std::optional<QByteArray>>> saved;
    for (const char* name : {"HOME", "USERPROFILE"}) {
        saved.emplace_back(name, qEnvironmentVariableIsSet(name)
                                     ? std::optional<QByteArray>(qgetenv(name))
                                     : std::nullopt);
        qputenv(name, QFile::encodeName(m_folder.path()));
    }
    const std::size_t reads = UnitSettingsInForce::Instance().Reads();
    WriteSettings("[unit Alpha]\ncapture-folder = ~/captures\n");
    const bool read =
        HandleEventsUntil([&] { return UnitSettingsInForce::Instance().Reads() > reads; });
    for (const auto& [name, value] : saved) {
        if (value) {
            qputenv(name, *value);
        } else {
            qunsetenv(name);
        }
    }
    ASSERT_TRUE(read);
    QString opened;
    OnNextModal<QFileDialog>([&opened](QFileDialog& dialog) {
        opened = dialog.directory().absolutePath();
        dialog.reject();
    });
    QTest::mouseClick(CaptureButton(m_terminal), Qt::LeftButton);
    EXPECT_EQ(opened.toStdString(),
              QDir(m_folder.filePath(QStringLiteral("captures"))).absolutePath().toStdString());
}

TEST_F(QuickCommandsTest, TheFilesScrollbackAndHighlightsReachTheOutput) {
    EXPECT_EQ(Output(m_terminal)->ScrollbackLines(), 0u) << "no scrollback: the character bound";
    WriteSettings("[unit Alpha]\nscrollback = 3\nhighlight #d01010 = ALARM \\d+\n");
    ASSERT_TRUE(HandleEventsUntil([&] { return Output(m_terminal)->ScrollbackLines() == 3; }));

    Output(m_terminal)->AppendPieces({"one\r\ntwo\r\nALARM 7 on trunk\r\nfour\r\n"}, 60000);
    Output(m_terminal)->CatchUp();
    QStringList coloured;
    OutputField* output = Output(m_terminal);
    for (int line = 0; line < output->LineCount(); ++line) {
        for (const QTextLayout::FormatRange& range : output->HighlightsOfLine(line)) {
            if (range.format.foreground().color() == QColor(0xd0, 0x10, 0x10)) {
                coloured << output->LineText(line).mid(range.start, range.length);
            }
        }
    }
    EXPECT_EQ(coloured, QStringList{"ALARM 7"});
    EXPECT_FALSE(Output(m_terminal)->toPlainText().contains(QStringLiteral("one")))
        << "three lines kept, the oldest whole lines dropped";

    // Taken out of the file: back to the character bound, nothing coloured.
    WriteSettings("[unit Alpha]\nstamps = off\n");
    ASSERT_TRUE(HandleEventsUntil([&] { return Output(m_terminal)->ScrollbackLines() == 0; }));
}

// The input keeps a short command's 16 columns in the font the file gives it, as the file
// changes too: the window widens when it must, its row of controls side by side within it.
TEST_F(QuickCommandsTest, TheInputKeepsItsColumnsInTheFilesFontSize) {
    QWidget* sendFile = m_terminal->Item<QPushButton>(IDC_SEND_FILE);
    const std::vector<QWidget*> row{Input(m_terminal), SendButton(m_terminal), sendFile,
                                    CaptureButton(m_terminal), CloseButton(m_terminal)};
    const auto expectRoomFor16Columns = [&](double points) {
        SCOPED_TRACE(points);
        const auto laidOut = [&] {
            const qreal column =
                QFontMetricsF(Input(m_terminal)->font()).horizontalAdvance(QLatin1Char('M'));
            if (Input(m_terminal)->font().pointSizeF() != points ||
                Input(m_terminal)->width() < column * 16) {
                return false;
            }
            for (std::size_t i = 1; i < row.size(); ++i) {
                if (row[i]->x() <= row[i - 1]->geometry().right() ||
                    !m_terminal->rect().contains(row[i]->geometry())) {
                    return false;
                }
            }
            return true;
        };
        // The window is laid out again once the event loop turns.
        EXPECT_TRUE(HandleEventsUntil(laidOut))
            << "the input is " << Input(m_terminal)->width() << " wide at "
            << Input(m_terminal)->x() << ", Send at " << SendButton(m_terminal)->x()
            << ", the window " << m_terminal->width() << " wide";
    };
    expectRoomFor16Columns(15);
    const int width = m_terminal->width();
    WriteSettings("[unit Alpha]\nfont-size = 24\n");
    expectRoomFor16Columns(24);
    EXPECT_GT(m_terminal->width(), width);
    const int wider = m_terminal->width();
    // A smaller font needs no more room: the window keeps its width, the input takes it.
    WriteSettings("[unit Alpha]\nfont-size = 9\n");
    expectRoomFor16Columns(9);
    EXPECT_EQ(m_terminal->width(), wider);
    EXPECT_LT(Input(m_terminal)->minimumWidth(),
              QFontMetricsF(Input(m_terminal)->font()).horizontalAdvance(QLatin1Char('M')) * 20);
}

TEST_F(QuickCommandsTest, TheKeyboardFocusOnAQuickCommandStaysWhenTheFileChanges) {
    // The user is on a button of the row, and saves the file in an editor (another window).
    QuickButton(QStringLiteral("Set clock"))->setFocus();
    ASSERT_EQ(m_terminal->focusWidget(), QuickButton(QStringLiteral("Set clock")));

    // A command added before it: the focus is on the button of the same label.
    WriteSettings("[unit Alpha]\nquick New = new\nquick Status = status\nquick Set clock = time\n");
    ASSERT_TRUE(HandleEventsUntil([&] {
        return Labels(m_terminal) == QStringList{"New", "Status", "Set clock"};
    }));
    EXPECT_EQ(m_terminal->focusWidget(), QuickButton(QStringLiteral("Set clock")));

    // Its label gone: the button now in its place.
    WriteSettings(
        "[unit Alpha]\nquick New = new\nquick Status = status\nquick Restart = restart\n");
    ASSERT_TRUE(HandleEventsUntil([&] {
        return Labels(m_terminal) == QStringList{"New", "Status", "Restart"};
    }));
    EXPECT_EQ(m_terminal->focusWidget(), QuickButton(QStringLiteral("Restart")));
    // The buttons made anew keep their place in the tab order: after the output, then the input.
    QTest::keyClick(m_terminal->focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(m_terminal->focusWidget(), Input(m_terminal));
    Output(m_terminal)->setFocus();
    QTest::keyClick(Output(m_terminal), Qt::Key_Tab);
    EXPECT_EQ(m_terminal->focusWidget(), QuickButton(QStringLiteral("New")));
    QuickButton(QStringLiteral("Restart"))->setFocus();
    // Typed keys reach it: Space presses it.
    QTest::keyClick(m_terminal->focusWidget(), Qt::Key_Space);
    ASSERT_TRUE(HandleEventsUntil([&] { return Shows("[Kestrune] Sent 1 line."); }));
    EXPECT_EQ(m_echo.Lines(), (std::vector<std::string>{"restart\r"}));
    ASSERT_TRUE(
        HandleEventsUntil([&] { return QuickButton(QStringLiteral("Status"))->isEnabled(); }));

    // On the menu's button of a narrow window, the file leaves fewer commands: the row has
    // room again and the focus goes to its first button.
    std::string many = "[unit Alpha]\n";
    for (int i = 1; i <= 12; ++i)
        many += "quick Extension list " + std::to_string(i) + " = status\n";
    WriteSettings(many);
    ASSERT_TRUE(HandleEventsUntil([&] { return Labels(m_terminal).size() == 12; }));
    m_terminal->resize(m_terminal->minimumSizeHint().width(), m_terminal->height());
    ASSERT_TRUE(HandleEventsUntil([&] { return !Quick(m_terminal)->ShowsRow(); }));
    Quick(m_terminal)->MenuButton()->setFocus();
    // The file is saved in another window: this one is not the active one meanwhile.
    m_dialog->activateWindow();
    ASSERT_TRUE(HandleEventsUntil([&] { return QApplication::activeWindow() == m_dialog.get(); }));
    WriteSettings("[unit Alpha]\nquick New = new\nquick Status = status\n");
    ASSERT_TRUE(HandleEventsUntil([&] { return Quick(m_terminal)->ShowsRow(); }));
    EXPECT_EQ(m_terminal->focusWidget(), QuickButton(QStringLiteral("New")));

    // Every command gone, from the row or from the menu's button: on to the input.
    for (const bool menu : {false, true}) {
        SCOPED_TRACE(menu ? "menu" : "row");
        WriteSettings(many);
        ASSERT_TRUE(HandleEventsUntil([&] { return Labels(m_terminal).size() == 12; }));
        if (menu) {
            ASSERT_TRUE(HandleEventsUntil([&] { return !Quick(m_terminal)->ShowsRow(); }));
            Quick(m_terminal)->MenuButton()->setFocus();
        } else {
            m_terminal->resize(Quick(m_terminal)->sizeHint().width() + 100, m_terminal->height());
            ASSERT_TRUE(HandleEventsUntil([&] { return Quick(m_terminal)->ShowsRow(); }));
            Quick(m_terminal)->RowButtons().at(3)->setFocus();
        }
        WriteSettings("[unit Alpha]\nstamps = off\n");
        ASSERT_TRUE(HandleEventsUntil([&] { return !Quick(m_terminal)->isVisible(); }));
        EXPECT_EQ(m_terminal->focusWidget(), Input(m_terminal));
        m_terminal->resize(m_terminal->minimumSizeHint().width(), m_terminal->height());
    }
}

TEST_F(QuickCommandsTest, ABadLineIsToldOnceNotOnEveryChangeOfTheFile) {
    const QString notice = QStringLiteral("stamps must be off, on, local, utc or delta");
    const auto told = [&] { return Output(m_terminal)->toPlainText().count(notice); };
    WriteSettings("[unit Alpha]\nstamps = sometimes\nquick One = one\n");
    ASSERT_TRUE(HandleEventsUntil([&] { return Labels(m_terminal) == QStringList{"One"}; }));
    EXPECT_EQ(told(), 1);
    // Edited elsewhere, the bad line moved down by one: nothing new to tell.
    WriteSettings("[unit Alpha]\n# two\nstamps = sometimes\nquick Two = two\n");
    ASSERT_TRUE(HandleEventsUntil([&] { return Labels(m_terminal) == QStringList{"Two"}; }));
    EXPECT_EQ(told(), 1) << Output(m_terminal)->toPlainText().toStdString();
    // Mended and broken again: told again.
    WriteSettings("[unit Alpha]\nquick Three = three\n");
    ASSERT_TRUE(HandleEventsUntil([&] { return Labels(m_terminal) == QStringList{"Three"}; }));
    WriteSettings("[unit Alpha]\nstamps = sometimes\nquick Four = four\n");
    ASSERT_TRUE(HandleEventsUntil([&] { return Labels(m_terminal) == QStringList{"Four"}; }));
    EXPECT_EQ(told(), 2);
}

TEST_F(QuickCommandsTest, APaceTakenOutOfTheFileIsNoLongerKept) {
    ASSERT_TRUE(RememberedPacing("Alpha").echo) << "the model's pace";
    // The model's pace gone: the unit has none of the file's, so quick commands and the send
    // question go without one again.
    WriteSettings("[unit Alpha]\nquick Status = status\n");
    ASSERT_TRUE(HandleEventsUntil([&] { return Labels(m_terminal) == QStringList{"Status"}; }));
    EXPECT_EQ(RememberedPacing("Alpha"), PacingRule{});
    // A choice made in the question is not undone by a change the pace has no part in.
    PacingRule chosen;
    chosen.lineDelay = std::chrono::milliseconds(250);
    RememberPacing("Alpha", chosen);
    WriteSettings("[unit Alpha]\nquick Other = status\n");
    ASSERT_TRUE(HandleEventsUntil([&] { return Labels(m_terminal) == QStringList{"Other"}; }));
    EXPECT_EQ(RememberedPacing("Alpha"), chosen);

    // The file's pace taken out after the user chose another in the question: the choice stays.
    WriteSettings("[unit Alpha]\npace = echo 20\nquick Status = status\n");
    ASSERT_TRUE(HandleEventsUntil([&] { return RememberedPacing("Alpha").echo; }));
    RememberPacing("Alpha", chosen);
    const std::size_t readsBefore = UnitSettingsInForce::Instance().Reads();
    WriteSettings("[unit Alpha]\nquick Status = status\n");
    ASSERT_TRUE(
        HandleEventsUntil([&] { return UnitSettingsInForce::Instance().Reads() > readsBefore; }));
    EXPECT_EQ(RememberedPacing("Alpha"), chosen);

    // The file's pace taken out while the unit's terminal is closed: the terminal opened
    // afterwards goes without it too.
    WriteSettings("[unit Alpha]\npace = echo 20\nquick Status = status\n");
    ASSERT_TRUE(HandleEventsUntil([&] { return RememberedPacing("Alpha").echo; }));
    QPointer<DeviceTerminal> closing(m_terminal);
    QTest::mouseClick(CloseButton(m_terminal), Qt::LeftButton);
    ASSERT_TRUE(HandleEventsUntil([&] { return closing.isNull(); }));
    const std::size_t reads = UnitSettingsInForce::Instance().Reads();
    WriteSettings("[unit Alpha]\nquick Status = status\n");
    ASSERT_TRUE(HandleEventsUntil([&] { return UnitSettingsInForce::Instance().Reads() > reads; }));
    ASSERT_TRUE(HandleEventsUntil([&] { return ConnectButton()->isEnabled(); }));
    m_terminal = ConnectTo("Alpha");
    ASSERT_NE(m_terminal, nullptr);
    EXPECT_EQ(RememberedPacing("Alpha"), PacingRule{});
}

TEST_F(QuickCommandsTest, AChangeReachesTheOpenTerminalsItAppliesToAndOnlyThose) {
    auto beta = PlugInUnit("Beta", 1);
    ASSERT_TRUE(HandleEventsUntil([&] { return ListShows({"Alpha", "Beta"}); }));
    DeviceTerminal* other = ConnectTo("Beta");
    ASSERT_NE(other, nullptr);
    // The file's first state: Alpha's font and commands, Beta's stamps off.
    EXPECT_EQ(Output(m_terminal)->font().pointSizeF(), 15);
    EXPECT_FALSE(Output(other)->TimeStampsShown());

    // Beta's section and the second model's change; Alpha (the first model) keeps all of its.
    WriteSettings(std::string(kSettings) + "font-size = 11\nquick Beta only = b\n" +
                  "[model 1209:0002]\nstamps = delta\n");
    ASSERT_TRUE(HandleEventsUntil([&] { return Labels(other).contains("Beta only"); }));
    EXPECT_EQ(Output(other)->font().pointSizeF(), 11);
    EXPECT_FALSE(Output(other)->TimeStampsShown()) << "the unit's section over its model's";
    EXPECT_EQ(Labels(m_terminal), (QStringList{"Status", "Set clock", "Twenty"}));
    EXPECT_EQ(Output(m_terminal)->font().pointSizeF(), 15);
    EXPECT_EQ(Output(m_terminal)->StampKind(), LineStamps::Utc);

    // The top level's change reaches both.
    std::string text(kSettings);
    text.replace(text.find("stamps = utc"), 12, "stamps = local");
    WriteSettings(text + "font-size = 11\n");
    ASSERT_TRUE(
        HandleEventsUntil([&] { return Output(m_terminal)->StampKind() == LineStamps::Local; }));
    EXPECT_FALSE(Labels(other).contains("Beta only"));
    EXPECT_EQ(Labels(other), (QStringList{"Status"}));
}

TEST_F(QuickCommandsTest, AUnitWithoutCommandsShowsNoRow) {
    WriteSettings("[unit Alpha]\nstamps = off\n");
    ASSERT_TRUE(HandleEventsUntil([&] { return !Quick(m_terminal)->isVisible(); }));
    // Tab from the output goes straight back to the input.
    Output(m_terminal)->setFocus();
    QTest::keyClick(Output(m_terminal), Qt::Key_Tab);
    EXPECT_EQ(m_terminal->focusWidget(), Input(m_terminal));
}

}  // namespace
