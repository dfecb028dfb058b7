// What the output field paints, read back from its picture as a user sees it: the find marks,
// and the pixels of a character's cell.
#pragma once

#include <QColor>
#include <QtGlobal>
#include <functional>
#include <utility>

class OutputField;

// True when the character at `position` is in sight and painted on a find mark's background
// (the current match's or another's).
bool ShowsFindMark(OutputField& field, qsizetype position);
// How many pixels of the view show a find mark's background.
int FindMarkPixels(OutputField& field);
// How many pixels of the cells of the characters from `start` to `end` are as `wanted` says;
// 0 when they are out of sight.
int PixelsOfCharacters(OutputField& field, qsizetype start, qsizetype end,
                       const std::function<bool(const QColor&)>& wanted);
