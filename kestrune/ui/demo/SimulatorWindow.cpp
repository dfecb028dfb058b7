/*
 * Shows a list of virtual units with buttons and a rate box that act on the selected one. The unit
 * vector and the list rows run in parallel, so a row number is also a unit's index; both only grow
 * at the end. Button handlers change a unit and then call Refresh, which rewrites the row texts
 * and ends in OnSelectionChanged, where the controls are set from the selected unit's state. The
 * controls keep no state of their own that the units would have to follow.
 */
#include "ui/demo/SimulatorWindow.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>
#include <array>

#include "ui/TerminalPlacement.h"

namespace {

struct StreamChoice {
    const char* text;
    std::uint64_t bytesPerSecond;
};

// The position here is also the index in the Stream box: the constructor fills the box in this
// order, and OnRateChosen and OnSelectionChanged translate between the two. Index 3, for example,
// is 10000 bytes per second.
constexpr std::array kStreamChoices{
    StreamChoice{QT_TRANSLATE_NOOP("SimulatorWindow", "Off"), DemoUnit::kStreamOff},
    StreamChoice{QT_TRANSLATE_NOOP("SimulatorWindow", "100 bytes/s"), 100},
    StreamChoice{QT_TRANSLATE_NOOP("SimulatorWindow", "1 kB/s"), 1000},
    StreamChoice{QT_TRANSLATE_NOOP("SimulatorWindow", "10 kB/s"), 10000},
    StreamChoice{QT_TRANSLATE_NOOP("SimulatorWindow", "100 kB/s"), 100000},
    StreamChoice{QT_TRANSLATE_NOOP("SimulatorWindow", "1.2 MB/s (full-speed USB)"), 1216000},
    StreamChoice{QT_TRANSLATE_NOOP("SimulatorWindow", "As fast as possible"),
                 DemoUnit::kStreamUnlimited},
};

// A top-level widget of no window class would be a mere filler to a screen reader; asked with
// QWidget's class name, as the window has no meta-object of its own.
QAccessibleInterface* SimulatorAsWindow(const QString& className, QObject* object) {
    // A null result leaves the object to Qt's other accessibility factories.
    if (className != QLatin1String("QWidget")) {
        return nullptr;
    }
    auto* window = dynamic_cast<SimulatorWindow*>(object);
    // Other plain widgets can arrive under the same class name, so the cast picks out this window.
    return window != nullptr ? new QAccessibleWidget(window, QAccessible::Window) : nullptr;
}

// A label's text as a name: without its colon and shortcut mark.
QString NameFromLabel(QString text) {
    // Each ampersand goes, wherever it stands, but a colon only as the last character: "&Stream:"
    // becomes "Stream".
    text.remove(u'&');
    if (text.endsWith(u':')) {
        text.chop(1);
    }
    return text.trimmed();
}

}  // namespace

