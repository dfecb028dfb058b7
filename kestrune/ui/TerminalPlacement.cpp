#include "ui/TerminalPlacement.h"

#include <algorithm>
#include <array>

namespace {

// About one title bar: each cascaded window shows the caption of the one below it.
constexpr int kStep = 28;
constexpr int kGap = 8;

bool Fits(const QRect& available, const QSize& size, const QPoint& corner) {
    return available.contains(QRect(corner, size));
}

bool CoversAny(const QRect& window, const std::vector<QRect>& others) {
    return std::any_of(others.begin(), others.end(),
                       [&](const QRect& other) { return window.intersects(other); });
}

// Right of the list, left, below, above: the first that fits, preferring one that covers none
// of `avoid`, level with the list where the screen allows, else shifted along its side (also to
// keep clear of `avoid`).
std::optional<QPoint> BesidePosition(const QRect& available, const QSize& size,
                                     const QRect& listWindow, const std::vector<QRect>& avoid) {
    const int y = std::clamp(listWindow.top(), available.top(),
                             std::max(available.top(), available.bottom() + 1 - size.height()));
    const int x = std::clamp(listWindow.left(), available.left(),
                             std::max(available.left(), available.right() + 1 - size.width()));
    const std::array candidates{
        QPoint(listWindow.right() + 1 + kGap, y),
        QPoint(listWindow.left() - kGap - size.width(), y),
        QPoint(x, listWindow.bottom() + 1 + kGap),
        QPoint(x, listWindow.top() - kGap - size.height()),
    };
    std::optional<QPoint> fitting;
    for (const QPoint& corner : candidates) {
        if (!Fits(available, size, corner)) continue;
        if (!CoversAny(QRect(corner, size), avoid)) return corner;
        if (!fitting) fitting = corner;
    }
    // Each level spot covers another window (the demo's Simulator beside the list, say): along
    // the same side, just past a window in the way.
    for (std::size_t side = 0; side < candidates.size(); ++side) {
        for (const QRect& other : avoid) {
            const bool besideLeftOrRight = side < 2;
            const std::array slid =
                besideLeftOrRight
                    ? std::array{QPoint(candidates[side].x(), other.top() - kGap - size.height()),
                                 QPoint(candidates[side].x(), other.bottom() + 1 + kGap)}
                    : std::array{QPoint(other.left() - kGap - size.width(), candidates[side].y()),
                                 QPoint(other.right() + 1 + kGap, candidates[side].y())};
            for (const QPoint& corner : slid) {
                if (Fits(available, size, corner) && !CoversAny(QRect(corner, size), avoid)) {
                    return corner;
                }
            }
        }
    }
    return fitting;
}

// The list moved against the nearer side edge of the screen (else the top or bottom edge) when
// that leaves room for the window beside it, and for a cascade of more.
std::optional<QPoint> ListCornerMakingRoom(const QRect& available, const QSize& size,
                                           const QRect& listWindow) {
    if (available.width() >= listWindow.width() + kGap + size.width()) {
        const bool listOnTheLeft = listWindow.center().x() <= available.center().x();
        const int x = listOnTheLeft ? available.left() : available.right() + 1 - listWindow.width();
        const int y =
            std::clamp(listWindow.top(), available.top(),
                       std::max(available.top(), available.bottom() + 1 - listWindow.height()));
        return QPoint(x, y);
    }
    if (available.height() >= listWindow.height() + kGap + size.height()) {
        const bool listOnTop = listWindow.center().y() <= available.center().y();
        const int y = listOnTop ? available.top() : available.bottom() + 1 - listWindow.height();
        return QPoint(listWindow.left(), y);
    }
    return std::nullopt;
}

// No room beside the list even after moving it: against the screen edge farther from it, so
// that as much of the list as possible stays in reach.
QPoint FarEdgePosition(const QRect& available, const QSize& size, const QRect& listWindow) {
    const bool listOnTheLeft = listWindow.center().x() <= available.center().x();
    const int x = listOnTheLeft ? available.right() + 1 - size.width() : available.left();
    return QPoint(x, listWindow.top() + kStep);
}

QPoint Clamp(const QRect& available, const QSize& size, QPoint corner) {
    corner.setX(
        std::max(available.left(), std::min(corner.x(), available.right() + 1 - size.width())));
    corner.setY(
        std::max(available.top(), std::min(corner.y(), available.bottom() + 1 - size.height())));
    return corner;
}

// The next step away from the list (down and right when the first terminal is right of it or
// below); back to the first terminal's row or column when that leaves the screen, so that the
// cascade stays off the list.
QPoint Step(const QRect& available, const QSize& size, QPoint corner, const QPoint& origin,
            const QRect& listWindow) {
    const int dx = origin.x() + size.width() / 2 >= listWindow.center().x() ? kStep : -kStep;
    const int dy = origin.y() >= listWindow.top() ? kStep : -kStep;
    corner += QPoint(dx, dy);
    if (corner.x() < available.left() || corner.x() + size.width() > available.right() + 1) {
        corner.setX(origin.x());
    }
    if (corner.y() < available.top() || corner.y() + size.height() > available.bottom() + 1) {
        corner.setY(origin.y());
    }
    return Clamp(available, size, corner);
}

// The next step down and right, anywhere on the screen; back to its top or left edge when that
// leaves it.
QPoint ScreenStep(const QRect& available, const QSize& size, QPoint corner) {
    corner += QPoint(kStep, kStep);
    if (corner.x() + size.width() > available.right() + 1) {
        corner.setX(available.left());
    }
    if (corner.y() + size.height() > available.bottom() + 1) {
        corner.setY(available.top());
    }
    return Clamp(available, size, corner);
}

}  // namespace

