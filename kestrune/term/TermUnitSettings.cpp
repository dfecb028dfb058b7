/*
 * Merges what the command line gives with what the settings file says for one unit. The
 * constructor reads the file early enough for the capture path, ForUnit looks the unit up by the
 * name and model it was reached with, and PacingChanged reads the file again after a change.
 * FollowSettingsFile, called on each turn of the session's loop, carries a changed pace over to
 * the pacer between replies.
 */
#include "term/TermUnitSettings.h"

#include "term/Messages.h"

TermUnitSettings::TermUnitSettings(const TermOptions& options, std::string path,
                                   Clock::time_point now)
    : m_options(options), m_watch(std::move(path), now) {
    Read();
    m_settings = m_file.For(m_options.unitName, std::nullopt);
}

void TermUnitSettings::Read() {
    m_file.Read(m_watch.Path());
    for (const std::string& problem : ProblemsToTell(m_file, m_problemsTold)) {
        PrintMessage(problem);
    }
}

std::string TermUnitSettings::CapturePath() const {
    const std::string& file = m_options.captureFile;
    // A file that already names a place is returned as it is: one with a slash or backslash, or
    // with a colon second, as in C:run.log. Otherwise run.log with the folder /logs gives
    // /logs/run.log.
    if (file.empty() || file.find('/') != std::string::npos ||
        file.find('\\') != std::string::npos || (file.size() > 1 && file[1] == ':') ||
        !m_settings.captureFolder) {
        return file;
    }
    std::string folder = *m_settings.captureFolder;
    if (!folder.ends_with('/') && !folder.ends_with('\\')) folder += '/';
    return folder + file;
}

void TermUnitSettings::ForUnit(const std::string& unitName, const std::optional<UnitModel>& model,
                               TermOptions& options) {
    // Kept for PacingChanged, which looks the same unit up again; before this call it would search
    // for an empty name.
    m_unitName = unitName;
    m_model = model;
    m_settings = m_file.For(m_unitName, m_model);
    if (!m_options.pacingGiven && m_settings.pacing) {
        options.lineDelay = m_settings.pacing->lineDelay;
        options.prompt = m_settings.pacing->prompt;
        options.echo = m_settings.pacing->echo;
        options.timeout =
            std::chrono::duration_cast<std::chrono::seconds>(m_settings.pacing->replyTimeout);
    }
    if (!m_options.captureStampsGiven && m_settings.stamps && !options.captureFile.empty()) {
        options.captureStamps = *m_settings.stamps != LineStamps::None;
        if (options.captureStamps) options.captureStampKind = *m_settings.stamps;
    }
}

bool TermUnitSettings::PacingChanged(Clock::time_point now) {
    if (!m_watch.Changed(now)) return false;
    Read();
    // Copied before m_settings is replaced, so that the paces can be compared; a pace dropped from
    // the file counts as a change too.
    const UnitSettings before = m_settings;
    m_settings = m_file.For(m_unitName, m_model);
    return !m_options.pacingGiven && m_settings.pacing != before.pacing;
}

PacingRule TermUnitSettings::Pacing() const {
    if (m_options.pacingGiven || !m_settings.pacing) return PacingOf(m_options);
    return *m_settings.pacing;
}

PacingRule PacingOf(const TermOptions& options) {
    return PacingRule{options.lineDelay, options.prompt, options.echo,
                      std::chrono::duration_cast<std::chrono::milliseconds>(options.timeout)};
}

void FollowSettingsFile(TermUnitSettings* settings, LinePacer& pacer,
                        std::optional<PacingRule>& next, TermUnitSettings::Clock::time_point now) {
    if (settings != nullptr && settings->PacingChanged(now)) next = settings->Pacing();
    // A fresh LinePacer knows nothing of a line already sent, so the swap waits for the reply; a
    // second change meanwhile overwrites `next`, and the latest pace wins.
    if (next && !pacer.AwaitingPrompt()) {
        pacer = LinePacer(*next);
        next.reset();
    }
}

std::string ReplyMissingMessage(const LinePacer& pacer) {
    const std::string seconds = std::to_string(
        std::chrono::duration_cast<std::chrono::seconds>(pacer.Rule().replyTimeout).count());
    if (pacer.AwaitingEcho()) return "the echo of a line did not arrive within " + seconds + " s";
    return "the prompt did not arrive within " + seconds + " s";
}

std::string_view LineWithoutEnd(std::string_view line) {
    if (line.ends_with('\r')) line.remove_suffix(1);
    return line;
}
