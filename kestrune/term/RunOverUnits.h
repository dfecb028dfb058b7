// `kestrune-term --run FILE UNIT...`: the command file sent to each unit named (or every
// attached unit), several at once, each on its own with the pacing options and the file's
// checks; then a table of what each unit came to, and the reports asked for. Exit status 0 only
// when every unit passed.
#pragma once

#include "term/TermOptions.h"

int RunOverUnits(const TermOptions& options);
