// One highlight rule of a terminal's output: text the pattern matches shows in the colour.
#pragma once

#include <QColor>
#include <QRegularExpression>

struct OutputHighlight {
    QRegularExpression pattern;
    QColor colour;
};
