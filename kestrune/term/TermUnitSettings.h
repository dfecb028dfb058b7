// The settings file's settings for kestrune-term's unit, where the command line leaves room:
// the pace when no --line-delay, --prompt or --timeout is given (and followed while the run
// goes on: the file is looked at once a second and read again once per change), the capture's
// time stamps when no --timestamps is given, and the folder of a --capture file named without
// one. Bad lines are told on standard error, each once while it stays bad, and end nothing.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "config/SettingsWatch.h"
#include "config/UnitSettings.h"
#include "pacing/LinePacer.h"
#include "term/TermOptions.h"

class TermUnitSettings {
public:
    using Clock = std::chrono::steady_clock;

    // Reads the file at `path` (empty: there is none).
    TermUnitSettings(const TermOptions& options, std::string path, Clock::time_point now);

    // Where --capture's file goes, before the unit is reached: a name without a folder goes to
    // the capture-folder of the top level or of the NAME given's section (a model's section
    // needs the unit's device, which is not reached yet).
    std::string CapturePath() const;
    // The unit reached: its pace and stamps go into `options` where the command line left them.
    void ForUnit(const std::string& unitName, const std::optional<UnitModel>& model,
                 TermOptions& options);
    // True when the file changed since and gives the unit another pace, which Pacing() holds.
    bool PacingChanged(Clock::time_point now);
    PacingRule Pacing() const;
    Clock::time_point NextLook() const { return m_watch.NextLook(); }

private:
    void Read();

    const TermOptions& m_options;
    UnitSettingsFile m_file;
    SettingsWatch m_watch;
    std::string m_unitName;
    std::optional<UnitModel> m_model;
    UnitSettings m_settings;
    std::vector<std::string> m_problemsTold;
};

// The pace the command line gives.
PacingRule PacingOf(const TermOptions& options);

// A pace the file changed to replaces `pacer` once no reply is awaited (`next` holds it until
// then); `settings` may be nullptr.
void FollowSettingsFile(TermUnitSettings* settings, LinePacer& pacer,
                        std::optional<PacingRule>& next, TermUnitSettings::Clock::time_point now);
// What is said when the reply `pacer` awaits did not come in time.
std::string ReplyMissingMessage(const LinePacer& pacer);
// A line as sent, without its CR: what its echo is looked for.
std::string_view LineWithoutEnd(std::string_view line);
