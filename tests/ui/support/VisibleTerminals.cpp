/*
 * Searches the dialogs at any depth below the given window and keeps the visible ones that
 * dynamic_cast confirms as terminals.
 */
#include "support/VisibleTerminals.h"

#include <QDialog>

#include "ui/DeviceTerminal.h"

std::vector<DeviceTerminal*> VisibleTerminalsOf(const QWidget& unitList) {
    std::vector<DeviceTerminal*> visible;
    for (QDialog* window : unitList.findChildren<QDialog*>()) {
        auto* terminal = dynamic_cast<DeviceTerminal*>(window);
        if (terminal != nullptr && terminal->isVisible()) {
            visible.push_back(terminal);
        }
    }
    return visible;
}
