// Text made of lines, as pasted or read from a command file: each CR LF, LF or lone CR ends a
// line, and a break at the very end opens no further line.
#pragma once

#include <string>
#include <string_view>
#include <vector>

bool HasLineBreak(std::string_view text);
// The lines without their breaks; an empty text is no line at all.
std::vector<std::string> SplitLines(std::string_view text);
