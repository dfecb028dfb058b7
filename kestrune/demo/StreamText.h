// An endless run of numbered text lines, handed out in pieces of any size.
#pragma once

#include <cstdint>
#include <string>

class StreamText {
public:
    // Fills `buffer` with the next `count` bytes of the run.
    void Fill(char* buffer, std::uint32_t count);
    // Bytes left of the line handed out in part; 0 between lines.
    std::uint32_t RestOfLine() const;

private:
    std::string m_line;
    std::size_t m_offset = 0;
    std::uint64_t m_lineNumber = 0;
};
