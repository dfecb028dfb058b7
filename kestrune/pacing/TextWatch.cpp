#include "pacing/TextWatch.h"

#include <algorithm>

void TextWatch::Watch(std::string text) {
    m_text = std::move(text);
    m_tail.clear();
    m_watching = true;
}

void TextWatch::Stop() {
    m_watching = false;
    m_tail.clear();
}

bool TextWatch::Feed(std::string_view bytes) {
    if (!m_watching || bytes.empty()) return false;
    if (m_text.empty() || bytes.find(m_text) != std::string_view::npos) {
        Stop();
        return true;
    }
    // A text split between blocks starts in the tail and ends in the first bytes of this one.
    const std::size_t keep = m_text.size() - 1;
    std::string joined = m_tail;
    joined.append(bytes.substr(0, keep));
    if (joined.find(m_text) != std::string::npos) {
        Stop();
        return true;
    }
    if (bytes.size() >= keep) {
        m_tail.assign(bytes.substr(bytes.size() - keep));
    } else {
        m_tail.append(bytes);
        m_tail.erase(0, m_tail.size() - std::min(m_tail.size(), keep));
    }
    return false;
}
