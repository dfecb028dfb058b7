// Messages to the user: one line on standard error, never on standard output. The lower
// layers' codes are worded for the user here.
#pragma once

#include <string>

#include "unit/OpenResult.h"

void PrintMessage(const std::string& message);
// The same after `before` (a line break that ends another's unfinished line).
void PrintMessage(const char* before, const std::string& message);

// A unit that could not be opened: `Unit "NAME" cannot be opened: insufficient resources.`
std::string UnitNotOpenedText(const std::string& name, OpenResult result);
