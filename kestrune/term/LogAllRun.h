// kestrune-term --log-all=DIR: follows every unit of the machine as units come and go and
// keeps each one's bytes in the site log (SiteLog), like a console server. Runs until SIGINT
// or SIGTERM. A unit is held by one process at a time (the USB layer claims it), so a unit
// this logs is not open to a --serve client at the same time.
#pragma once

#include "term/TermOptions.h"

int RunLogAll(const TermOptions& options);
