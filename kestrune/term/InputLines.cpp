/*
 * Collects bytes in m_partial until a line feed completes the line, so blocks may be cut anywhere,
 * even between CR and LF.
 */
#include "term/InputLines.h"

void InputLines::Feed(std::string_view bytes) {
    while (!bytes.empty()) {
        const std::size_t lineFeed = bytes.find('\n');
        if (lineFeed == std::string_view::npos) {
            m_partial.append(bytes);
            return;
        }
        m_partial.append(bytes.substr(0, lineFeed));
        if (!m_partial.empty() && m_partial.back() == '\r') m_partial.pop_back();
        m_partial.push_back('\r');
        m_lines.push_back(std::move(m_partial));
        m_partial.clear();
        bytes.remove_prefix(lineFeed + 1);
    }
}

void InputLines::Finish() {
    if (m_partial.empty()) return;
    // A last line that ended in a bare CR already has its ending.
    if (m_partial.back() != '\r') m_partial.push_back('\r');
    m_lines.push_back(std::move(m_partial));
    m_partial.clear();
}
