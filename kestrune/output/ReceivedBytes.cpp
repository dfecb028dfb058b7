#include "output/ReceivedBytes.h"

#include <algorithm>
#include <cstring>

void ReceivedBytes::Append(std::string_view bytes, std::int64_t arrivedMs,
                           std::vector<std::size_t>* lineStarts) {
    if (bytes.empty()) {
        return;
    }
    const std::uint64_t start = m_firstOffset + Size();
    // Blocks of the same millisecond share one entry: a fast unit sends dozens.
    if (m_arrivals.empty() || m_arrivals.back().second != arrivedMs) {
        m_arrivals.emplace_back(start, arrivedMs);
    }
    if (!m_countsLines) {
        m_bytes.append(bytes);
        return;
    }
    // From line end to line end with memchr, not byte by byte: this runs for every byte a unit
    // sends. Inside a line only a CR or LF matters; after one, the next byte that is not fill.
    const char* data = bytes.data();
    const std::size_t size = bytes.size();
    const auto next = [&](std::size_t from, char wanted) {
        const void* found = std::memchr(data + from, wanted, size - from);
        return found == nullptr ? size
                                : static_cast<std::size_t>(static_cast<const char*>(found) - data);
    };
    std::size_t nextCr = 0;
    std::size_t nextLf = 0;
    bool scanned = false;
    std::size_t i = 0;
    while (i < size) {
        if (m_lastNonZero == '\n' || m_lastNonZero == '\r') {
            while (i < size && data[i] == '\0') {
                ++i;
            }
            if (i == size) {
                break;
            }
            if (m_lastNonZero == '\r' && data[i] == '\n') {
                m_lastNonZero = '\n';  // a CR's LF: one line end
                ++i;
                continue;
            }
            // A line begins with a byte after LF, or after CR unless the byte is its LF.
            m_lineStarts.push_back(start + i);
            if (lineStarts != nullptr) {
                lineStarts->push_back(i);
            }
            m_lastNonZero = ' ';  // inside a line; the byte itself may end it
        }
        if (!scanned || nextCr < i) {
            nextCr = next(i, '\r');
        }
        if (!scanned || nextLf < i) {
            nextLf = next(i, '\n');
        }
        scanned = true;
        const std::size_t end = std::min(nextCr, nextLf);
        if (end == size) {
            break;
        }
        m_lastNonZero = data[end];
        i = end + 1;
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
    const std::uint64_t newFirst =
        dropLines == m_lineStarts.size() ? m_firstOffset + Size() : m_lineStarts[dropLines];
    const auto dropped = static_cast<std::size_t>(newFirst - m_firstOffset);
    DropBefore(newFirst);
    return dropped;
}

void ReceivedBytes::DropBefore(std::uint64_t offset) {
    const std::uint64_t newFirst = std::min(offset, m_firstOffset + Size());
    if (newFirst <= m_firstOffset) {
        return;
    }
    while (!m_lineStarts.empty() && m_lineStarts.front() < newFirst) {
        m_lineStarts.pop_front();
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
