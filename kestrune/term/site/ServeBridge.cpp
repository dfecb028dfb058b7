#include "term/site/ServeBridge.h"

#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "term/CaptureWriter.h"
#include "term/Messages.h"
#include "term/TermSession.h"

namespace {

// Passes what `from` has to `to`; false once `from` has ended or `to` cannot be written.
bool Pass(int from, int to, char* buffer, std::size_t size) {
    const ssize_t count = ::read(from, buffer, size);
    if (count < 0 && (errno == EINTR || errno == EAGAIN)) return true;
    if (count <= 0) return false;
    return WriteAll(to, std::string_view(buffer, static_cast<std::size_t>(count)));
}

}  // namespace

std::optional<int> RunServeBridge(const std::string& socketPath) {
    sockaddr_un address{};
    if (socketPath.size() >= sizeof address.sun_path) return std::nullopt;
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return std::nullopt;
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, socketPath.c_str(), socketPath.size() + 1);
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        const int failure = errno;
        ::close(fd);
        if (failure == ENOENT || failure == ECONNREFUSED || failure == ENOTDIR) return std::nullopt;
        // The service is there but not for this user: claiming its units would fail too.
        PrintMessage("serve: cannot reach the site service at " + socketPath + ": " +
                     std::strerror(failure));
        return kExitFailed;
    }
    // A service that goes is the end of the stream, never of the process.
    ::signal(SIGPIPE, SIG_IGN);
    static char buffer[64 * 1024];
    pollfd watched[2] = {{STDIN_FILENO, POLLIN, 0}, {fd, POLLIN, 0}};
    int status = kExitDone;
    for (;;) {
        if (::poll(watched, 2, -1) < 0) {
            if (errno == EINTR) continue;
            status = kExitFailed;
            break;
        }
        if (watched[1].revents != 0 && !Pass(fd, STDOUT_FILENO, buffer, sizeof buffer)) break;
        if (watched[0].revents != 0 && !Pass(STDIN_FILENO, fd, buffer, sizeof buffer)) {
            // The desktop has gone: the service sees the end of the stream, as --serve would.
            ::shutdown(fd, SHUT_WR);
            watched[0].fd = -1;
        }
    }
    ::close(fd);
    return status;
}
