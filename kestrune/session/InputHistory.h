// The lines sent from one terminal, newest last, for recall with Up and Down as in a shell.
#pragma once

#include <cstddef>
#include <deque>
#include <string>

class InputHistory {
public:
    static constexpr std::size_t kMaxLines = 100;

    // Remembers a sent line (empty lines are not kept) and ends any recall in progress.
    void Add(const std::string& line);
    // One line further back; `current` is what the field holds, kept as the draft when the
    // recall begins. False when there is nothing older.
    bool Older(const std::string& current, std::string& recalled);
    // One line forward; past the newest line, the draft comes back. False when not recalling.
    bool Newer(std::string& recalled);

private:
    std::deque<std::string> m_lines;
    std::size_t m_position = 0;  // index into m_lines; m_lines.size() when not recalling
    std::string m_draft;
};
