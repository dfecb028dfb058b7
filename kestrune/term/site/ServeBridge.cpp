#include "term/site/ServeBridge.h"

#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "term/Messages.h"
#include "term/TermSession.h"
#include "term/WriteAll.h"

namespace {

// Passes what `from` has to `to`; false once `from` has ended or `to` cannot be written.
bool Pass(int from, int to, char* buffer, std::size_t size) {
    const ssize_t count = ::read(from, buffer, size);
    if (count < 0 && (errno == EINTR || errno == EAGAIN)) return true;
    if (count <= 0) return false;
    return WriteAll(to, std::string_view(buffer, static_cast<std::size_t>(count)));
}

}  // namespace

namespace {

// How long a client waits for a service that is restarting.
constexpr int kRestartWaitTenths = 200;

int Connect(const std::string& socketPath, int& failure) {
    sockaddr_un address{};
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        failure = errno;
        return -1;
    }
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, socketPath.c_str(), socketPath.size() + 1);
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        failure = errno;
        ::close(fd);
        return -1;
    }
    return fd;
}

bool IsFolder(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

}  // namespace

std::optional<int> RunServeBridge(const std::string& socketPath) {
    if (socketPath.size() >= sizeof(sockaddr_un{}.sun_path)) return std::nullopt;
    int failure = 0;
    int fd = Connect(socketPath, failure);
    const bool absent = failure == ENOENT || failure == ECONNREFUSED;
    if (fd < 0 && absent) {
        // The socket's folder outlives a restart of the service (systemd keeps it): a client
        // then waits for the service instead of taking the units while it is away.
        const std::size_t slash = socketPath.rfind('/');
        const std::string folder = slash == std::string::npos ? "." : socketPath.substr(0, slash);
        if (slash == 0 || !IsFolder(folder)) return std::nullopt;
        for (int tenth = 0; fd < 0 && tenth < kRestartWaitTenths; ++tenth) {
            ::usleep(100 * 1000);
            fd = Connect(socketPath, failure);
            if (fd < 0 && failure != ENOENT && failure != ECONNREFUSED) break;
        }
    }
    if (fd < 0) {
        if (failure == ENOTDIR) return std::nullopt;
        // The service is there but not for this user, or does not come back: claiming its
        // units would fail too.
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
