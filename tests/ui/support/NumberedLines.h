// Lines "<word> <i>" with CR LF from `from` to `to` (exclusive), as a unit might stream them.
#pragma once

#include <string>
#include <string_view>

inline std::string NumberedLines(std::string_view word, int from, int to) {
    std::string lines;
    for (int i = from; i < to; ++i) {
        lines.append(word).append(" ").append(std::to_string(i)).append("\r\n");
    }
    return lines;
}
