// `kestrune-term --site`: the site service (README "Units on other machines"). Reads the site
// configuration, makes the local socket (mode 0660, the configured group) and serves until
// SIGTERM. POSIX only.
#pragma once

#include "term/TermOptions.h"

inline constexpr char kDefaultSiteSocket[] = "/run/kestrune/site.sock";
inline constexpr char kDefaultSiteConfig[] = "/etc/kestrune/site.conf";
inline constexpr char kDefaultSiteLogFolder[] = "/var/log/kestrune";

// The backend (real or simulated units) is chosen before this is called.
int RunSite(const TermOptions& options);
