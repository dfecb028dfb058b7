// The latest bytes of a unit's output, kept for a client that opens the unit later: at most
// `capacity` bytes, the oldest going first. One allocation, made on the first byte.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

class ReplayRing {
public:
    explicit ReplayRing(std::size_t capacity) : m_capacity(capacity) {}

    void Append(std::string_view bytes);
    // What is kept, oldest first.
    std::string Contents() const;
    // The last `count` bytes (fewer when fewer are kept), oldest first.
    std::string Tail(std::size_t count) const;
    std::size_t Size() const { return m_size; }

private:
    const std::size_t m_capacity;
    std::string m_ring;
    std::size_t m_end = 0;  // where the next byte goes
    std::size_t m_size = 0;
};
