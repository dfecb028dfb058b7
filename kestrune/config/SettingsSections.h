// How kestrune.conf splits between its two readers: the whole file's keys (ids=, remote=,
// serial=, snapshot-...) stand before the first section; the per-unit settings (pace=,
// scrollback=, stamps=, capture-folder=, font-size=, highlight COLOUR=, quick LABEL=) stand
// there too, for every unit, and in `[model VID:PID]` and `[unit NAME]` sections.
#pragma once

#include <string_view>

// `line` without its surrounding blanks: "[...]" opens a section.
bool IsSectionHeader(std::string_view line);
// `key` is the text before '=', without its surrounding blanks.
bool IsUnitSettingKey(std::string_view key);
// One of the whole file's keys, by its first word (so `ids 1234:5678`, its '=' left out, is a
// line of ids= still). Any other key is no setting at all.
bool IsWholeFileKey(std::string_view key);