SimulatorWindow::SimulatorWindow(int unitCount, QWidget* parent) : QWidget(parent, Qt::Window) {
    // The factory is global to the program, so the static installs it once, however many windows
    // are made.
    static const bool asWindow = [] {
        QAccessible::installFactory(&SimulatorAsWindow);
        return true;
    }();
    (void)asWindow;
    setWindowTitle(tr("Simulator"));

    m_list = new QListWidget(this);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_plugIn = new QPushButton(tr("Plug in"), this);
    m_pullOut = new QPushButton(tr("Pull out"), this);
    auto* add = new QPushButton(tr("Add unit"), this);
    m_addSameName = new QPushButton(tr("Add unit with same name"), this);
    m_rate = new QComboBox(this);
    for (const StreamChoice& choice : kStreamChoices) {
        m_rate->addItem(tr(choice.text));
    }

    auto* plugRow = new QHBoxLayout;
    plugRow->addWidget(m_plugIn);
    plugRow->addWidget(m_pullOut);
    auto* addRow = new QHBoxLayout;
    addRow->addWidget(add);
    addRow->addWidget(m_addSameName);
    auto* streamRow = new QHBoxLayout;
    auto* streamLabel = new QLabel(tr("Stream:"), this);
    streamLabel->setBuddy(m_rate);
    m_rate->setAccessibleName(NameFromLabel(streamLabel->text()));
    streamRow->addWidget(streamLabel);
    streamRow->addWidget(m_rate, 1);
    auto* layout = new QVBoxLayout(this);
    auto* listLabel = new QLabel(tr("Virtual telephone systems:"), this);
    listLabel->setBuddy(m_list);
    m_list->setAccessibleName(NameFromLabel(listLabel->text()));
    m_list->setAccessibleDescription(
        tr("The virtual units and their state; the buttons below "
           "act on the selected one"));
    m_plugIn->setAccessibleDescription(tr("Attaches the selected unit again"));
    m_pullOut->setAccessibleDescription(tr("Detaches the selected unit, as pulling its cable"));
    add->setAccessibleDescription(tr("Adds a new unit and plugs it in"));
    m_addSameName->setAccessibleDescription(
        tr("Adds a unit with the selected unit's name and plugs it in"));
    m_rate->setAccessibleDescription(tr("How fast the selected unit sends numbered lines"));
    layout->addWidget(listLabel);
    layout->addWidget(m_list, 1);
    layout->addLayout(plugRow);
    layout->addLayout(addRow);
    layout->addLayout(streamRow);
    auto* hint = new QLabel(tr("Type help in a terminal for the unit's commands."), this);
    hint->setWordWrap(true);
    layout->addWidget(hint);

    connect(m_list, &QListWidget::itemSelectionChanged, this, [this] { OnSelectionChanged(); });
    connect(m_plugIn, &QPushButton::clicked, this, [this] {
        if (DemoUnit* unit = SelectedUnit()) {
            unit->PlugIn();
        }
        // The pressed button is disabled now: the focus goes to its counterpart, not further on.
        HandFocus(m_plugIn, m_pullOut);
        Refresh();
    });
    connect(m_pullOut, &QPushButton::clicked, this, [this] {
        if (DemoUnit* unit = SelectedUnit()) {
            unit->PullOut();
        }
        HandFocus(m_pullOut, m_plugIn);
        Refresh();
    });
    connect(add, &QPushButton::clicked, this, [this] { AddUnit(); });
    connect(m_addSameName, &QPushButton::clicked, this, [this] { AddUnitWithSameName(); });
    // The activated signal comes only from the user's choice, so the setCurrentIndex in
    // OnSelectionChanged does not come back here as a new rate.
    connect(m_rate, &QComboBox::activated, this, [this](int index) { OnRateChosen(index); });

    m_units = PlugInDemoUnits(unitCount);
    // Numbering goes on after the initial units: with 2 of them, the next AddUnit asks for name 3.
    m_namesGiven = static_cast<int>(m_units.size());
    Refresh();
    resize(QSize(400, 300).expandedTo(sizeHint()));
    // Until the unit list is there to place it by: on the screen, title bar included.
    if (const QScreen* screen = this->screen()) {
        move(screen->availableGeometry().topLeft());
    }
}

SimulatorWindow::~SimulatorWindow() = default;

void SimulatorWindow::PlaceBeside(QWidget& unitList) {
    const QScreen* screen = unitList.screen();
    if (screen == nullptr) {
        return;
    }
    QSize size = frameGeometry().size();
    if (!isVisible()) {
        // A window not yet shown has no frame to measure, so the list's frame is borrowed. If the
        // list is 300 x 500 inside and 308 x 535 with its frame, 8 x 35 is added.
        size += unitList.frameGeometry().size() - unitList.size();
    }
    const auto beside =
        PlaceBesideList(screen->availableGeometry(), size, unitList.frameGeometry());
    // Without a placement neither window moves.
    if (!beside) {
        return;
    }
    if (beside->listCorner != unitList.frameGeometry().topLeft()) {
        unitList.move(beside->listCorner);
    }
    move(beside->windowCorner);
}

DemoUnit* SimulatorWindow::SelectedUnit() const {
    // By the selection, not the current row: a screen reader selects without moving the latter.
    const QList<QListWidgetItem*> selected = m_list->selectedItems();
    // No selection gives row -1, which the range check turns into a null unit.
    const int row = selected.isEmpty() ? -1 : m_list->row(selected.constFirst());
    if (row < 0 || row >= static_cast<int>(m_units.size())) {
        return nullptr;
    }
    return m_units[static_cast<std::size_t>(row)].get();
}

