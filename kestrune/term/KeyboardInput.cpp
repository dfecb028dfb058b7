#include "term/KeyboardInput.h"

namespace {

constexpr char kDelete = 0x7f;
constexpr char kBackspace = 0x08;
constexpr char kEscape = 0x1b;

// UTF-8 bytes after the first of a character: "é" is 0xC3 0xA9 and counts as one column.
bool IsContinuation(char c) { return (static_cast<unsigned char>(c) & 0xc0) == 0x80; }
bool IsControl(char c) { return static_cast<unsigned char>(c) < 0x20 || c == kDelete; }

// The typed text as drawn: a tab takes one column like any other key.
std::string Drawn(std::string_view text) {
    std::string drawn(text);
    for (char& c : drawn) {
        if (c == '\t') c = ' ';
    }
    return drawn;
}

}  // namespace

KeyboardLine::KeyboardLine(EditingKeys keys, bool localEcho)
    : m_keys(keys), m_localEcho(localEcho) {}

KeyboardLine::Outcome KeyboardLine::Feed(std::string_view keys, InputLines& lines,
                                         std::string& screen) {
    for (const char c : keys) {
        if (m_escaped) {
            m_escaped = false;
            // Any other key falls through to normal handling. The flag is a member because the two
            // keys may come in separate calls.
            if (c == 'q' || c == 'Q') return Outcome::Quit;
        }
        if (c == kEscapeKey) {
            m_escaped = true;
        } else if (c == '\n' || c == '\r') {
            if (m_localEcho) {
                if (!m_shown) Show(screen);
                screen += "\r\n";
                m_column = 0;
            } else {
                Hide(screen);
            }
            lines.Feed(m_text + '\n');
            m_text.clear();
            // The new line is empty and so counts as shown; left false after Hide, the next keys
            // would not be drawn.
            m_shown = true;
        } else if (c == m_keys.erase || c == kDelete || c == kBackspace) {
            Erase(screen, false);
        } else if (c == m_keys.wordErase) {
            Erase(screen, true);
        } else if (c == m_keys.kill) {
            Hide(screen);
            m_text.clear();
            Show(screen);
        } else if (c == m_keys.endOfInput) {
            if (m_text.empty()) return Outcome::EndOfInput;
        } else if (c == '\t' || !IsControl(c)) {
            m_text += c;
            if (m_shown) screen += Drawn(std::string_view(&c, 1));
        }
    }
    return Outcome::Typing;
}

void KeyboardLine::Erase(std::string& screen, bool wholeWord) {
    if (m_text.empty()) return;
    // Must come before the text changes, as Hide measures m_text to find how many rows it covers.
    Hide(screen);
    if (wholeWord) {
        // Spaces after the word go first, then the word: "dial 200 " becomes "dial ".
        while (!m_text.empty() && (m_text.back() == ' ' || m_text.back() == '\t')) {
            m_text.pop_back();
        }
        while (!m_text.empty() && m_text.back() != ' ' && m_text.back() != '\t') {
            m_text.pop_back();
        }
    } else {
        while (!m_text.empty() && IsContinuation(m_text.back())) m_text.pop_back();
        if (!m_text.empty()) m_text.pop_back();
    }
    Show(screen);
}

int KeyboardLine::TextColumns() const {
    int columns = 0;
    for (const char c : m_text) {
        if (!IsContinuation(c)) ++columns;
    }
    return columns;
}

void KeyboardLine::Hide(std::string& screen) {
    if (!m_shown) return;
    m_shown = false;
    const int columns = TextColumns();
    if (columns == 0) return;
    // The cursor stays on the last column of a full row until the next key: hence end - 1.
    const int end = m_column + columns;
    // With width 80, start column 10 and 100 typed columns, end is 110 and the cursor goes up 109
    // / 80 = 1 row, then right 10, and clears from there. With 70 columns, end is 80 and it stays
    // on its row.
    const int rowsUp = m_width > 0 ? (end - 1) / m_width : 0;
    screen += '\r';
    if (rowsUp > 0) screen += "\x1b[" + std::to_string(rowsUp) + 'A';
    if (m_column > 0) screen += "\x1b[" + std::to_string(m_column) + 'C';
    screen += "\x1b[J";
}

void KeyboardLine::Show(std::string& screen) {
    if (m_shown) return;
    m_shown = true;
    screen += Drawn(m_text);
}

void KeyboardLine::Track(std::string_view output) {
    for (const char c : output) {
        if (m_escape == Escape::Started) {
            m_escape = c == '[' ? Escape::Sequence : Escape::None;
            continue;
        }
        if (m_escape == Escape::Sequence) {
            // A byte in this range ends the sequence. Its effect on the cursor is not followed,
            // and the state lasts across calls, since output may be cut inside a sequence.
            if (c >= 0x40 && c <= 0x7e) m_escape = Escape::None;
            continue;
        }
        if (c == '\r' || c == '\n') {
            m_column = 0;
        } else if (c == kBackspace) {
            if (m_column > 0) --m_column;
        } else if (c == '\t') {
            // Next multiple of 8: column 10 goes to 16. At width 80, column 75 would reach 80 and
            // is held at 79.
            m_column = (m_column / 8 + 1) * 8;
            if (m_width > 0 && m_column >= m_width) m_column = m_width - 1;
        } else if (c == kEscape) {
            m_escape = Escape::Started;
        } else if (!IsControl(c) && !IsContinuation(c)) {
            // A full row leaves m_column equal to the width; the wrap counts only when another
            // character comes, which then ends at column 1.
            if (m_width > 0 && m_column >= m_width) m_column = 0;
            ++m_column;
        }
    }
}
