/*
 * Builds a button and a menu item for each command and shows either the row of buttons or the
 * menu's button, whichever fits the width. SetCommands makes everything anew, then sets the tab
 * order, chooses between row and menu, and last restores the focus, which depends on that choice.
 * Each resize makes the choice again. Both ways of choosing a command end in the m_run callback
 * with that command's lines.
 */
#include "ui/QuickCommands.h"

#include <QHBoxLayout>
#include <QMenu>
#include <QPushButton>
#include <QResizeEvent>
#include <algorithm>

namespace {

// A label from the file shows as written: an & in it is no shortcut mark.
QString LabelText(const std::string& label) {
    QString text = QString::fromUtf8(label.data(), static_cast<qsizetype>(label.size()));
    // Qt draws a doubled & as one: "R&D" becomes "R&&D" and reads "R&D" on the button and in the
    // menu.
    text.replace(QLatin1Char('&'), QStringLiteral("&&"));
    return text;
}

QString Description(const QuickCommand& command) {
    // Not the lines themselves: they may hold a password.
    if (command.lines.size() == 1) {
        return QuickCommands::tr("Sends 1 line to the unit, paced as a file of commands");
    }
    return QuickCommands::tr("Sends %1 lines to the unit, paced as a file of commands")
        .arg(command.lines.size());
}

}  // namespace

