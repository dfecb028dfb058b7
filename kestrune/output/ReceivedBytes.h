// The bytes a unit sent, in arrival order, each block with the time it arrived, zero bytes
// included. Lines are counted as the output shows them: a line ends at LF, CR LF or a lone CR
// (zero bytes between a CR and its LF do not part them). It can keep a number of lines,
// dropping the oldest whole lines; offsets stay those of the stream since it was last emptied,
// so a row's offset does not change as older lines go.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

class ReceivedBytes {
public:
    // Without `countsLines` the lines are somebody else's to count (LineCount() stays 0, and
    // only DropBefore drops): a scan for line ends less for every byte.
    explicit ReceivedBytes(bool countsLines = true) : m_countsLines(countsLines) {}

    // `lineStarts`, when given, gets where in `bytes` each line it begins begins.
    void Append(std::string_view bytes, std::int64_t arrivedMs,
                std::vector<std::size_t>* lineStarts = nullptr);
    void Clear();

    // The bytes kept, from the oldest on.
    std::string_view Bytes() const;
    std::size_t Size() const { return m_bytes.size() - m_begin; }
    // The stream offset of the oldest byte kept.
    std::uint64_t FirstOffset() const { return m_firstOffset; }
    // When the byte at `index` (of Bytes()) arrived; -1 when nothing is kept.
    std::int64_t ArrivedAt(std::size_t index) const;

    // Lines begun, the last one unfinished or not.
    std::size_t LineCount() const { return m_lineStarts.size(); }
    // The bytes KeepLines(lines) would drop.
    std::size_t DroppedToKeep(std::size_t lines) const;
    // Drops the oldest whole lines until at most `lines` are left; the bytes dropped.
    std::size_t KeepLines(std::size_t lines);
    // Drops the bytes before stream offset `offset`, and the lines that begin there.
    void DropBefore(std::uint64_t offset);

private:
    std::string m_bytes;
    std::size_t m_begin = 0;  // bytes before it are dropped, not yet given back
    std::uint64_t m_firstOffset = 0;
    // Stream offsets: where each kept line begins, and each block with its arrival time.
    std::deque<std::uint64_t> m_lineStarts;
    std::deque<std::pair<std::uint64_t, std::int64_t>> m_arrivals;
    char m_lastNonZero = '\n';  // as if a line had just ended
    bool m_countsLines = true;
};
