// Kestrune --list for sites: each site's units as the unit list would show them, or why the
// site could not be reached. Toolkit-free, so that a console run needs no display.
#pragma once

#include <chrono>
#include <string>
#include <vector>

#include "sites/SiteAddress.h"

// Reaches every site (at most `wait`, less once each has answered or failed and its units have
// stopped arriving), appends one line per site unit and per site not reached to `lines`, and
// lets go of them. Returns the number of site units listed. Reports nothing else: a run may
// survey the USB units meanwhile, on another thread, and print both afterwards.
int ListSiteUnits(const std::vector<SiteAddress>& sites, std::chrono::milliseconds wait,
                  std::string& lines);