std::optional<BesideList> PlaceBesideList(const QRect& available, const QSize& size,
                                          const QRect& listWindow,
                                          const std::vector<QRect>& avoid) {
    if (const auto corner = BesidePosition(available, size, listWindow, avoid)) {
        return BesideList{listWindow.topLeft(), *corner};
    }
    const auto listCorner = ListCornerMakingRoom(available, size, listWindow);
    if (!listCorner) {
        return std::nullopt;
    }
    const QRect moved(*listCorner, listWindow.size());
    const auto corner = BesidePosition(available, size, moved, avoid);
    if (!corner || !available.contains(moved)) {
        return std::nullopt;
    }
    return BesideList{*listCorner, *corner};
}

QPoint CascadedTerminalPosition(const QRect& available, const QSize& size, const QRect& listWindow,
                                const std::vector<QPoint>& taken, std::optional<QPoint> lastOpened,
                                const std::vector<QRect>& avoid) {
    const auto isTaken = [&](const QPoint& at) {
        return std::find(taken.begin(), taken.end(), at) != taken.end();
    };
    const auto beside = BesidePosition(available, size, listWindow, avoid);
    if (beside) {
        // Off the list: from the first spot beside it, away from it.
        const QPoint origin = *beside;
        QPoint corner =
            lastOpened ? Step(available, size, *lastOpened, origin, listWindow) : origin;
        for (int tries = 0; tries < 64; ++tries) {
            if (!QRect(corner, size).intersects(listWindow) && !isTaken(corner)) {
                return corner;
            }
            corner = Step(available, size, corner, origin, listWindow);
        }
    }
    // No free spot off the list: anywhere on the screen that leaves part of it uncovered.
    const QPoint origin = Clamp(available, size, FarEdgePosition(available, size, listWindow));
    QPoint corner = lastOpened ? ScreenStep(available, size, *lastOpened) : origin;
    // Bounded: on a crowded screen a window may share a corner rather than loop for ever.
    for (int tries = 0;
         tries < 256 && (QRect(corner, size).contains(listWindow) || isTaken(corner)); ++tries) {
        corner = ScreenStep(available, size, corner);
    }
    return corner;
}
