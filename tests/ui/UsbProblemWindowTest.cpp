// What the unit list window shows when the USB library cannot start or a unit cannot be opened,
// and its end on a signal.
#include <QMessageBox>
#include <QPointer>
#include <QTest>
#include <cerrno>

#include "KestruneFixture.h"
#include "ui/CAboutDlg.h"
#include "unit/SystemRegistry.h"
#include "usb/USBConnection.h"
#include "usb/UnitModels.h"

namespace {

// Drives the real unit list window over a simulated USB layer and reads back its message boxes by
// object name. Each test arranges its failure first, through SimulatedUsb, a unit's configuration
// or USBConnection::FailReaderStarts, then starts the program or connects, and checks the box text
// together with the list, the terminals and SystemRegistry. Boxes are counted only while visible,
// so a count speaks of what the user sees at that moment. The last test instead leaves through
// ExitOnRequest while a modal box is open.
class UsbProblemWindowTest : public KestruneFixture {
protected:
    std::vector<QMessageBox*> Boxes(const char* name) const {
        std::vector<QMessageBox*> boxes;
        // findChildren searches all descendants by object name and also returns hidden boxes, so a
        // box that was closed but not yet deleted has to be filtered out here.
        for (QMessageBox* box : m_dialog->findChildren<QMessageBox*>(QLatin1String(name)))
            if (box->isVisible()) boxes.push_back(box);
        return boxes;
    }

    // The unit fails either at opening, with openFailure, or, with kUsbSuccess and failClaim set,
    // only later when its interface is set. The configuration must be complete before CreateUnit
    // takes it.
    std::shared_ptr<SimulatedUnit> PlugInLockedUnit(UsbStatus openFailure, bool failClaim = false) {
        SimulatedUnit::Config config;
        config.vendorId = kUnitModels[1].vendorId;
        config.productId = kUnitModels[1].productId;
        config.nameDescriptor = SimulatedUnit::Utf16Name("Locked");
        config.openFailure = openFailure;
        config.failSetInterface = failClaim;
        auto unit = SimulatedUsb::CreateUnit(config);
        unit->PlugIn();
        return unit;
    }
};

TEST_F(UsbProblemWindowTest, AFailedStartIsShownWithItsReasonAndTheProgramKeepsRunning) {
    // Must come before StartProgram, since the failure is met while the library starts.
    SimulatedUsb::FailStarts(kUsbNotSupported);
    StartProgram(0);
    ASSERT_TRUE(HandleEventsUntil([&] { return Boxes("usbStartFailure").size() == 1; }));
    QMessageBox* box = Boxes("usbStartFailure").front();
    EXPECT_EQ(box->text().toStdString(),
              "The USB library could not start (simulated USB start failure: not supported), so "
              "no unit can be listed.");
    EXPECT_TRUE(m_dialog->isVisible());
    box->button(QMessageBox::Ok)->click();
    ASSERT_TRUE(HandleEventsUntil([&] { return Boxes("usbStartFailure").empty(); }));
    EXPECT_TRUE(m_dialog->isVisible());
    PressExit();
    EXPECT_FALSE(m_dialog->isVisible());
}

TEST_F(UsbProblemWindowTest, AUnitThatCannotBeOpenedIsShownOncePerRunAndNotListed) {
    auto locked = PlugInLockedUnit(kUsbAccessDenied);
    auto alpha = PlugInUnit("Alpha");
    // Two units are plugged in, but only Alpha is expected in the list.
    StartProgram(1);
    ASSERT_TRUE(HandleEventsUntil([&] { return Boxes("usbProblem").size() == 1; }));
    const QString text = Boxes("usbProblem").front()->text();
    // The device number is left out of the comparison; only the vendor and product ids and the bus
    // are fixed.
    EXPECT_TRUE(text.startsWith(QStringLiteral("Unit 1209:0002 on bus 001 device ")))
        << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("permission denied"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("udev rule"))) << text.toStdString();

    // More refusals, each followed by a unit that is listed: once the list shows that unit, the
    // refusal before it has reached the window too.
    auto busy = PlugInLockedUnit(kUsbBusy);
    auto bravo = PlugInUnit("Bravo");
    auto unclaimable = PlugInLockedUnit(kUsbSuccess, true);
    auto charlie = PlugInUnit("Charlie");
    // Six units are plugged in by now and three are refused, which leaves Alpha, Bravo and
    // Charlie.
    ASSERT_TRUE(HandleEventsUntil([&] { return UnitList()->count() == 3; }));
    // The first box was never dismissed, so a count of one means that neither the busy nor the
    // unclaimable unit added another.
    EXPECT_EQ(Boxes("usbProblem").size(), 1u);
    EXPECT_FALSE(ListedNames().contains(QStringLiteral("Locked")));
}

