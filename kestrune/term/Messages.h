// Messages to the user: one line on standard error, never on standard output.
#pragma once

#include <string>

void PrintMessage(const std::string& message);
