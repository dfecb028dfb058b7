// A terminal's quick commands from the settings file: a row of buttons, one per command, or on
// a window too narrow for the row one "Quick commands" button whose menu lists them. Pressing
// one hands its lines to the terminal, which sends them as a command file's lines go. Hidden
// while the unit has none.
#pragma once

#include <QCoreApplication>
#include <QWidget>
#include <functional>
#include <string>
#include <vector>

#include "config/UnitSettings.h"

class QMenu;
class QPushButton;

class QuickCommands : public QWidget {
    Q_DECLARE_TR_FUNCTIONS(QuickCommands)

public:
    using Run = std::function<void(const std::vector<std::string>& lines)>;

    QuickCommands(Run run, QWidget* parent);

    void SetCommands(const std::vector<QuickCommand>& commands);
    // The buttons come right after `before` in the window's tab order, however often they are
    // made anew.
    void FollowInTabOrder(QWidget* before);
    // False while typing is locked (a send runs, the unit is away).
    void SetSendable(bool sendable);

    // For the tests: whether the row (not the menu) shows, and the buttons of the row.
    bool ShowsRow() const;
    QList<QPushButton*> RowButtons() const { return m_buttons; }
    QPushButton* MenuButton() const { return m_menuButton; }

    QSize minimumSizeHint() const override;
    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void ChooseRowOrMenu();
    void PlaceInTabOrder();
    // After the buttons were made anew: the one of the same label, else the one in the same
    // place, else the menu's button, else what follows the row.
    void RefocusAfterRebuild(const QString& label, qsizetype at);

    Run m_run;
    std::vector<QuickCommand> m_commands;
    QList<QPushButton*> m_buttons;
    QPushButton* m_menuButton = nullptr;
    QMenu* m_menu = nullptr;
    QWidget* m_before = nullptr;
    bool m_sendable = true;
};
