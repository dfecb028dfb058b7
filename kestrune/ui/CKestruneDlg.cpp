#include "ui/CKestruneDlg.h"

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTimer>
#include <QWindow>
#include <cstdio>
#include <string>
#include <vector>

#include "sites/SiteUnitNews.h"
#include "ui/CAboutDlg.h"
#include "ui/DeviceTerminal.h"
#include "ui/DisplayName.h"
#include "ui/Logging.h"
#include "ui/PlainTextBoxes.h"
#include "ui/QueueHandOff.h"
#include "ui/Resource.h"
#include "ui/ResourceScript.h"
#include "ui/UnitListOrder.h"
#include "ui/UsbProblemMessages.h"
#include "unit/SystemRegistry.h"
#include "usb/UsbDriver.h"
#include "usb/UsbProblemText.h"

namespace {

constexpr int kSystemIdRole = Qt::UserRole;
// How long OnStartUsb waits, at most, for the window system to show the window.
constexpr int kDrawWaitMs = 20;
constexpr int kMaxDrawWaits = 100;

// A USB problem's text, made on the USB thread and read on this one. The hand-over is marked
// on the whole event once it is made (a queued call's closure would be made inside Qt, after
// any mark the caller could set).
class UsbProblemEvent : public QEvent {
public:
    explicit UsbProblemEvent(const QString& shown) : QEvent(Type()), text(shown) {}
    static QEvent::Type Type() {
        static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
        return type;
    }
    const QString text;
};

// A site's link that went down, for its terminals.
class SiteLinkLostEvent : public QEvent {
public:
    SiteLinkLostEvent(std::string lostSite, std::string why)
        : QEvent(Type()), site(std::move(lostSite)), reason(std::move(why)) {}
    static QEvent::Type Type() {
        static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
        return type;
    }
    const std::string site;
    const std::string reason;
};

// A site's news of one of its units, made on the site's thread.
class SiteUnitNewsEvent : public QEvent {
public:
    explicit SiteUnitNewsEvent(SiteUnitNews told) : QEvent(Type()), news(std::move(told)) {}
    static QEvent::Type Type() {
        static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
        return type;
    }
    const SiteUnitNews news;
};

// By dynamic_cast: findChildren would take any dialog (a message box) for a terminal, as
// DeviceTerminal has no meta-object of its own.
std::vector<DeviceTerminal*> TerminalsOf(const QObject& list) {
    std::vector<DeviceTerminal*> terminals;
    for (QObject* child : list.children()) {
        if (auto* terminal = dynamic_cast<DeviceTerminal*>(child)) terminals.push_back(terminal);
    }
    return terminals;
}

// The id stored with the selected unit; with nothing selected, an id no unit has.
SystemId SelectedSystemId(const QListWidget& list) {
    const QList<QListWidgetItem*> selected = list.selectedItems();
    if (selected.isEmpty()) {
        return static_cast<SystemId>(-1);
    }
    return selected.first()->data(kSystemIdRole).toULongLong();
}

// In the order the sites are named: the list shows their units in that order.
std::vector<std::string> SiteLabelsInForce() {
    std::vector<std::string> labels;
    for (const SiteAddress& site : SitesInForce()) labels.push_back(SiteLabel(site));
    return labels;
}

}  // namespace

CKestruneDlg::CKestruneDlg() : TemplateDialog(IDD_UNIT_LIST), m_hIcon(LoadAppIcon()) {
    // Modal for the program's life, yet blocking no other window (the demo's Simulator window
    // stays usable; the terminals are owned by this window anyway).
    setWindowModality(Qt::WindowModal);
    // A zero timer fires once per event-loop turn, after the messages queued: a site that
    // sends thousands of changes costs one rebuild a turn, and input is handled in between.
    m_rebuildTimer = new QTimer(this);
    m_rebuildTimer->setSingleShot(true);
    m_rebuildTimer->setInterval(0);
    connect(m_rebuildTimer, &QTimer::timeout, this, [this] { RebuildUnitList(); });
    m_firstUnitWait = new QTimer(this);
    m_firstUnitWait->setSingleShot(true);
    m_firstUnitWait->setInterval(static_cast<int>(kFirstUnitWaitSeconds) * 1000);
    connect(m_firstUnitWait, &QTimer::timeout, this, [this] { EndFirstUnitWait(false); });
}

