#include "support/PaintedPicture.h"

#include <QImage>
#include <QPixmap>
#include <QRect>

#include "ui/OutputField.h"

namespace {

// The find bar's colours: a match on yellow, the current one on orange.
const QColor kMatch(0xff, 0xec, 0x7a);
const QColor kCurrent(0xff, 0x96, 0x32);

QImage Picture(OutputField& field) {
    return field.viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
}

// The pixels of a character's cell in `picture`: how many are as `wanted` says, of how many.
std::pair<int, int> CellPixels(OutputField& field, const QImage& picture, qsizetype position,
                               const std::function<bool(const QColor&)>& wanted) {
    const QRect cell = field.CharacterRect(position);
    if (cell.isEmpty()) {
        return {0, 0};
    }
    const qreal scale = picture.devicePixelRatio();
    const QRect area =
        QRect(cell.topLeft() * scale, cell.size() * scale).intersected(picture.rect());
    int shown = 0;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            shown += wanted(picture.pixelColor(x, y)) ? 1 : 0;
        }
    }
    return {shown, area.width() * area.height()};
}

}  // namespace

bool ShowsFindMark(OutputField& field, qsizetype position) {
    // Most of a marked character's cell is background: more than a third of it in that colour.
    const auto [shown, all] = CellPixels(field, Picture(field), position, [](const QColor& pixel) {
        return pixel.rgb() == kMatch.rgb() || pixel.rgb() == kCurrent.rgb();
    });
    return all > 0 && shown * 3 > all;
}

int FindMarkPixels(OutputField& field) {
    const QImage picture = Picture(field);
    int marked = 0;
    for (int y = 0; y < picture.height(); ++y) {
        for (int x = 0; x < picture.width(); ++x) {
            const QRgb pixel = picture.pixelColor(x, y).rgb();
            marked += pixel == kMatch.rgb() || pixel == kCurrent.rgb() ? 1 : 0;
        }
    }
    return marked;
}

int PixelsOfCharacters(OutputField& field, qsizetype start, qsizetype end,
                       const std::function<bool(const QColor&)>& wanted) {
    const QImage picture = Picture(field);
    int shown = 0;
    for (qsizetype at = start; at < end; ++at) {
        shown += CellPixels(field, picture, at, wanted).first;
    }
    return shown;
}
