// Typing at a terminal: lines are edited with the terminal's own line editing and sent on
// Enter; Ctrl-] then q quits. Ctrl-] is made a line end, so that it reaches the program at
// once; the next key is then read on its own, and anything but q goes on into the line.
#pragma once

#include <termios.h>

#include <functional>
#include <string_view>

#include "term/InputLines.h"

inline constexpr char kEscapeKey = 0x1d;  // Ctrl-]

class EscapeKeys {
public:
    // Called with true when the next key must be read on its own, false when line editing
    // resumes.
    explicit EscapeKeys(std::function<void(bool singleKey)> setSingleKey);

    // Complete lines go to `lines`. True once the user has quit.
    bool Feed(std::string_view bytes, InputLines& lines);

private:
    std::function<void(bool)> m_setSingleKey;
    bool m_escaped = false;
};

// The terminal's settings for the run; restored when this ends.
class TerminalMode {
public:
    bool Begin(int fd);
    void SingleKey(bool on);
    ~TerminalMode();

private:
    int m_fd = -1;
    termios m_saved{};
    termios m_lineMode{};
};
