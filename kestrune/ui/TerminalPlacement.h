// Where a new terminal window goes: beside the unit list window when there is room, else
// cascaded one step from the last terminal opened; never exactly on another terminal, always
// inside the screen's available area.
#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>
#include <optional>
#include <vector>

// `taken` are the top-left corners of the terminals that are open; `lastOpened` the corner of
// the terminal opened last, if any.
QPoint CascadedTerminalPosition(const QRect& available, const QSize& size, const QRect& listWindow,
                                const std::vector<QPoint>& taken, std::optional<QPoint> lastOpened);
