// Dialog units: layout measures that scale with the dialog's font. One horizontal unit is a
// quarter of the font's average character width, one vertical unit an eighth of its height.
#pragma once

#include <QRect>
#include <QSize>

class QFont;

struct DialogRect {
    int x;
    int y;
    int width;
    int height;
};

struct DialogBaseUnits {
    int x;  // average character width, pixels
    int y;  // character height, pixels
};

DialogBaseUnits BaseUnitsOf(const QFont& font);
QRect MapDialogRect(const DialogRect& rect, DialogBaseUnits units);
QSize MapDialogSize(int width, int height, DialogBaseUnits units);
