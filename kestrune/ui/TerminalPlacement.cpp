#include "ui/TerminalPlacement.h"

#include <algorithm>

namespace {

// About one title bar: each cascaded window shows the caption of the one below it.
constexpr int kStep = 28;
constexpr int kGap = 8;

bool Fits(const QRect& available, const QSize& size, const QPoint& corner) {
    return available.contains(QRect(corner, size));
}

QPoint FirstPosition(const QRect& available, const QSize& size, const QRect& listWindow) {
    const QPoint right(listWindow.right() + 1 + kGap, listWindow.top());
    if (Fits(available, size, right)) {
        return right;
    }
    const QPoint left(listWindow.left() - kGap - size.width(), listWindow.top());
    if (Fits(available, size, left)) {
        return left;
    }
    // No room beside it: against the screen edge farther from it, so that as much of the list
    // as possible stays in reach.
    const bool listOnTheLeft = listWindow.center().x() <= available.center().x();
    const int x = listOnTheLeft ? available.right() + 1 - size.width() : available.left();
    return QPoint(x, listWindow.top() + kStep);
}

// The next step down and right; back to the top or left edge when that leaves the screen.
QPoint Step(const QRect& available, const QSize& size, QPoint corner) {
    corner += QPoint(kStep, kStep);
    if (corner.x() + size.width() > available.right() + 1) {
        corner.setX(available.left());
    }
    if (corner.y() + size.height() > available.bottom() + 1) {
        corner.setY(available.top());
    }
    return corner;
}

QPoint Clamp(const QRect& available, const QSize& size, QPoint corner) {
    corner.setX(
        std::max(available.left(), std::min(corner.x(), available.right() + 1 - size.width())));
    corner.setY(
        std::max(available.top(), std::min(corner.y(), available.bottom() + 1 - size.height())));
    return corner;
}

}  // namespace

QPoint CascadedTerminalPosition(const QRect& available, const QSize& size, const QRect& listWindow,
                                const std::vector<QPoint>& taken,
                                std::optional<QPoint> lastOpened) {
    QPoint corner = lastOpened ? Step(available, size, *lastOpened)
                               : FirstPosition(available, size, listWindow);
    corner = Clamp(available, size, corner);
    const auto unfit = [&](const QPoint& at) {
        return std::find(taken.begin(), taken.end(), at) != taken.end() ||
               QRect(at, size).contains(listWindow);
    };
    // Bounded: on a crowded screen a window may share a corner rather than loop for ever.
    for (int tries = 0; tries < 256 && unfit(corner); ++tries) {
        corner = Clamp(available, size, Step(available, size, corner));
    }
    return corner;
}