DemoUnit& SimulatorWindow::MakeUnit(const std::string& name) {
    // The size is taken before the unit is added, so it equals the new unit's index. The reference
    // returned outlasts later growth of the vector, which moves only the pointers.
    m_units.push_back(MakeDemoUnit(name, m_units.size()));
    return *m_units.back();
}

void SimulatorWindow::AddUnit() {
    // Only this path advances the counter. After 2 initial units and one added with a repeated
    // name, the fourth row still gets name 3.
    MakeUnit(DemoUnitName(++m_namesGiven)).PlugIn();
    Refresh();
    // Refresh has to come first, since it creates the row that is selected here.
    m_list->setCurrentRow(static_cast<int>(m_units.size()) - 1);
}

void SimulatorWindow::AddUnitWithSameName() {
    const DemoUnit* selected = SelectedUnit();
    if (selected == nullptr) {
        return;
    }
    MakeUnit(selected->Name()).PlugIn();
    Refresh();
    m_list->setCurrentRow(static_cast<int>(m_units.size()) - 1);
}

// Relabels the items in place: rebuilding the list would drop its selection, which disables the
// Stream box for a moment and so takes the keyboard focus away from it.
void SimulatorWindow::Refresh() {
    for (std::size_t i = 0; i < m_units.size(); ++i) {
        const DemoUnit& unit = *m_units[i];
        QString text = QString::fromLatin1(unit.Name().c_str());
        // The rate is read apart from the plug state, so a pulled-out unit can still be shown as
        // streaming.
        const bool streaming = unit.StreamRate() != DemoUnit::kStreamOff;
        if (unit.IsPluggedIn()) {
            text = streaming ? tr("%1  - plugged in, streaming").arg(text)
                             : tr("%1  - plugged in").arg(text);
        } else {
            text = streaming ? tr("%1  - pulled out, streaming").arg(text)
                             : tr("%1  - pulled out").arg(text);
        }
        QListWidgetItem* item = m_list->item(static_cast<int>(i));
        // Only units added since the last call lack an item; the new one is appended to the list,
        // which owns it, and so lands at row i.
        if (item == nullptr) {
            item = new QListWidgetItem(m_list);
        }
        item->setText(text);
        // The columns' spaces are not heard.
        item->setData(Qt::AccessibleTextRole, text.simplified());
    }
    // Changing a text sends no selection signal, so the controls are updated explicitly after a
    // plug or rate change.
    OnSelectionChanged();
}

void SimulatorWindow::HandFocus(QPushButton* from, QPushButton* to) {
    // Runs before Refresh disables the pressed button, while it still has the focus. The
    // counterpart is enabled first because a disabled widget cannot take the focus; Refresh then
    // sets both buttons from the unit's real state.
    if (from->hasFocus()) {
        to->setEnabled(true);
        to->setFocus(Qt::OtherFocusReason);
    }
}

void SimulatorWindow::OnSelectionChanged() {
    const DemoUnit* unit = SelectedUnit();
    m_plugIn->setEnabled(unit != nullptr && !unit->IsPluggedIn());
    m_pullOut->setEnabled(unit != nullptr && unit->IsPluggedIn());
    m_addSameName->setEnabled(unit != nullptr);
    m_rate->setEnabled(unit != nullptr);
    if (unit != nullptr) {
        for (std::size_t i = 0; i < kStreamChoices.size(); ++i) {
            // A rate that is not in the table matches nothing and leaves the box at its previous
            // entry.
            if (kStreamChoices[i].bytesPerSecond == unit->StreamRate()) {
                m_rate->setCurrentIndex(static_cast<int>(i));
            }
        }
    }
}

void SimulatorWindow::OnRateChosen(int index) {
    if (DemoUnit* unit = SelectedUnit(); unit != nullptr && index >= 0) {
        unit->SetStreamRate(kStreamChoices[static_cast<std::size_t>(index)].bytesPerSecond);
    }
    // Also without a selected unit this brings texts and controls back in line with the units.
    Refresh();
}