QuickCommands::QuickCommands(Run run, QWidget* parent)
    : QWidget(parent),
      m_run(std::move(run)),
      m_menuButton(new QPushButton(tr("&Quick commands"), this)),
      m_menu(new QMenu(this)) {
    setObjectName(QStringLiteral("quickCommands"));
    setAccessibleName(tr("Quick commands"));
    setAccessibleDescription(tr("The settings file's quick commands for this unit"));
    m_menuButton->setObjectName(QStringLiteral("quickCommandsMenu"));
    // In a dialog, an auto-default button would be pressed by Enter once it has the focus.
    m_menuButton->setAutoDefault(false);
    m_menuButton->setMenu(m_menu);
    m_menuButton->setAccessibleDescription(tr("Lists the quick commands; choosing one sends it"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(m_menuButton);
    row->addStretch(1);
    // The width hint is ignored and the widget takes what width it gets; ChooseRowOrMenu then fits
    // the content to it.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    hide();
}

void QuickCommands::SetCommands(const std::vector<QuickCommand>& commands) {
    // An unchanged list keeps its buttons, and with them the focus. An empty list passes on each
    // time, which merely hides the widget again.
    if (commands == m_commands && !m_buttons.isEmpty()) return;
    // A focus on a button that goes stays with the quick commands. The window's focus, as the
    // file is saved from another window.
    QWidget* const windowFocus = window()->focusWidget();
    const auto focused = std::find(m_buttons.begin(), m_buttons.end(), windowFocus);
    const bool onRow = focused != m_buttons.end();
    const bool hadFocus = onRow || windowFocus == m_menuButton;
    // Label and place are copied now, since the button itself is deleted below.
    const QString focusedLabel = onRow ? (*focused)->text() : QString();
    const qsizetype focusedAt = onRow ? focused - m_buttons.begin() : 0;
    m_commands = commands;
    qDeleteAll(m_buttons);
    m_buttons.clear();
    m_menu->clear();
    auto* row = static_cast<QHBoxLayout*>(layout());
    for (std::size_t i = 0; i < m_commands.size(); ++i) {
        const QuickCommand& command = m_commands[i];
        auto* button = new QPushButton(LabelText(command.label), this);
        button->setObjectName(QStringLiteral("quickCommand%1").arg(i + 1));
        button->setAutoDefault(false);
        button->setAccessibleDescription(Description(command));
        button->setEnabled(m_sendable);
        // The index is looked up at the click. It stays right because the buttons and menu items
        // are replaced together with m_commands.
        connect(button, &QPushButton::clicked, this, [this, i] { m_run(m_commands[i].lines); });
        // Goes in front of the menu's button and the stretch, which the constructor put in the
        // layout: two commands take places 0 and 1, the menu's button moves to 2.
        row->insertWidget(static_cast<int>(i), button);
        m_buttons.append(button);
        QAction* item = m_menu->addAction(LabelText(command.label));
        item->setStatusTip(Description(command));
        connect(item, &QAction::triggered, this, [this, i] { m_run(m_commands[i].lines); });
    }
    setVisible(!m_commands.empty());
    PlaceInTabOrder();
    // Needed here as well as in resizeEvent: new labels can change the fit while the width stays
    // the same.
    ChooseRowOrMenu();
    updateGeometry();
    if (hadFocus) RefocusAfterRebuild(focusedLabel, focusedAt);
}

void QuickCommands::RefocusAfterRebuild(const QString& label, qsizetype at) {
    if (m_buttons.isEmpty()) {
        // The row is gone: on to what follows it, the input.
        if (m_before != nullptr) {
            // The focus chain is a ring, so the walk ends at m_before when no widget in it is
            // visible, enabled and reachable by Tab.
            for (QWidget* next = m_before->nextInFocusChain(); next != m_before;
                 next = next->nextInFocusChain()) {
                if (next->isVisible() && next->isEnabled() &&
                    (next->focusPolicy() & Qt::TabFocus) != 0 && next->window() == window()) {
                    next->setFocus(Qt::TabFocusReason);
                    return;
                }
            }
        }
        return;
    }
    if (!ShowsRow()) {
        m_menuButton->setFocus(Qt::OtherFocusReason);
        return;
    }
    const auto same =
        std::find_if(m_buttons.begin(), m_buttons.end(),
                     [&label](const QPushButton* button) { return button->text() == label; });
    // With the focus at place 2 and only two buttons left, min(2, 1) picks the last one.
    QPushButton* chosen =
        same != m_buttons.end() ? *same : m_buttons[std::min(at, m_buttons.size() - 1)];
    chosen->setFocus(Qt::OtherFocusReason);
}

void QuickCommands::FollowInTabOrder(QWidget* before) {
    m_before = before;
    PlaceInTabOrder();
}

void QuickCommands::PlaceInTabOrder() {
    if (m_before == nullptr) return;
    QWidget* previous = m_before;
    for (QPushButton* button : m_buttons) {
        setTabOrder(previous, button);
        previous = button;
    }
    // The menu's button ends the chain. Hidden widgets are passed over by Tab, so row and menu
    // take the same place in the order.
    setTabOrder(previous, m_menuButton);
}

void QuickCommands::SetSendable(bool sendable) {
    // Kept for the buttons SetCommands makes later, which start out in this state.
    m_sendable = sendable;
    for (QPushButton* button : m_buttons) button->setEnabled(sendable);
    m_menuButton->setEnabled(sendable);
}

// isHidden asks for the button's own flag, so the answer holds even while the window is not on
// screen. One button is enough, as all are shown or hidden together.
bool QuickCommands::ShowsRow() const { return !m_buttons.isEmpty() && !m_buttons[0]->isHidden(); }

QSize QuickCommands::minimumSizeHint() const {
    // Never wider than the menu's button: the window does not grow for the row.
    return m_menuButton->sizeHint();
}

QSize QuickCommands::sizeHint() const {
    int width = 0;
    const int spacing = layout()->spacing();
    for (const QPushButton* button : m_buttons) width += button->sizeHint().width() + spacing;
    return {std::max(width, m_menuButton->sizeHint().width()), m_menuButton->sizeHint().height()};
}

void QuickCommands::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    ChooseRowOrMenu();
}

void QuickCommands::ChooseRowOrMenu() {
    int needed = 0;
    const int spacing = layout()->spacing();
    for (const QPushButton* button : m_buttons) needed += button->sizeHint().width() + spacing;
    // The sum counts a gap after every button, one too many. Three buttons of 80 with a spacing of
    // 6 add up to 258, so a width of 252 still shows the row and 251 the menu.
    const bool row = !m_buttons.isEmpty() && needed - spacing <= width();
    // The window's focus, also while another window is active (the file saved in an editor).
    QWidget* const windowFocus = window()->focusWidget();
    // Both focus questions are settled before anything is hidden, because Qt moves the focus away
    // from a widget that hides.
    const bool focusInRow =
        std::find(m_buttons.begin(), m_buttons.end(), windowFocus) != m_buttons.end();
    const bool focusOnMenu = windowFocus == m_menuButton;
    for (QPushButton* button : m_buttons) button->setVisible(row);
    m_menuButton->setVisible(!row && !m_buttons.isEmpty());
    // A key the user had on the row (or the menu) stays within the quick commands.
    if (focusInRow && !row) m_menuButton->setFocus();
    if (focusOnMenu && row) m_buttons.front()->setFocus();
}
