// kestrune-term typed at: the program on a pseudo-terminal of kColumns columns, read as a user
// would see it.
#pragma once

#include <sys/types.h>
#include <termios.h>

#include <optional>
#include <string>
#include <vector>

// A fresh pseudo-terminal's settings, as a shell would leave them.
termios FreshSettings();
bool SameSettings(const termios& a, const termios& b);

class TypedRun {
public:
    static constexpr int kColumns = 40;

    // Starts the program (KESTRUNE_TERM_UNDER_TEST, else the build's) on a terminal with
    // `settings`.
    TypedRun(const std::vector<std::string>& arguments, const termios& settings);
    ~TypedRun();  // kills the program if it still runs
    TypedRun(const TypedRun&) = delete;
    TypedRun& operator=(const TypedRun&) = delete;

    bool Started() const { return m_child > 0; }
    int Terminal() const { return m_terminal; }
    const std::string& Seen() const { return m_seen; }

    bool Signal(int number) const;
    bool Type(const std::string& keys) const;
    // Reads the terminal until `text` has appeared (generous limit); false if it does not.
    bool ReadUntil(const std::string& text);
    // The raw wait status once the program has ended; nullopt if it does not end.
    std::optional<int> Wait();
    // What the terminal shows for everything read so far, row by row.
    std::vector<std::string> Screen() const;

private:
    pid_t m_child = -1;
    int m_terminal = -1;
    std::string m_seen;
    std::optional<int> m_status;
};
