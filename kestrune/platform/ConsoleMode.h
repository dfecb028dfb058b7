// The console for typing at: raw keys with no echo and Ctrl+C still an end request (termios on
// POSIX systems; SetConsoleMode with virtual-terminal input and output on Windows), restored
// when this ends; and what the terminal programs ask of their standard streams.
#pragma once

namespace Platform {

struct EditingKeys {
    char erase = 0x7f;       // Backspace
    char kill = 0x15;        // Ctrl-U
    char wordErase = 0x17;   // Ctrl-W
    char endOfInput = 0x04;  // Ctrl-D
};

class ConsoleMode {
public:
    ConsoleMode() = default;
    ConsoleMode(const ConsoleMode&) = delete;
    ConsoleMode& operator=(const ConsoleMode&) = delete;
    // `fd` is standard input's descriptor. False when it is no console or cannot be set.
    bool Begin(int fd);
    // The editing keys of the settings found at Begin.
    EditingKeys Keys() const;
    ~ConsoleMode();

private:
    struct Saved;
    Saved* m_saved = nullptr;
};

// True when `fd` (0, 1 or 2) is a console or terminal (on Windows the NUL device is none).
bool IsTerminal(int fd);
// The width of the console that `fd` writes to, in columns; 0 when not known.
int ScreenColumns(int fd);
// Standard input and output carry bytes unchanged (Windows would turn LF into CR LF).
void UseBinaryStandardStreams();

}  // namespace Platform
