// What the output field paints, read back from its picture as a user sees it: whether a
// character shows a find mark, and whether any mark is shown at all.
#pragma once

#include <QtGlobal>

class OutputField;

// True when the character at `position` is in sight and painted on a find mark's background
// (the current match's or another's).
bool ShowsFindMark(OutputField& field, qsizetype position);
// How many pixels of the view show a find mark's background.
int FindMarkPixels(OutputField& field);
