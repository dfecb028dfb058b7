#include "term/site/SiteRun.h"

#include <fcntl.h>
#include <grp.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "term/Messages.h"
#include "term/ServeEvents.h"
#include "term/SignalGate.h"
#include "term/SiteLog.h"
#include "term/TermSession.h"
#include "term/UsbUnits.h"
#include "term/site/AuditLog.h"
#include "term/site/SiteService.h"
#include "term/site/SiteSettings.h"

namespace {

// A listening socket at `path`, for the group `group` only; -1 with `error`.
int Listen(const std::string& path, const std::string& group, std::string& error) {
    sockaddr_un address{};
    if (path.size() >= sizeof address.sun_path) {
        error = "the socket path " + path + " is too long";
        return -1;
    }
    // A socket left by a service that did not end cleanly goes; nothing else is removed.
    struct stat existing {};
    if (::lstat(path.c_str(), &existing) == 0) {
        if (!S_ISSOCK(existing.st_mode)) {
            error = path + " exists and is not a socket";
            return -1;
        }
        ::unlink(path.c_str());
    }
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        error = std::string("cannot make a socket: ") + std::strerror(errno);
        return -1;
    }
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    // Nobody may connect before mode and group are right.
    const mode_t previous = ::umask(0177);
    const bool bound = ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    ::umask(previous);
    if (!bound || ::listen(fd, 64) != 0) {
        error = "cannot listen on " + path + ": " + std::strerror(errno);
        ::close(fd);
        return -1;
    }
    if (!group.empty()) {
        std::vector<char> buffer(16384);
        struct group entry {};
        struct group* found = nullptr;
        if (::getgrnam_r(group.c_str(), &entry, buffer.data(), buffer.size(), &found) != 0 ||
            found == nullptr) {
            error = "no group \"" + group +
                    "\" for the socket (socket-group= in the site "
                    "configuration)";
            ::close(fd);
            ::unlink(path.c_str());
            return -1;
        }
        if (::chown(path.c_str(), static_cast<uid_t>(-1), found->gr_gid) != 0) {
            error = "cannot give " + path + " to the group " + group + ": " + std::strerror(errno);
            ::close(fd);
            ::unlink(path.c_str());
            return -1;
        }
    }
    ::chmod(path.c_str(), 0660);
    return fd;
}

std::string HostName() {
    char name[256] = {};
    if (::gethostname(name, sizeof name - 1) != 0) return "site";
    return name;
}

}  // namespace

int RunSite(const TermOptions& options) {
    const std::string configPath =
        options.siteConfig.empty() ? kDefaultSiteConfig : options.siteConfig;
    const std::string socketPath =
        options.siteSocket.empty() ? kDefaultSiteSocket : options.siteSocket;
    const std::string logFolder =
        options.logAllDir.empty() ? kDefaultSiteLogFolder : options.logAllDir;
    SiteSettings settings;
    std::string error;
    if (!ReadSiteSettings(configPath, settings, error)) {
        PrintMessage("--site: " + error);
        return kExitUsage;
    }
    struct stat folder {};
    if (::stat(logFolder.c_str(), &folder) != 0 || !S_ISDIR(folder.st_mode)) {
        PrintMessage("--site: " + logFolder + " is not a folder");
        return kExitFailed;
    }
    SignalGate signals;
    ServeEvents events;
    if (!ReadyToWait(signals, events.Valid())) return kExitFailed;
    const int listenFd = Listen(socketPath, settings.socketGroup, error);
    if (listenFd < 0) {
        PrintMessage("--site: " + error);
        return kExitFailed;
    }
    UsbUnits units(events, options, [&events] { events.PostSystemsChanged(); });
    SiteLog log(logFolder);
    AuditLog audit(logFolder, settings.siteName.empty() ? HostName() : settings.siteName);
    PrintMessage("site service on " + socketPath + ", logging every unit to " + logFolder);
    int status = kExitFailed;
    {
        SiteService service(units.Registry(), events, signals, listenFd, settings, log, audit);
        status = service.Run();
    }
    ::close(listenFd);
    ::unlink(socketPath.c_str());
    if (const std::string failure = units.Stop(); !failure.empty()) {
        PrintMessage("the USB library could not start: " + failure);
    }
    return status;
}
