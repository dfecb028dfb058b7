// Messages to the user: one line on standard error, never on standard output.
#pragma once

#include <string>

void PrintMessage(const std::string& message);
// The same after `before` (a line break that ends another's unfinished line).
void PrintMessage(const char* before, const std::string& message);
