#include "term/KeyboardInput.h"

#include <unistd.h>

EscapeKeys::EscapeKeys(std::function<void(bool)> setSingleKey)
    : m_setSingleKey(std::move(setSingleKey)) {}

bool EscapeKeys::Feed(std::string_view bytes, InputLines& lines) {
    while (!bytes.empty()) {
        if (m_escaped) {
            m_escaped = false;
            m_setSingleKey(false);
            if (bytes.front() == 'q' || bytes.front() == 'Q') return true;
        }
        const std::size_t escape = bytes.find(kEscapeKey);
        lines.Feed(bytes.substr(0, escape));
        if (escape == std::string_view::npos) return false;
        m_escaped = true;
        m_setSingleKey(true);
        bytes.remove_prefix(escape + 1);
    }
    return false;
}

bool TerminalMode::Begin(int fd) {
    if (::tcgetattr(fd, &m_saved) != 0) return false;
    m_lineMode = m_saved;
    m_lineMode.c_lflag |= ICANON | ECHO;
    m_lineMode.c_cc[VEOL] = kEscapeKey;
    if (::tcsetattr(fd, TCSANOW, &m_lineMode) != 0) return false;
    m_fd = fd;
    return true;
}

void TerminalMode::SingleKey(bool on) {
    if (m_fd < 0) return;
    termios mode = m_lineMode;
    if (on) {
        mode.c_lflag &= ~static_cast<tcflag_t>(ICANON);
        mode.c_cc[VMIN] = 1;
        mode.c_cc[VTIME] = 0;
    }
    ::tcsetattr(m_fd, TCSANOW, &mode);
}

TerminalMode::~TerminalMode() {
    if (m_fd >= 0) ::tcsetattr(m_fd, TCSANOW, &m_saved);
}
