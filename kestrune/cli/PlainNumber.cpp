/*
 * Checks that the text is digits only, converts it into a local, and sets `value` once the range
 * fits too.
 */
#include "cli/PlainNumber.h"

#include <algorithm>
#include <charconv>

bool ReadPlainNumber(std::string_view text, long long low, long long high, long long& value) {
    // from_chars alone would take a minus sign.
    const bool digitsOnly = !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
        return c >= '0' && c <= '9';
    });
    if (!digitsOnly) return false;
    long long read = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), read);
    // Digits too many for a long long end here as an error from from_chars.
    if (error != std::errc() || end != text.data() + text.size() || read < low || read > high) {
        return false;
    }
    value = read;
    return true;
}
