/*
 * Drives the unit list and its terminal windows with mouse and key events, on simulated USB units.
 * SetUp selects the simulated backend first; a test then plugs in units, starts the program with
 * the number of entries it expects and connects by name. The fixture owns the window through
 * m_dialog, and theApp.m_pMainWnd points to the same object. TearDown goes in a fixed order: Exit,
 * window, simulated bus, registry.
 */
#include "KestruneFixture.h"

#include <QTest>

#include "support/VisibleTerminals.h"
#include "ui/CKestruneApp.h"
#include "ui/WindowMessages.h"
#include "unit/SystemRegistry.h"
#include "usb/UnitModels.h"
#include "usblib/UsbBackend.h"

QLineEdit* Input(DeviceTerminal* terminal) { return terminal->Item<QLineEdit>(IDC_INPUT); }
OutputField* Output(DeviceTerminal* terminal) { return terminal->Item<OutputField>(IDC_OUTPUT); }
QPushButton* SendButton(DeviceTerminal* terminal) { return terminal->Item<QPushButton>(IDC_SEND); }
QPushButton* CaptureButton(DeviceTerminal* terminal) {
    return terminal->Item<QPushButton>(IDC_CAPTURE);
}
QPushButton* CloseButton(DeviceTerminal* terminal) {
    return terminal->Item<QPushButton>(IDC_CLOSE);
}

void TypeLine(DeviceTerminal* terminal, const QString& line) {
    QTest::keyClicks(Input(terminal), line);
    QTest::keyClick(Input(terminal), Qt::Key_Return);
}

void Deliver(DeviceTerminal* terminal, const std::string& block) {
    terminal->OnSystemData(new std::string(block));
    // Dispatches just the WM_SYSTEM_DATA events posted to this terminal; other queued events wait
    // for the next event loop run.
    QCoreApplication::sendPostedEvents(terminal, WM_SYSTEM_DATA);
    // A block that follows another closely is taken by the terminal's timer, not by a message.
    ASSERT_TRUE(HandleEventsUntil([&] { return !terminal->HasReceivedWaiting(); }));
}

void KestruneFixture::SetUp() { ASSERT_TRUE(UsbSelectBackend(UsbBackendKind::Simulated)); }

void KestruneFixture::TearDown() {
    // Skips Exit when no window was made or the test has pressed it already.
    if (m_dialog != nullptr && !m_exited) {
        PressExit();
    }
    m_dialog.reset();
    // Cleared along with the window, or the global would point to a destroyed dialog when the next
    // test starts.
    theApp.m_pMainWnd = nullptr;
    SimulatedUsb::Reset();
    // A message handled after Exit may have brought up an empty registry again.
    SystemRegistry::DestroyInstance();
}

// `model` is an index into kUnitModels and must lie within it.
std::shared_ptr<SimulatedUnit> KestruneFixture::PlugInUnit(const std::string& name, int model) {
    SimulatedUnit::Config config;
    config.vendorId = kUnitModels[model].vendorId;
    config.productId = kUnitModels[model].productId;
    config.nameDescriptor = SimulatedUnit::Utf16Name(name);
    auto unit = SimulatedUsb::CreateUnit(config);
    unit->PlugIn();
    return unit;
}

void KestruneFixture::StartProgram(int units) {
    m_dialog = std::make_unique<CKestruneDlg>();
    theApp.m_pMainWnd = m_dialog.get();
    ASSERT_TRUE(m_dialog->Create(IDD_UNIT_LIST, nullptr));
    // Waits for exactly `units` entries, so the number must match what the test has plugged in.
    ASSERT_TRUE(HandleEventsUntil([&] { return UnitList()->count() == units; }))
        << UnitList()->count() << " units listed";
}

QListWidget* KestruneFixture::UnitList() const {
    return m_dialog->Item<QListWidget>(IDC_UNIT_LIST);
}

QPushButton* KestruneFixture::ConnectButton() const {
    return m_dialog->Item<QPushButton>(IDC_CONNECT);
}

QStringList KestruneFixture::ListedNames() const {
    QStringList names;
    for (int row = 0; row < UnitList()->count(); ++row) {
        names << UnitList()->item(row)->text();
    }
    return names;
}

// Order counts: the same names in other rows do not match.
bool KestruneFixture::ListShows(const QStringList& names) const { return ListedNames() == names; }

void KestruneFixture::SelectUnit(const QString& name) {
    const QList<QListWidgetItem*> items = UnitList()->findItems(name, Qt::MatchExactly);
    // The name must be unique in the list, since a second match would leave open which unit to
    // click.
    ASSERT_EQ(items.size(), 1) << name.toStdString();
    const QRect place = UnitList()->visualItemRect(items.first());
    QTest::mouseClick(UnitList()->viewport(), Qt::LeftButton, Qt::NoModifier, place.center());
    ASSERT_TRUE(items.first()->isSelected());
}

DeviceTerminal* KestruneFixture::ConnectTo(const QString& name) {
    // The new terminal is found by comparing with the windows visible before the click, so this
    // works with other terminals already open. There is no wait after the click: a window that is
    // not yet visible by then gives nullptr.
    const std::vector<DeviceTerminal*> before = VisibleTerminals();
    SelectUnit(name);
    QTest::mouseClick(ConnectButton(), Qt::LeftButton);
    for (DeviceTerminal* terminal : VisibleTerminals()) {
        if (std::find(before.begin(), before.end(), terminal) == before.end()) {
            return terminal;
        }
    }
    return nullptr;
}

std::vector<DeviceTerminal*> KestruneFixture::VisibleTerminals() const {
    return VisibleTerminalsOf(*m_dialog);
}

void KestruneFixture::PressExit() {
    QTest::mouseClick(m_dialog->Item<QPushButton>(IDC_EXIT), Qt::LeftButton);
    // Keeps TearDown from pressing Exit a second time.
    m_exited = true;
}