CKestruneDlg::~CKestruneDlg() = default;

void CKestruneDlg::PostSystemsChanged() { PostWindowMessage(this, WM_SYSTEMS_CHANGED, 0, 0); }

void CKestruneDlg::PostUsbProblem(const std::string& text) {
    std::fprintf(stderr, "Kestrune: %s\n", text.c_str());
    PostProblemText(QString::fromStdString(text));
}

// Standard error in English, as every console message; the box in the user's language.
void CKestruneDlg::PostRefusedUnit(const UsbRefusedDevice& device) {
    std::fprintf(stderr, "Kestrune: %s\n", RefusedUnitText(device).c_str());
    PostProblemText(RefusedUnitMessage(device));
}

void CKestruneDlg::PostSerialPortProblem(const std::string& path, const std::string& reason) {
    std::fprintf(stderr, "Kestrune: %s\n", SerialPortProblemText(path, reason).c_str());
    PostProblemText(SerialPortProblemMessage(path, reason));
}

void CKestruneDlg::PostSiteUnreachable(const std::string& site, const std::string& reason) {
    std::fprintf(stderr, "Kestrune: %s\n", SiteUnreachableText(site, reason).c_str());
    PostProblemText(SiteUnreachableMessage(site, reason));
}

void CKestruneDlg::PostSiteLinkLost(const std::string& site, const std::string& reason) {
    auto* event = new SiteLinkLostEvent(site, reason);
    MarkHandedOver(event);
    QCoreApplication::postEvent(this, event);
}

void CKestruneDlg::PostSiteUnitNews(const SiteUnitNews& news) {
    auto* event = new SiteUnitNewsEvent(news);
    MarkHandedOver(event);
    QCoreApplication::postEvent(this, event);
}

bool CKestruneDlg::TakeOverSiteUnit(const std::string& registryName) {
    return m_remoteSites.TakeOver(registryName);
}

void CKestruneDlg::OnSiteUnitNews(const SiteUnitNews& news) {
    for (DeviceTerminal* terminal : TerminalsOf(*this)) {
        std::string name;
        SystemRegistry::Instance()->GetSystemName(terminal->m_systemId, name);
        if (name == news.unit) terminal->OnSiteUnitNews(news);
    }
    const auto known = m_siteClients.find(news.unit);
    const std::uint32_t before = known == m_siteClients.end() ? 0 : known->second;
    std::uint32_t now = before;
    if (news.kind == SiteUnitNews::Kind::People) now = news.clients;
    if (news.kind == SiteUnitNews::Kind::Gone) now = 0;
    if (now == before) return;
    if (now == 0) {
        m_siteClients.erase(news.unit);
    } else {
        m_siteClients[news.unit] = now;
    }
    if (!m_rebuildTimer->isActive()) m_rebuildTimer->start();
}

void CKestruneDlg::PostProblemText(const QString& shown) {
    auto* event = new UsbProblemEvent(shown);
    MarkHandedOver(event);
    QCoreApplication::postEvent(this, event);
}

void CKestruneDlg::ShowUsbProblem(const QString& text) {
    if (m_usbProblemShown) return;
    m_usbProblemShown = true;
    QMessageBox* box = NewPlainMessageBox(QMessageBox::Warning, QStringLiteral("Kestrune"), text,
                                          QMessageBox::Ok, this);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setObjectName(QStringLiteral("usbProblem"));
    box->open();
}

void CKestruneDlg::ExitOnRequest() {
    qCDebug(lcUi) << "exit requested by a signal";
    // A modal box (About) runs a loop of its own: end it first so that this window's ends too.
    for (QWidget* modal = QApplication::activeModalWidget(); modal != nullptr && modal != this;
         modal = QApplication::activeModalWidget()) {
        if (auto* dialog = qobject_cast<QDialog*>(modal)) {
            dialog->done(QDialog::Rejected);
        } else {
            modal->close();
        }
        if (QApplication::activeModalWidget() == modal) break;
    }
    OnExit();
}

