/*
 * Works out what a terminal of a fixed width would show after the bytes written so far. Write goes
 * through them one at a time and keeps the cursor, a pending wrap and a half-read escape sequence
 * between calls, so input may be split anywhere. Finished sequences go to Apply, Row creates rows
 * as they are needed, and Rows gives the text without trailing blanks.
 */
#include "TerminalScreen.h"

#include <algorithm>
#include <cstdlib>

std::string& TerminalScreen::Row(int index) {
    if (static_cast<int>(m_rows.size()) <= index)
        m_rows.resize(static_cast<std::size_t>(index) + 1);
    std::string& row = m_rows[static_cast<std::size_t>(index)];
    if (static_cast<int>(row.size()) < m_width) row.resize(static_cast<std::size_t>(m_width), ' ');
    return row;
}

void TerminalScreen::Write(std::string_view bytes) {
    for (const char c : bytes) {
        if (m_inEscape) {
            if (m_sequence.empty() && c != '[') {
                m_inEscape = false;
                continue;
            }
            m_sequence += c;
            // The '[' itself lies in the range of final bytes, so the size is tested first. For
            // ESC [ 1 2 C the sequence is "[12C", the digits are "12" and the cursor moves 12
            // columns; without digits the count is 1.
            if (m_sequence.size() > 1 && c >= 0x40 && c <= 0x7e) {
                m_inEscape = false;
                const std::string digits = m_sequence.substr(1, m_sequence.size() - 2);
                Apply(c, digits.empty() ? 1 : std::atoi(digits.c_str()), !digits.empty());
            }
            continue;
        }
        if (c == '\x1b') {
            m_inEscape = true;
            m_sequence.clear();
        } else if (c == '\r') {
            m_column = 0;
            m_wrapPending = false;
        } else if (c == '\n') {
            ++m_row;
            m_wrapPending = false;
        } else if (c == '\b') {
            m_column = std::max(0, m_column - 1);
            m_wrapPending = false;
        } else if (static_cast<unsigned char>(c) >= 0x20 && c != 0x7f) {
            if (m_wrapPending) {
                m_wrapPending = false;
                m_column = 0;
                ++m_row;
            }
            Row(m_row)[static_cast<std::size_t>(m_column)] = c;
            if (m_column == m_width - 1) {
                // The wrap waits for the next printable character. A full row followed by CR LF
                // therefore moves down one row, not two.
                m_wrapPending = true;
            } else {
                ++m_column;
            }
        }
    }
}

void TerminalScreen::Apply(char command, int count, bool countGiven) {
    m_wrapPending = false;
    switch (command) {
        case 'A':
            m_row = std::max(0, m_row - count);
            break;
        case 'B':
            m_row += count;
            break;
        case 'C':
            m_column = std::min(m_width - 1, m_column + count);
            break;
        case 'D':
            m_column = std::max(0, m_column - count);
            break;
        case 'J':
        case 'K': {
            if (countGiven) break;  // only "to the end" is used
            std::string& row = Row(m_row);
            std::fill(row.begin() + m_column, row.end(), ' ');
            // Clearing to the end of the screen drops the rows below the cursor; Row makes them
            // again when they are written to.
            if (command == 'J' && static_cast<int>(m_rows.size()) > m_row + 1) {
                m_rows.resize(static_cast<std::size_t>(m_row) + 1);
            }
            break;
        }
        default:
            break;
    }
}

std::vector<std::string> TerminalScreen::Rows() const {
    std::vector<std::string> rows;
    for (std::string row : m_rows) {
        // For a row of blanks the search gives npos, and npos + 1 is 0, so the whole row is
        // erased.
        row.erase(row.find_last_not_of(' ') + 1);
        rows.push_back(row);
    }
    return rows;
}

int TerminalScreen::RowsHolding(std::string_view text) const {
    const std::vector<std::string> rows = Rows();
    return static_cast<int>(std::count_if(rows.begin(), rows.end(), [text](const std::string& row) {
        return row.find(text) != std::string::npos;
    }));
}