TEST_F(UsbProblemWindowTest, AUnitWhoseReaderDoesNotStartIsShownAndStaysClosed) {
    auto alpha = PlugInUnit("Alpha");
    StartProgram(1);
    USBConnection::FailReaderStarts(EAGAIN);
    DeviceTerminal* refused = ConnectTo("Alpha");
    // Cleared before the first check, because a failing ASSERT returns from the test at once and
    // would leave the failure set.
    USBConnection::FailReaderStarts(0);
    EXPECT_EQ(refused, nullptr);
    EXPECT_TRUE(VisibleTerminals().empty());
    const std::vector<QMessageBox*> boxes = Boxes("unitNotOpened");
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes.front()->text().toStdString(),
              "Unit \"Alpha\" cannot be opened: insufficient resources.");
    // Relies on ConnectTo having left Alpha selected; the item's user data holds the id that
    // SystemRegistry knows the unit by.
    const SystemId id = UnitList()->selectedItems().first()->data(Qt::UserRole).toULongLong();
    EXPECT_FALSE(SystemRegistry::Instance()->IsSystemOpen(id));
    EXPECT_TRUE(ConnectButton()->isEnabled());

    // The same unit must open once readers start again, which shows that the refused attempt left
    // nothing behind that blocks a retry.
    boxes.front()->button(QMessageBox::Ok)->click();
    DeviceTerminal* terminal = ConnectTo("Alpha");
    ASSERT_NE(terminal, nullptr);
    EXPECT_TRUE(SystemRegistry::Instance()->IsSystemOpen(id));
}

// What ssh says and what a unit calls itself is shown as it is, never as markup: a site's last
// stderr line of HTML must not style the box, link out of it or load a picture from disk.
TEST_F(UsbProblemWindowTest, TextFromASiteOrAUnitIsShownAsPlainText) {
    const std::string markup =
        "<b><font color=red size=7>Big</font></b> <a href=\"http://example.com/\">here</a> "
        "<img src=\"/usr/share/icons/hicolor/48x48/apps/kestrune.png\">";
    auto alpha = PlugInUnit("<b>x</b>");
    StartProgram(1);
    m_dialog->PostSiteUnreachable("site-a", markup);
    ASSERT_TRUE(HandleEventsUntil([&] { return Boxes("usbProblem").size() == 1; }));
    QMessageBox* site = Boxes("usbProblem").front();
    // The format needs its own check: text() returns the raw string even when the box renders it
    // as markup, which Qt's default AutoText would do with these tags.
    EXPECT_EQ(site->textFormat(), Qt::PlainText);
    EXPECT_TRUE(site->text().contains(QString::fromStdString(markup)))
        << site->text().toStdString();

    USBConnection::FailReaderStarts(EAGAIN);
    EXPECT_EQ(ConnectTo("<b>x</b>"), nullptr);
    USBConnection::FailReaderStarts(0);
    const std::vector<QMessageBox*> units = Boxes("unitNotOpened");
    ASSERT_EQ(units.size(), 1u);
    EXPECT_EQ(units.front()->textFormat(), Qt::PlainText);
    EXPECT_EQ(units.front()->text().toStdString(),
              "Unit \"<b>x</b>\" cannot be opened: insufficient resources.");
}

TEST_F(UsbProblemWindowTest, ASignalEndsTheProgramLikeExitEvenWithTheAboutBoxOpen) {
    auto alpha = PlugInUnit("Alpha");
    StartProgram(1);
    // QPointer turns null when the terminal is destroyed, so it can be tested safely after the
    // dialog is gone.
    QPointer<DeviceTerminal> terminal = ConnectTo("Alpha");
    ASSERT_TRUE(terminal);
    bool aboutShown = false;
    // Arranged before the trigger below, which does not return until the About box has closed.
    OnNextModal<CAboutDlg>([&](CAboutDlg&) {
        aboutShown = true;
        m_dialog->ExitOnRequest();
    });
    m_dialog->actions().first()->trigger();  // the About box runs its own loop until the exit
    m_exited = true;
    EXPECT_TRUE(aboutShown);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    EXPECT_FALSE(m_dialog->isVisible());
    EXPECT_EQ(m_dialog->result(), IDOK);
    // Destroying the window must leave neither the terminal nor any registered system behind.
    m_dialog.reset();
    EXPECT_TRUE(terminal.isNull());
    EXPECT_TRUE(SystemRegistry::Instance()->GetSystemIds().empty());
}

}  // namespace
