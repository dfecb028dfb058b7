/*
 * Grabs the output field's viewport as an image and compares its pixels with the two find mark
 * colours. ShowsFindMark looks at one character's cell, while FindMarkPixels counts over the whole
 * view. Both match colours exactly, so blended pixels at glyph edges do not count.
 */
#include "support/PaintedMarks.h"

#include <QColor>
#include <QImage>
#include <QPixmap>
#include <QRect>

#include "ui/OutputField.h"

namespace {

// The find bar's colours: a match on yellow, the current one on orange.
const QColor kMatch(0xff, 0xec, 0x7a);
// Must equal the colour the field paints with, as must kMatch; a slightly different shade would
// count as no mark.
const QColor kCurrent(0xff, 0x96, 0x32);

QImage Picture(OutputField& field) {
    return field.viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
}

// Most of a marked character's cell is background: more than a third of it in that colour.
bool CellShows(OutputField& field, qsizetype position, const QColor& colour) {
    const QRect cell = field.CharacterRect(position);
    if (cell.isEmpty()) {
        return false;
    }
    const QImage picture = Picture(field);
    const qreal scale = picture.devicePixelRatio();
    // CharacterRect is in logical units but the picture is in device pixels: at a ratio of 2, an 8
    // by 16 cell covers 16 by 32 pixels.
    const QRect inPicture(cell.topLeft() * scale, cell.size() * scale);
    const QRect area = inPicture.intersected(picture.rect());
    int shown = 0;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            shown += picture.pixelColor(x, y).rgb() == colour.rgb() ? 1 : 0;
        }
    }
    // The comparison is strict: a cell of 200 pixels needs 67 in the colour, since 66 * 3 is only
    // 198.
    return !area.isEmpty() && shown * 3 > area.width() * area.height();
}

}  // namespace

bool ShowsFindMark(OutputField& field, qsizetype position) {
    return CellShows(field, position, kMatch) || CellShows(field, position, kCurrent);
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
