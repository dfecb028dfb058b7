/*
 * Cuts text into lines in one forward pass, keeping a blank line between two breaks as an empty
 * string.
 */
#include "pacing/SplitLines.h"

bool HasLineBreak(std::string_view text) { return text.find_first_of("\r\n") != text.npos; }

std::vector<std::string> SplitLines(std::string_view text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = text.find_first_of("\r\n", start);
        if (end == text.npos) {
            lines.emplace_back(text.substr(start));
            break;
        }
        lines.emplace_back(text.substr(start, end - start));
        start = end + 1;
        // Takes CR LF as one break: "a\r\n\nb" gives "a", an empty line and "b".
        if (text[end] == '\r' && start < text.size() && text[start] == '\n') ++start;
    }
    return lines;
}
