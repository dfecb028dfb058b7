#include "session/InputHistory.h"

void InputHistory::Add(const std::string& line) {
    if (!line.empty()) {
        m_lines.push_back(line);
        if (m_lines.size() > kMaxLines) {
            m_lines.pop_front();
        }
    }
    m_position = m_lines.size();
    m_draft.clear();
}

bool InputHistory::Older(const std::string& current, std::string& recalled) {
    if (m_position == 0) {
        return false;
    }
    if (m_position == m_lines.size()) {
        m_draft = current;
    }
    --m_position;
    recalled = m_lines[m_position];
    return true;
}

bool InputHistory::Newer(std::string& recalled) {
    if (m_position >= m_lines.size()) {
        return false;
    }
    ++m_position;
    recalled = m_position == m_lines.size() ? m_draft : m_lines[m_position];
    return true;
}