bool CKestruneDlg::IsDrawn() const {
    const QWindow* window = windowHandle();
    return window != nullptr && window->isExposed();
}

void CKestruneDlg::DoDataExchange() {
    m_unitList = Item<QListWidget>(IDC_UNIT_LIST);
    m_connectButton = Item<QPushButton>(IDC_CONNECT);
    connect(m_unitList, &QListWidget::itemSelectionChanged, this,
            [this] { OnUnitSelectionChanged(); });
    connect(m_unitList, &QListWidget::itemDoubleClicked, this,
            [this](QListWidgetItem* item) { OnUnitDoubleClicked(item); });
}

bool CKestruneDlg::OnInitDialog() {
    TemplateDialog::OnInitDialog();
    SystemRegistry::Instance();
    g_pMainDialog = this;

    // No window-manager system menu to extend here: the entry lives in the window's context
    // menu and on F1.
    const QString aboutText = LoadResourceString(IDS_ABOUTBOX);
    if (!aboutText.isEmpty()) {
        auto* about = new QAction(aboutText, this);
        about->setShortcut(Qt::Key_F1);
        connect(about, &QAction::triggered, this, [this] { OnSysCommand(IDM_ABOUTBOX, 0); });
        addAction(about);
        setContextMenuPolicy(Qt::ActionsContextMenu);
    }

    setWindowIcon(m_hIcon);
    m_connectButton->setEnabled(false);
    PostWindowMessage(this, WM_START_USB, 0, 0);
    return true;
}

void CKestruneDlg::OnCommand(int id) {
    switch (id) {
        case IDCANCEL:
        case IDOK:
            OnIgnoreCommand();
            break;
        case IDC_CONNECT:
            OnConnect();
            break;
        case IDC_EXIT:
            OnExit();
            break;
        default:
            break;
    }
}

bool CKestruneDlg::event(QEvent* event) {
    MarkTakenOver(event);  // before anything of it is read
    if (event->type() == UsbProblemEvent::Type()) {
        ShowUsbProblem(static_cast<const UsbProblemEvent*>(event)->text);
        return true;
    }
    if (event->type() == SiteLinkLostEvent::Type()) {
        const auto* lost = static_cast<const SiteLinkLostEvent*>(event);
        for (DeviceTerminal* terminal : TerminalsOf(*this)) {
            terminal->NoteSiteLinkLost(lost->site, lost->reason);
        }
        return true;
    }
    if (event->type() == SiteUnitNewsEvent::Type()) {
        OnSiteUnitNews(static_cast<const SiteUnitNewsEvent*>(event)->news);
        return true;
    }
    if (const WindowMessage* message = AsWindowMessage(event)) {
        switch (message->Message()) {
            case WM_SYSTEMS_CHANGED:
                return OnSystemsChanged(message->wParam, message->lParam) != 0;
            case WM_START_USB:
                return OnStartUsb(message->wParam, message->lParam) != 0;
            case WM_TERMINAL_CLOSED:
                return OnTerminalClosed(message->wParam, message->lParam) != 0;
            default:
                break;
        }
    }
    return TemplateDialog::event(event);
}

void CKestruneDlg::OnSysCommand(unsigned int id, LPARAM) {
    if ((id & 0xFFF0) == IDM_ABOUTBOX) {
        CAboutDlg dlgAbout;
        dlgAbout.DoModal();
    }
}

void CKestruneDlg::OnConnect() {
    if (m_unitList->selectedItems().isEmpty()) {
        return;
    }
    const SystemId id = SelectedSystemId(*m_unitList);

    auto* terminal = new DeviceTerminal;
    terminal->m_systemId = id;
    terminal->Create(IDD_TERMINAL, this);

    SystemRegistry* registry = SystemRegistry::Instance();
    terminal->Session().Attach();
    const OpenResult opened = registry->OpenSystem(id);
    if (opened != OpenResult::Opened) {
        // The unit was left closed and calls no observer; the terminal goes before it shows.
        terminal->Session().Detach();
        delete terminal;
        ShowUnitNotOpened(id, opened);
        return;
    }

    terminal->show();
    m_connectButton->setEnabled(false);
    // Its entry says so at once; the next rebuild keeps saying it.
    for (int row = 0; row < m_unitList->count(); ++row) {
        QListWidgetItem* item = m_unitList->item(row);
        if (item->data(kSystemIdRole).toULongLong() == id) {
            item->setData(Qt::AccessibleTextRole, tr("%1, open").arg(item->text()));
        }
    }
}

