// Typing at a terminal. The terminal's own echo is off and the line being typed is drawn here,
// then taken off the screen when it is sent, so that each line shows once: as the unit echoes
// it. With local echo (units that do not echo) the sent line stays on the screen instead.
// The terminal's own erase, kill and word-erase keys edit the line; its end-of-file key on an
// empty line ends the input; Ctrl-] then q quits, and any other key after Ctrl-] goes on
// into the line.
#pragma once

#include <string>
#include <string_view>

#include "platform/ConsoleMode.h"
#include "term/InputLines.h"

inline constexpr char kEscapeKey = 0x1d;  // Ctrl-]

using EditingKeys = Platform::EditingKeys;

class KeyboardLine {
public:
    enum class Outcome { Typing, EndOfInput, Quit };

    KeyboardLine(EditingKeys keys, bool localEcho);

    // Complete lines go to `lines`; what the screen must show is appended to `screen`.
    Outcome Feed(std::string_view keys, InputLines& lines, std::string& screen);

    // Around anything else written to the screen: the typed text is taken off, then drawn
    // again after it.
    void Hide(std::string& screen);
    void Show(std::string& screen);
    // Everything else written to the screen, for the column the typed text starts at.
    void Track(std::string_view output);
    // The screen's width in columns; 0 when not known.
    void SetWidth(int columns) { m_width = columns; }

    bool AtLineStart() const { return m_column == 0 && (!m_shown || m_text.empty()); }

private:
    void Erase(std::string& screen, bool wholeWord);
    int TextColumns() const;

    EditingKeys m_keys;
    bool m_localEcho;
    std::string m_text;
    bool m_shown = true;
    bool m_escaped = false;
    int m_width = 0;
    int m_column = 0;  // where the cursor is after the screen's other output
    enum class Escape { None, Started, Sequence } m_escape = Escape::None;
};

// The terminal's settings for the run: no echo, keys read one by one, Ctrl-C still a signal;
// the saved settings are restored when this ends.
using TerminalMode = Platform::ConsoleMode;
