// Kestrune --list for sites: each site's units as the unit list would show them, or why the
// site could not be reached. Toolkit-free, so that a console run needs no display.
#pragma once

#include <chrono>
#include <cstdio>
#include <vector>

#include "sites/SiteAddress.h"

// Reaches every site (at most `wait`, less once each has answered or failed and its units have
// stopped arriving), prints one line per site unit and per site not reached, and lets go of
// them. Returns the number of site units listed.
int ListSiteUnits(const std::vector<SiteAddress>& sites, std::chrono::milliseconds wait,
                  std::FILE* out);
