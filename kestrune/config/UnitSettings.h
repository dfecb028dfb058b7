// Settings per unit from kestrune.conf. Lines before the first section hold for every unit; a
// `[model VID:PID]` section for the units of that model, a `[unit NAME]` section for the unit of
// that name (as it reports it, `NAME @ SITE` for a site's). A unit's section overrides its
// model's, which overrides the top level's. A line that does not read is named with its number
// and left out; the rest of the file still counts.
#pragma once

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "capture/CaptureText.h"
#include "pacing/LinePacer.h"
#include "usb/UnitModels.h"

inline constexpr std::size_t kMostScrollbackLines = 1'000'000;
inline constexpr double kSmallestFontSize = 5;
inline constexpr double kLargestFontSize = 72;

// Text matching `pattern` (PCRE2, checked when read) is shown in `colour`, "#rrggbb".
struct HighlightRule {
    std::string pattern;
    std::string colour;
    friend bool operator==(const HighlightRule&, const HighlightRule&) = default;
};

// A button that sends its lines, one after the other, as a command file's lines go.
struct QuickCommand {
    std::string label;
    std::vector<std::string> lines;
    friend bool operator==(const QuickCommand&, const QuickCommand&) = default;
};

// What the file says for one unit; an unset value leaves the program's own behaviour.
struct UnitSettings {
    std::optional<PacingRule> pacing;
    std::optional<std::size_t> scrollbackLines;
    std::optional<LineStamps> stamps;  // None: off
    std::optional<std::string> captureFolder;
    std::optional<double> fontSize;  // points
    std::vector<HighlightRule> highlights;
    std::vector<QuickCommand> quickCommands;
    friend bool operator==(const UnitSettings&, const UnitSettings&) = default;
};

class UnitSettingsFile {
public:
    // Reads the file anew; a missing file (or an empty path) sets nothing. The lines that do not
    // read, and a file that cannot be read at all, are in Problems() afterwards.
    void Read(const std::string& path);
    // Reads `text` as the file at `path` would be read.
    void ReadText(const std::string& path, const std::string& text);

    // The settings for the unit called `unitName`, of `model` when its device says (a site's or
    // a serial port's unit has none).
    UnitSettings For(const std::string& unitName, const std::optional<UnitModel>& model) const;
    // "PATH, line N: why", in file order.
    const std::vector<std::string>& Problems() const { return m_problems; }
    // For each problem, what it is about without its number: the bad line's text and why, so
    // that a bad line moved by an edit above it is the same problem.
    const std::vector<std::string>& ProblemKeys() const { return m_problemKeys; }

private:
    struct ModelSection {
        UnitModel model;
        UnitSettings settings;
    };

    UnitSettings m_everyUnit;
    std::vector<ModelSection> m_models;
    std::map<std::string, UnitSettings> m_units;
    std::vector<std::string> m_problems;
    std::vector<std::string> m_problemKeys;
};

// The problems of `file` that were not there when `told` was taken (a bad line is told once,
// however often the file changes while it stays bad); `told` then holds the file's.
std::vector<std::string> ProblemsToTell(const UnitSettingsFile& file,
                                        std::vector<std::string>& told);

// The settings of a more specific section laid over those of a wider one: a value it sets
// replaces the wider one's; a quick command or a highlight of the same label or pattern
// replaces the wider one's in its place, others are added after.
UnitSettings LaidOver(UnitSettings wider, const UnitSettings& narrower);

// "none", "echo 10", "prompt "PBX> " 20", "delay 250": the pace as the file writes it.
bool ParsePacing(std::string_view text, PacingRule& pacing, std::string& why);