void CKestruneDlg::ShowUnitNotOpened(SystemId id, OpenResult result) {
    std::string name;
    SystemRegistry::Instance()->GetSystemName(id, name);
    std::fprintf(stderr, "Kestrune: %s\n", UnitNotOpenedLine(name, result).c_str());
    QMessageBox* box =
        NewPlainMessageBox(QMessageBox::Warning, QStringLiteral("Kestrune"),
                           UnitNotOpenedMessage(name, result), QMessageBox::Ok, this);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setObjectName(QStringLiteral("unitNotOpened"));
    box->open();
}

void CKestruneDlg::OnExit() {
    m_firstUnitWait->stop();
    m_rebuildTimer->stop();
    m_remoteSites.Stop();
    m_unitSources.Stop();
    StopUsbDriver(m_usbDriver);
    SystemRegistry::DestroyInstance();
    // Bytes read from a unit cannot be read again: what the stopped readers handed over, and
    // the window has not taken yet, goes to the screen and the capture files now.
    for (DeviceTerminal* terminal : TerminalsOf(*this)) terminal->DeliverWaitingBlocks();
    // Terminals still open end with this window, which owns them.
    OnOK();
}

LRESULT CKestruneDlg::OnSystemsChanged(WPARAM, LPARAM) {
    if (!m_rebuildTimer->isActive()) m_rebuildTimer->start();
    return 1;
}

void CKestruneDlg::RebuildUnitList() {
    ++m_rebuilds;
    std::vector<ListedUnit> units = SystemRegistry::Instance()->GetSystemListings();
    SortForList(units, SiteLabelsInForce());

    // The user's choice outlives the rebuild: the same unit stays selected, by its id.
    const bool hadSelection = !m_unitList->selectedItems().isEmpty();
    const SystemId selected = SelectedSystemId(*m_unitList);
    QListWidgetItem* reselected = nullptr;
    m_unitList->setUpdatesEnabled(false);
    {
        // A rebuild is no selection by the user.
        const QSignalBlocker quiet(m_unitList);
        m_unitList->clear();
        const QColor grey = palette().color(QPalette::Disabled, QPalette::Text);
        const QString notAttached = tr("Not attached");
        for (const ListedUnit& unit : units) {
            // A site that tells who is on: how many people are on its unit.
            const auto people = m_siteClients.find(unit.name);
            QString shown = DisplayName(unit.name);
            if (people != m_siteClients.end() && unit.attached) {
                shown = people->second == 1
                            ? tr("%1  (1 person on)").arg(shown)
                            : tr("%1  (%2 people on)").arg(shown, QString::number(people->second));
            }
            auto* item = new QListWidgetItem(shown);
            item->setData(kSystemIdRole, QVariant::fromValue<qulonglong>(unit.id));
            // Greyed: which units are there is seen at a glance; it can still be selected.
            if (!unit.attached) {
                item->setForeground(grey);
                item->setToolTip(notAttached);
            }
            // The grey is not heard: a screen reader gets the state with the name.
            if (!unit.attached) {
                item->setData(Qt::AccessibleTextRole, tr("%1, not attached").arg(item->text()));
            } else if (unit.open) {
                item->setData(Qt::AccessibleTextRole, tr("%1, open").arg(item->text()));
            }
            // Appended, never inserted before others: the list's cost stays linear.
            m_unitList->addItem(item);
            if (hadSelection && unit.id == selected) reselected = item;
        }
        if (reselected != nullptr) m_unitList->setCurrentItem(reselected);
    }
    m_unitList->setUpdatesEnabled(true);
    m_connectButton->setEnabled(reselected != nullptr && IsConnectable(selected));
    if (m_firstUnitWait->isActive() && m_unitList->count() > 0) EndFirstUnitWait(true);
}

bool CKestruneDlg::WaitingForFirstUnit() const { return m_firstUnitWait->isActive(); }

