// A site the desktop program reaches over ssh: [USER@]HOST[:PORT], checked before anything
// runs, and the argument list for the system's ssh that reaches it. No shell ever sees it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct SiteAddress {
    std::string user;  // empty: ssh's own choice (the configuration, the local user)
    std::string host;
    std::uint16_t port = 0;  // 0: ssh's own choice
};

// Sites one run reaches at most: each has a thread and an ssh of its own.
inline constexpr std::size_t kMostSites = 64;
// As DNS bounds a host name.
inline constexpr std::size_t kMostNameLength = 255;
inline constexpr char kTooManySitesText[] = "more than 64 sites; Kestrune reaches at most 64";

// False with `error` saying what is wrong (with the text's bytes shown safely). A host or user may
// hold letters, digits and . _ - (a host also : inside [ ] for IPv6) and never begins with '-', so
// that ssh cannot take it for an option.
bool ParseSiteAddress(std::string_view text, SiteAddress& address, std::string& error);

// How the site's units are named: "NAME @ LABEL"; LABEL is HOST, or HOST:PORT with a port.
std::string SiteLabel(const SiteAddress& address);

// The command run at the site.
inline constexpr char kSiteCommand[] = "kestrune-term --serve";

// ssh's arguments, program name first: no terminal, no prompt of any kind, no unknown host key
// taken, a dead link noticed within about 15 s, then the site's command.
std::vector<std::string> SshArguments(const SiteAddress& address);
