// The bytes a unit sent, in arrival order, each block with the time it arrived, zero bytes
// included. The oldest can be dropped; offsets stay those of the stream since it was last
// emptied, so a row's offset does not change as older lines go. Which bytes make a line is the
// output's lines' to say (output/OutputLines).
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <utility>

class ReceivedBytes {
public:
    void Append(std::string_view bytes, std::int64_t arrivedMs);
    void Clear();

    // The bytes kept, from the oldest on.
    std::string_view Bytes() const;
    std::size_t Size() const { return m_bytes.size() - m_begin; }
    // The stream offset of the oldest byte kept.
    std::uint64_t FirstOffset() const { return m_firstOffset; }
    // When the byte at `index` (of Bytes()) arrived; -1 when nothing is kept.
    std::int64_t ArrivedAt(std::size_t index) const;

    // Drops the bytes before stream offset `offset`.
    void DropBefore(std::uint64_t offset);

private:
    std::string m_bytes;
    std::size_t m_begin = 0;  // bytes before it are dropped, not yet given back
    std::uint64_t m_firstOffset = 0;
    // Each block's stream offset with its arrival time.
    std::deque<std::pair<std::uint64_t, std::int64_t>> m_arrivals;
};