void CKestruneDlg::EndFirstUnitWait(bool unitListed) {
    m_firstUnitWait->stop();
    if (unitListed) {
        qCDebug(lcUi) << "first unit listed; the start waits no longer";
    } else {
        qCDebug(lcUi) << "no unit within" << kFirstUnitWaitSeconds << "s";
    }
}

LRESULT CKestruneDlg::OnStartUsb(WPARAM, LPARAM) {
    // The start may wait 10 s for a first unit: let the user see the window meanwhile.
    if (!IsDrawn() && m_drawWaits < kMaxDrawWaits) {
        ++m_drawWaits;
        QTimer::singleShot(kDrawWaitMs, this,
                           [this] { PostWindowMessage(this, WM_START_USB, 0, 0); });
        return 1;
    }
    repaint();
    QGuiApplication::sync();
    qCDebug(lcUi) << "unit list window drawn; starting the USB library";
    // Sites first: their links are made on threads of their own, side by side with the USB
    // library's start.
    m_remoteSites.Start(SitesInForce());
    m_unitSources.Start();
    // The wait for a first unit runs in the event loop, so the window answers meanwhile and
    // lists units, local or at a site, as they come; the first one listed ends it.
    const bool unitArrived = StartUsbDriver(m_usbDriver, 0);
    if (!unitArrived && m_usbDriver.startFailure.empty()) {
        m_firstUnitWait->start();
        qCDebug(lcUi) << "waiting up to" << kFirstUnitWaitSeconds << "s for a first unit";
        if (m_unitList->count() > 0) EndFirstUnitWait(true);
    }
    if (!unitArrived && !m_usbDriver.startFailure.empty()) {
        const std::string text = UsbStartFailureText(m_usbDriver.startFailure);
        std::fprintf(stderr, "Kestrune: %s\n", text.c_str());
        const QString shown = tr("The USB library could not start (%1), so no unit can be listed.")
                                  .arg(QString::fromStdString(m_usbDriver.startFailure));
        QMessageBox* box = NewPlainMessageBox(QMessageBox::Critical, QStringLiteral("Kestrune"),
                                              shown, QMessageBox::Ok, this);
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->setObjectName(QStringLiteral("usbStartFailure"));
        box->open();
    }
    return 1;
}

LRESULT CKestruneDlg::OnTerminalClosed(WPARAM wParam, LPARAM) {
    if (wParam != 0) {
        // The message carries its terminal as a pointer in wParam.
        delete reinterpret_cast<DeviceTerminal*>(wParam);  // NOLINT(performance-no-int-to-ptr)
    }
    return 1;
}

bool CKestruneDlg::focusNextPrevChild(bool next) {
    // Qt passes the focus on when the focused control is disabled (Connect, once its unit is
    // open); it would land on Exit, where Return or Space ends the program. The list takes it.
    if (focusWidget() == m_connectButton && !m_connectButton->isEnabled()) {
        m_unitList->setFocus(Qt::OtherFocusReason);
        return true;
    }
    // Tab from the list goes to Connect; while Connect is off it stays in the list rather than
    // land on Exit, where Space would end the program and every terminal. Shift+Tab reaches Exit.
    if (next && focusWidget() == m_unitList && !m_connectButton->isEnabled()) {
        return true;
    }
    return TemplateDialog::focusNextPrevChild(next);
}

void CKestruneDlg::OnUnitSelectionChanged() {
    m_connectButton->setEnabled(IsConnectable(SelectedSystemId(*m_unitList)));
}

// Connect acts on the selection, so only the selected item may open a terminal: a double-click
// with Ctrl held can leave its item unselected.
void CKestruneDlg::OnUnitDoubleClicked(QListWidgetItem* item) {
    if (item == nullptr || !item->isSelected() || !IsConnectable(SelectedSystemId(*m_unitList))) {
        return;
    }
    OnConnect();
}

bool CKestruneDlg::IsConnectable(SystemId id) const {
    SystemRegistry* registry = SystemRegistry::Instance();
    if (registry->IsSystemOpen(id)) {
        return false;
    }
    return registry->IsSystemAttached(id);
}
