#include "term/site/ReplayRing.h"

#include <algorithm>

void ReplayRing::Append(std::string_view bytes) {
    if (m_capacity == 0 || bytes.empty()) return;
    if (m_ring.empty()) m_ring.assign(m_capacity, '\0');
    if (bytes.size() >= m_capacity) bytes = bytes.substr(bytes.size() - m_capacity);
    const std::size_t first = std::min(bytes.size(), m_capacity - m_end);
    std::copy_n(bytes.data(), first, m_ring.data() + m_end);
    std::copy_n(bytes.data() + first, bytes.size() - first, m_ring.data());
    m_end = (m_end + bytes.size()) % m_capacity;
    m_size = std::min(m_capacity, m_size + bytes.size());
}

std::string ReplayRing::Tail(std::size_t count) const {
    count = std::min(count, m_size);
    std::string out;
    out.reserve(count);
    const std::size_t start = (m_end + m_capacity - count) % (m_capacity == 0 ? 1 : m_capacity);
    const std::size_t first = std::min(count, m_capacity - start);
    out.append(m_ring, start, first);
    out.append(m_ring, 0, count - first);
    return out;
}

std::string ReplayRing::Contents() const { return Tail(m_size); }
