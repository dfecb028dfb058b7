#include "output/ReceivedBytes.h"

#include <algorithm>

void ReceivedBytes::Append(std::string_view bytes, std::int64_t arrivedMs) {
    if (bytes.empty()) {
        return;
    }
    const std::uint64_t start = m_firstOffset + Size();
    m_arrivals.emplace_back(start, arrivedMs);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const char byte = bytes[i];
        if (byte == '\0') {
            continue;
        }
        // A line begins with a byte after LF, or after CR unless the byte is its LF.
        const bool ended = m_lastNonZero == '\n' || (m_lastNonZero == '\r' && byte != '\n');
        if (ended) {
            m_lineStarts.push_back(start + i);
        }
        m_lastNonZero = byte;
    }
    m_bytes.append(bytes);
}

void ReceivedBytes::Clear() {
    m_bytes.clear();
    m_begin = 0;
    m_firstOffset = 0;
    m_lineStarts.clear();
    m_arrivals.clear();
    m_lastNonZero = '\n';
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

std::size_t ReceivedBytes::DroppedToKeep(std::size_t lines) const {
    if (m_lineStarts.size() <= lines) {
        return 0;
    }
    const std::size_t dropLines = m_lineStarts.size() - lines;
    const std::uint64_t newFirst =
        dropLines == m_lineStarts.size() ? m_firstOffset + Size() : m_lineStarts[dropLines];
    return static_cast<std::size_t>(newFirst - m_firstOffset);
}

std::size_t ReceivedBytes::KeepLines(std::size_t lines) {
    if (m_lineStarts.size() <= lines) {
        return 0;
    }
    const std::size_t dropLines = m_lineStarts.size() - lines;
    m_lineStarts.erase(m_lineStarts.begin(),
                       m_lineStarts.begin() + static_cast<std::ptrdiff_t>(dropLines));
    const std::uint64_t newFirst =
        m_lineStarts.empty() ? m_firstOffset + Size() : m_lineStarts.front();
    const auto dropped = static_cast<std::size_t>(newFirst - m_firstOffset);
    m_begin += dropped;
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
    return dropped;
}
