#include "output/ReceivedBytes.h"

#include <algorithm>

void ReceivedBytes::Append(std::string_view bytes, std::int64_t arrivedMs) {
    if (bytes.empty()) {
        return;
    }
    // Blocks of the same millisecond share one entry: a fast unit sends dozens.
    if (m_arrivals.empty() || m_arrivals.back().second != arrivedMs) {
        m_arrivals.emplace_back(m_firstOffset + Size(), arrivedMs);
    }
    m_bytes.append(bytes);
}

void ReceivedBytes::Clear() {
    m_bytes.clear();
    m_begin = 0;
    m_firstOffset = 0;
    m_arrivals.clear();
}

std::string_view ReceivedBytes::Bytes() const { return std::string_view(m_bytes).substr(m_begin); }

std::int64_t ReceivedBytes::ArrivedAt(std::size_t index) const {
    if (m_arrivals.empty()) {
        return -1;
    }
    const std::uint64_t offset = m_firstOffset + index;
    auto after = std::upper_bound(
        m_arrivals.begin(), m_arrivals.end(), offset,
        [](std::uint64_t value, const auto& arrival) { return value < arrival.first; });
    if (after == m_arrivals.begin()) {
        return m_arrivals.front().second;
    }
    return std::prev(after)->second;
}

void ReceivedBytes::DropBefore(std::uint64_t offset) {
    const std::uint64_t newFirst = std::min(offset, m_firstOffset + Size());
    if (newFirst <= m_firstOffset) {
        return;
    }
    m_begin += static_cast<std::size_t>(newFirst - m_firstOffset);
    m_firstOffset = newFirst;
    // The block the oldest kept byte belongs to keeps its time.
    while (m_arrivals.size() > 1 && m_arrivals[1].first <= newFirst) {
        m_arrivals.pop_front();
    }
    if (!m_arrivals.empty() && m_arrivals.front().first < newFirst) {
        m_arrivals.front().first = newFirst;
    }
    // Giving the room back costs a copy of what is kept: only once it is the larger part.
    if (m_begin > m_bytes.size() / 2) {
        m_bytes.erase(0, m_begin);
        m_begin = 0;
    }
}
