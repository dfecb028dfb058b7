// A terminal on a site unit that several people share, end to end: the desktop program's windows
// reach a real OpenSSH server on 127.0.0.1 whose far end plays the site service on a script
// (tests/remote/SharedSite.cpp: alice holds "Shared PBX", this desktop's user root watches).
// Skipped with the reason without root or sshd.
#include <QLabel>
#include <QTest>
#include <cstdlib>

#include "KestruneFixture.h"
#include "SshServer.h"
#include "sites/RemoteSites.h"
#include "ui/WhoIsOnBar.h"

namespace {

class SharedSiteWindowTest : public KestruneFixture {
protected:
    void SetUp() override {
        KestruneFixture::SetUp();
        m_folder = SshServer::MakeFolder();
        ASSERT_FALSE(m_folder.empty());
        m_server = std::make_unique<SshServer>(m_folder, std::string(SHARED_SITE_PATH) + " shared");
        if (!m_server->Start()) GTEST_SKIP() << "no OpenSSH server here: " << m_server->Failure();
        m_server->TrustHostKey();
        static std::string path;
        path = SshServer::ClientFolder(m_folder) + ":" + std::getenv("PATH");
        ::setenv("PATH", path.c_str(), 1);
        SiteAddress site;
        std::string error;
        ASSERT_TRUE(
            ParseSiteAddress("root@127.0.0.1:" + std::to_string(m_server->Port()), site, error))
            << error;
        SetSitesInForce({site});
        m_label = "127.0.0.1:" + std::to_string(m_server->Port());
    }

    void TearDown() override {
        KestruneFixture::TearDown();
        SetSitesInForce({});
        m_server.reset();
        if (!m_folder.empty()) std::system(("rm -rf '" + m_folder + "'").c_str());
    }

    QString At(const char* user) const { return QString::fromLatin1(user) + '@' + Label(); }
    QString Label() const { return QString::fromStdString(m_label); }

    std::string m_folder;
    std::unique_ptr<SshServer> m_server;
    std::string m_label;
};

TEST_F(SharedSiteWindowTest, AWatcherSeesTheEarlierOutputTakesTheInputOverAndIsTakenOverAgain) {
    StartProgram(1);
    const QString entry =
        QStringLiteral("Shared PBX @ ") + Label() + QStringLiteral("  (1 person on)");
    ASSERT_TRUE(HandleEventsUntil([&] { return ListShows({entry}); }))
        << ListedNames().join('|').toStdString();
    DeviceTerminal* terminal = ConnectTo(entry);
    ASSERT_NE(terminal, nullptr);
    WhoIsOnBar* bar = terminal->WhoIsOn();

    // Watching: the earlier output above the separator, then the live bytes.
    const QString watching = QStringLiteral("Watching: %1 has the input").arg(At("alice"));
    ASSERT_TRUE(HandleEventsUntil([&] {
        return bar->Text() == watching &&
               Output(terminal)->toPlainText().contains(QStringLiteral("live line"));
    })) << bar->Text().toStdString();
    Output(terminal)->CatchUp();
    EXPECT_EQ(Output(terminal)->toPlainText(),
              QStringLiteral("earlier line\n----- earlier output -----\nlive line\n"));
    EXPECT_TRUE(Input(terminal)->isReadOnly());
    EXPECT_FALSE(SendButton(terminal)->isEnabled());
    ASSERT_TRUE(HandleEventsUntil([&] {
        return ListShows(
            {QStringLiteral("Shared PBX @ ") + Label() + QStringLiteral("  (2 people on)")});
    }));

    QTest::mouseClick(bar->TakeOverButton(), Qt::LeftButton);
    const QString holding = QStringLiteral("You have the input; also on: %1.").arg(At("alice"));
    ASSERT_TRUE(HandleEventsUntil([&] { return bar->Text() == holding; }))
        << bar->Text().toStdString();
    EXPECT_FALSE(bar->TakeOverButton()->isVisible());
    EXPECT_FALSE(Input(terminal)->isReadOnly());
    // Where the user types next; Enter on the button after Take over would press that one.
    ASSERT_EQ(QApplication::focusWidget(), Input(terminal));
    TypeLine(terminal, QStringLiteral("show calls"));
    ASSERT_TRUE(HandleEventsUntil([&] {
        return Output(terminal)->toPlainText().contains(QStringLiteral("echo: show calls"));
    })) << Output(terminal)->toPlainText().toStdString();

    // Alice takes it back: said in the terminal, which watches again.
    TypeLine(terminal, QStringLiteral("give"));
    const QString notice =
        QStringLiteral("[Kestrune] %1 took over the input; this terminal now watches.")
            .arg(At("alice"));
    ASSERT_TRUE(HandleEventsUntil([&] { return Output(terminal)->toPlainText().contains(notice); }))
        << Output(terminal)->toPlainText().toStdString();
    ASSERT_TRUE(HandleEventsUntil([&] { return bar->Text() == watching; }))
        << bar->Text().toStdString();
    EXPECT_TRUE(bar->TakeOverButton()->isVisible());
    EXPECT_TRUE(Input(terminal)->isReadOnly());
}

}  // namespace
