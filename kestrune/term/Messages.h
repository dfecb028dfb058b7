// Messages to the user: one line on standard error, never on standard output.
#pragma once

#include <string>

#include "unit/SendFailureObserver.h"

void PrintMessage(const std::string& message);
// Why a line was not written, as the desktop terminal says it.
std::string SendFailureText(SendFailure reason);
