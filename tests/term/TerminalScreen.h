// What a terminal of a given width shows for the bytes written to it: as much of a VT100 as
// kestrune-term and the demo units use (CR, LF, BS, cursor up, down, forward and back, erase to
// the end of the screen and of the row, the wrap at the right edge).
#pragma once

#include <string>
#include <string_view>
#include <vector>

class TerminalScreen {
public:
    explicit TerminalScreen(int width) : m_width(width) {}

    void Write(std::string_view bytes);
    // Every row from the top, without trailing spaces.
    std::vector<std::string> Rows() const;
    // How many rows hold `text`.
    int RowsHolding(std::string_view text) const;

private:
    void Apply(char command, int count, bool countGiven);
    std::string& Row(int index);

    int m_width;
    std::vector<std::string> m_rows;
    int m_row = 0;
    int m_column = 0;
    bool m_wrapPending = false;
    bool m_inEscape = false;
    std::string m_sequence;
};
