/*
 * Plays the far side of a serial line on a pseudo-terminal. PlugIn opens a pair, keeps the master
 * and points the link at the device side; Unplug takes both away, and the destructor relies on it.
 * Send and Receive work on that master, so PlugIn has to come first. Receive returns what it has
 * when the limit passes, so the caller must check the size.
 */
#include "FarEnd.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>

FarEnd::FarEnd(std::string link) : m_link(std::move(link)) {}

FarEnd::~FarEnd() { Unplug(); }

bool FarEnd::PlugIn() {
    Unplug();
    int slave = -1;
    char name[256] = {};
    if (::openpty(&m_master, &slave, name, nullptr, nullptr) != 0) return false;
    // Only the port under test keeps the device side open: its close is not the far end's.
    ::close(slave);
    ::fcntl(m_master, F_SETFD, FD_CLOEXEC);
    ::unlink(m_link.c_str());
    return ::symlink(name, m_link.c_str()) == 0;
}

void FarEnd::Unplug() {
    ::unlink(m_link.c_str());
    // Closing the master hangs up the port's side.
    if (m_master >= 0) ::close(m_master);
    m_master = -1;
}

bool FarEnd::Send(const std::string& bytes) const {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t count = ::write(m_master, bytes.data() + done, bytes.size() - done);
        if (count < 0 && errno == EINTR) continue;
        if (count <= 0) return false;
        done += static_cast<std::size_t>(count);
    }
    return true;
}

std::string FarEnd::Receive(std::size_t count, std::chrono::milliseconds limit) const {
    std::string got;
    const auto until = std::chrono::steady_clock::now() + limit;
    char buffer[4096];
    while (got.size() < count) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            until - std::chrono::steady_clock::now());
        if (left.count() <= 0) break;
        pollfd fd{m_master, POLLIN, 0};
        if (::poll(&fd, 1, static_cast<int>(left.count())) <= 0) continue;
        const ssize_t read = ::read(m_master, buffer, sizeof buffer);
        if (read < 0 && errno == EINTR) continue;
        // EIO while the port's side is not open: nothing to read yet.
        if (read <= 0) {
            ::usleep(1000);
            continue;
        }
        // Can go past count: asked for 1 byte, it returns all that this read brought, up to 4096.
        got.append(buffer, static_cast<std::size_t>(read));
    }
    return got;
}
