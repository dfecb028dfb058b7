/*
 * Reads the part of the settings file that holds for the whole program and adds its values to the
 * caller's SettingsFile. ReadSettingsFile loads the text, cuts it at line feeds and hands the
 * lines to ReadLine until the first section header. ReadLine finds the key, works out which part
 * it belongs to and parses the value if the caller asked for that part. The first line that does
 * not read ends the run with an error naming path and line.
 */
#include "config/SettingsFile.h"

#include <string_view>

#include "config/SettingsSections.h"
#include "config/SettingsText.h"
#include "platform/SettingsPlace.h"
#include "sites/PrintableText.h"

namespace {

std::string_view Trimmed(std::string_view text) {
    constexpr std::string_view kSpace = " \t\r\n\v\f";
    const std::size_t first = text.find_first_not_of(kSpace);
    // Blank text must return here, because substr throws on a start of npos.
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(kSpace) - first + 1);
}

std::string LineError(const std::string& path, std::size_t number, const std::string& why) {
    // `why` may quote the line, whose bytes can be anything.
    return path + ", line " + std::to_string(number) + ": " + PrintableText(why, 300);
}

// True also covers skipped lines; false comes with `error` set.
bool ReadLine(std::string_view line, const std::string& path, std::size_t number, unsigned parts,
              SettingsFile& settings, std::string& error) {
    line = Trimmed(line);
    if (line.empty() || line.front() == '#') return true;
    const std::size_t equals = line.find('=');
    // Without an equals sign the whole line is the key and the value is empty.
    const std::string_view key =
        Trimmed(line.substr(0, equals == std::string_view::npos ? line.size() : equals));
    // A unit's setting for every unit, or no setting at all: UnitSettingsFile's to read and to
    // find fault with, as it does in a section. Only the whole file's keys can end a program.
    if (IsUnitSettingKey(key) || !IsWholeFileKey(key)) return true;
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
    // A line without an equals sign has none of the three flags set and counts as the unit models'
    // part, so it is reported just to callers that take that part.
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
            // The model parser also reads lists, but a command belongs to one model, so a list of
            // two is refused as well.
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
        // The count includes sites that were in `settings` before the call, since nothing here
        // clears the list. A malformed address is reported before the limit is.
        if (settings.sites.size() >= kMostSites) {
            error = LineError(path, number, kTooManySitesText);
            return false;
        }
        settings.sites.push_back(site);
        return true;
    }
    // Left here are keys without an equals sign and keys no branch above took. The first word
    // picks the message: `ids 1234:5678` is told the form of an ids line.
    if (equals == std::string_view::npos || key != "ids") {
        const std::string_view word = key.substr(0, key.find_first_of(" \t"));
        error = LineError(path, number,
                          word == "ids" ? std::string("expected ids=VID:PID[,VID:PID...]")
                                        : "expected " + std::string(word) + " = VALUE");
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
    // An unknown data folder stays empty; joined anyway, it would name `/snapshots` at the root.
    return data.empty() ? std::string() : data + "/snapshots";
}

bool ReadSettingsFile(const std::string& path, SettingsFile& settings, std::string& error,
                      unsigned parts) {
    // An empty path, as SettingsFilePath may give, counts as nothing set and leaves `settings` as
    // it was.
    if (path.empty() || parts == 0) return true;
    std::string text;
    switch (ReadSettingsText(path, text, error)) {
        case SettingsTextRead::Read:
            break;
        case SettingsTextRead::Missing:
            return true;
        case SettingsTextRead::Failed:
            return false;
    }
    std::size_t number = 1;
    // With `<=` the text after the last line feed is a line too, even when empty. For "a\nb" the
    // starts are 0 and 2; then 4 exceeds the size 3 and ends the loop.
    for (std::size_t start = 0; start <= text.size(); ++number) {
        // In a file with CR LF ends the CR stays on the line until Trimmed drops it.
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        // The sections hold settings per unit, which UnitSettingsFile reads.
        if (IsSectionHeader(Trimmed(std::string_view(text).substr(start, end - start)))) break;
        if (!ReadLine(std::string_view(text).substr(start, end - start), path, number, parts,
                      settings, error)) {
            // Values from earlier lines remain in `settings` after a failure.
            return false;
        }
        start = end + 1;
    }
    return true;
}
