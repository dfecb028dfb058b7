// Cuts piped input into the lines sent to a unit: each line ends with one CR, whether it
// ended with LF or CR LF; every other byte goes unchanged.
#pragma once

#include <deque>
#include <string>
#include <string_view>
#include <vector>

class InputLines {
public:
    void Feed(std::string_view bytes);
    // Input ended: an unfinished last line becomes a line too.
    void Finish();

    bool Empty() const { return m_lines.empty(); }
    std::size_t Size() const { return m_lines.size(); }
    const std::string& Front() const { return m_lines.front(); }
    void PopFront() { m_lines.pop_front(); }
    // Lines to go before all others, in their order.
    void PushFront(const std::vector<std::string>& lines) {
        m_lines.insert(m_lines.begin(), lines.begin(), lines.end());
    }

private:
    std::deque<std::string> m_lines;
    std::string m_partial;
};
