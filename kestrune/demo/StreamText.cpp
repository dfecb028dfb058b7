/*
 * Makes numbered lines on demand and copies them out, with m_line and m_offset carrying an
 * unfinished line from one Fill to the next.
 */
#include "demo/StreamText.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

void StreamText::Fill(char* buffer, std::uint32_t count) {
    while (count > 0) {
        if (m_offset == m_line.size()) {
            char line[96];
            std::snprintf(
                line, sizeof line,
                "STREAM %08llu ABCDEFGHIJKLMNOPQRSTUVWXYZ 0123456789 abcdefghijklmnop\r\n",
                static_cast<unsigned long long>(++m_lineNumber));
            m_line = line;
            m_offset = 0;
        }
        const std::size_t piece = std::min<std::size_t>(count, m_line.size() - m_offset);
        std::memcpy(buffer, m_line.data() + m_offset, piece);
        buffer += piece;
        count -= static_cast<std::uint32_t>(piece);
        m_offset += piece;
    }
}

std::uint32_t StreamText::RestOfLine() const {
    return static_cast<std::uint32_t>(m_line.size() - m_offset);
}
