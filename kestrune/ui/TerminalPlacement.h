// Where a new window goes: a terminal, or the demo's Simulator, beside the unit list window so
// that it covers neither the list nor its buttons when the screen has room (the list moves aside
// when that makes room); later terminals cascade from the first, never exactly on another
// terminal, always inside the screen's available area.
#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>
#include <optional>
#include <vector>

struct BesideList {
    QPoint listCorner;    // where the list goes: unchanged unless it had to move aside
    QPoint windowCorner;  // where the new window goes
};

// Right of the list, left, below or above, preferring a spot that covers none of `avoid` (other
// windows of the program). When none fits, the list moves aside as little as needed; nullopt
// when even that leaves no room.
std::optional<BesideList> PlaceBesideList(const QRect& available, const QSize& size,
                                          const QRect& listWindow,
                                          const std::vector<QRect>& avoid = {});

// A window placed beside the list (the demo's Simulator) moved on to the screen's edge on its
// side of the list: a terminal placed beside the list afterwards finds room between the two
// where the screen is wide enough.
QPoint TowardTheScreenEdge(const QRect& available, const QSize& size, QPoint corner,
                           const QRect& listWindow);

// `taken` are the top-left corners of the terminals that are open; `lastOpened` the corner of
// the terminal opened last, if any. The list is not moved: call PlaceBesideList for that first.
QPoint CascadedTerminalPosition(const QRect& available, const QSize& size, const QRect& listWindow,
                                const std::vector<QPoint>& taken, std::optional<QPoint> lastOpened,
                                const std::vector<QRect>& avoid = {});
