// Numbers on the command line of both programs: plain decimal digits and nothing else, so that
// "+3", " 3", "3 ", "-0" and "0x3" are refused like any other malformed number.
#pragma once

#include <string_view>

// True with `value` set when `text` is one or more decimal digits whose value lies in
// [low, high]; otherwise false and `value` is unchanged.
bool ReadPlainNumber(std::string_view text, long long low, long long high, long long& value);
