// Writes bytes the way a text-mode file stores them on the platform the capture format comes
// from: every line feed as carriage return and line feed, every other byte (zero bytes and
// carriage returns included) as it is.
#pragma once

#include <ostream>
#include <string_view>

void WriteTextMode(std::ostream& stream, std::string_view bytes);
