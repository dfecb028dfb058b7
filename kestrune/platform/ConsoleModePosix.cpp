/*
 * Switches a terminal to byte-at-a-time input through termios. Begin keeps the settings it found
 * in m_saved; Keys reads the editing characters from that copy and the destructor writes it back,
 * so without a successful Begin one gives defaults and the other does nothing.
 */
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include "platform/ConsoleMode.h"

namespace Platform {

struct ConsoleMode::Saved {
    int fd = -1;
    termios mode{};
};

bool ConsoleMode::Begin(int fd) {
    termios saved{};
    if (::tcgetattr(fd, &saved) != 0) return false;
    termios mode = saved;
    mode.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ECHONL | IEXTEN);
    mode.c_lflag |= ISIG;
    // With VMIN 1 and VTIME 0 a read waits, without time limit, for at least one byte.
    mode.c_cc[VMIN] = 1;
    mode.c_cc[VTIME] = 0;
    // Ctrl-\ and Ctrl-Z would end or stop the program without restoring these settings.
    mode.c_cc[VQUIT] = _POSIX_VDISABLE;
    mode.c_cc[VSUSP] = _POSIX_VDISABLE;
    if (::tcsetattr(fd, TCSANOW, &mode) != 0) return false;
    delete m_saved;
    m_saved = new Saved{fd, saved};
    return true;
}

EditingKeys ConsoleMode::Keys() const {
    EditingKeys keys;
    if (m_saved == nullptr) return keys;
    const auto take = [this](int index, char& key) {
        // A character disabled in the terminal leaves the default from EditingKeys standing.
        if (m_saved->mode.c_cc[index] != _POSIX_VDISABLE) {
            key = static_cast<char>(m_saved->mode.c_cc[index]);
        }
    };
    take(VERASE, keys.erase);
    take(VKILL, keys.kill);
    take(VWERASE, keys.wordErase);
    take(VEOF, keys.endOfInput);
    return keys;
}

ConsoleMode::~ConsoleMode() {
    if (m_saved == nullptr) return;
    ::tcsetattr(m_saved->fd, TCSANOW, &m_saved->mode);
    delete m_saved;
}

bool IsTerminal(int fd) { return ::isatty(fd) == 1; }

int ScreenColumns(int fd) {
    winsize size{};
    if (fd < 0 || ::ioctl(fd, TIOCGWINSZ, &size) != 0) return 0;
    return size.ws_col;
}

void UseBinaryStandardStreams() {}

}  // namespace Platform
