// Bytes the way a text-mode file stores them on the platform the capture format comes from:
// every line feed as carriage return and line feed, every other byte (zero bytes and carriage
// returns included) as it is.
#pragma once

#include <string>
#include <string_view>

void AppendTextMode(std::string& out, std::string_view bytes);
