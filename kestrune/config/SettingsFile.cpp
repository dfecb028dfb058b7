#include "config/SettingsFile.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "files/RegularFile.h"
#include "platform/SettingsPlace.h"
#include "sites/PrintableText.h"

namespace {

constexpr off_t kMaxFileSize = off_t{64} * 1024;  // a settings file of a few lines

struct ClosedAtEnd {
    int fd;
    ~ClosedAtEnd() { close(fd); }
};

std::string_view Trimmed(std::string_view text) {
    constexpr std::string_view kSpace = " \t\r\n\v\f";
    const std::size_t first = text.find_first_not_of(kSpace);
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(kSpace) - first + 1);
}

std::string LineError(const std::string& path, std::size_t number, const std::string& why) {
    // `why` may quote the line, whose bytes can be anything.
    return path + ", line " + std::to_string(number) + ": " + PrintableText(why, 300);
}

bool ReadLine(std::string_view line, const std::string& path, std::size_t number, unsigned parts,
              SettingsFile& settings, std::string& error) {
    line = Trimmed(line);
    if (line.empty() || line.front() == '#') return true;
    const std::size_t equals = line.find('=');
    const std::string_view key =
        Trimmed(line.substr(0, equals == std::string_view::npos ? line.size() : equals));
    const std::string value(equals == std::string_view::npos ? std::string_view()
                                                             : Trimmed(line.substr(equals + 1)));
    std::string why;
    const bool remote = equals != std::string_view::npos && key == "remote";
    const bool serial = equals != std::string_view::npos && key == "serial";
    // `snapshot-command VID:PID = LINE`: the command for one unit model.
    const bool modelCommand = equals != std::string_view::npos &&
                              key.starts_with("snapshot-command") && key.size() > 16 &&
                              (key[16] == ' ' || key[16] == '\t');
    const bool snapshot = equals != std::string_view::npos &&
                          (key == "snapshot-command" || key == "snapshot-ignore" ||
                           key == "snapshot-folder" || modelCommand);
    const unsigned part = remote     ? kSitesPart
                          : serial   ? kSerialPortsPart
                          : snapshot ? kSnapshotsPart
                                     : kUnitModelsPart;
    if ((parts & part) == 0) return true;
    if (serial) {
        SerialPortSetting port;
        if (!ParseSerialPortSetting(value, port, why)) {
            error = LineError(path, number, why);
            return false;
        }
        settings.serialPorts.push_back(port);
        return true;
    }
    if (snapshot) {
        if (value.empty()) {
            error = LineError(path, number, std::string(key) + " needs a value");
            return false;
        }
        if (modelCommand) {
            std::vector<UnitModel> models;
            if (!ParseUnitModels(Trimmed(key.substr(16)), models, why) || models.size() != 1) {
                error = LineError(path, number,
                                  "expected snapshot-command VID:PID = LINE, one unit model");
                return false;
            }
            settings.snapshotModelCommands.push_back({models.front(), value});
        } else if (key == "snapshot-command") {
            settings.snapshotCommand = value;
        } else if (key == "snapshot-folder") {
            settings.snapshotFolder = value;
        } else {
            settings.snapshotIgnore.push_back(value);
        }
        return true;
    }
    if (remote) {
        SiteAddress site;
        if (!ParseSiteAddress(value, site, why)) {
            error = LineError(path, number, why);
            return false;
        }
        if (settings.sites.size() >= kMostSites) {
            error = LineError(path, number, kTooManySitesText);
            return false;
        }
        settings.sites.push_back(site);
        return true;
    }
    if (equals == std::string_view::npos || key != "ids") {
        error = LineError(path, number, "expected ids=VID:PID[,VID:PID...]");
        return false;
    }
    if (!ParseUnitModels(value, settings.unitModels, why)) {
        error = LineError(path, number, why);
        return false;
    }
    return true;
}

}  // namespace

std::string SettingsFilePath() { return Platform::SettingsFilePlace(); }

std::string DefaultSnapshotFolder() {
    const std::string data = Platform::DataFolderPlace();
    return data.empty() ? std::string() : data + "/snapshots";
}

bool ReadSettingsFile(const std::string& path, SettingsFile& settings, std::string& error,
                      unsigned parts) {
    if (path.empty() || parts == 0) return true;
    // Not blocking: a pipe in the file's place must not hold the start up.
    const RegularFileOpen opened = OpenRegularFile(path, RegularFileAccess::Read);
    switch (opened.result) {
        case RegularFileOpen::Result::Opened:
            break;
        case RegularFileOpen::Result::Missing:
            // A file this user cannot even see (its folder closed to them) is no file of theirs.
            return true;
        case RegularFileOpen::Result::Folder:
        case RegularFileOpen::Result::NotRegular:
            error = path + ": not a regular file";
            return false;
        case RegularFileOpen::Result::Failed:
            error = path + ": " + std::strerror(opened.error);
            return false;
    }
    const int fd = opened.fd;
    const ClosedAtEnd closer{fd};
    struct stat status {};
    if (fstat(fd, &status) != 0) {
        error = path + ": " + std::strerror(errno);
        return false;
    }
    if (status.st_size > kMaxFileSize) {
        error = path + ": too large for a settings file";
        return false;
    }
    std::string text(static_cast<std::size_t>(status.st_size), '\0');
    std::size_t held = 0;
    while (held < text.size()) {
        const ssize_t got = read(fd, text.data() + held, text.size() - held);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            error = path + ": " + std::strerror(errno);
            return false;
        }
        if (got == 0) break;
        held += static_cast<std::size_t>(got);
    }
    text.resize(held);
    std::size_t number = 1;
    for (std::size_t start = 0; start <= text.size(); ++number) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        if (!ReadLine(std::string_view(text).substr(start, end - start), path, number, parts,
                      settings, error)) {
            return false;
        }
        start = end + 1;
    }
    return true;
}
