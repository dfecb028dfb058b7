// The site service's configuration file (/etc/kestrune/site.conf): who may write to and who may
// watch which unit, the prompts after which a typed line is kept out of the work record, and
// the bounds on clients. Lines `KEY=VALUE`; `#` starts a comment; a `[unit NAME]` heading
// starts the lines of one unit, whose write= and watch= lines replace the general ones for it.
#pragma once

#include <cstddef>
#include <map>
#include <string>
#include <string_view>
#include <vector>

// What one person may do with one unit.
enum class UnitAccess { None, Watch, Write };

// Who is asking: the Unix user the kernel names for a client's socket, and its groups.
struct Person {
    unsigned uid = 0;
    std::string name;
    std::vector<std::string> groups;
};

struct AccessLists {
    std::vector<std::string> write;  // user names and @groups
    std::vector<std::string> watch;
    bool given = false;  // a write= or watch= line was read
};

struct SiteSettings {
    AccessLists everyUnit;
    std::map<std::string, AccessLists> units;  // by the unit's name, byte for byte
    // A line typed while the unit's latest output ends with one of these (letter case and
    // trailing blanks aside) is recorded as ********.
    std::vector<std::string> passwordPrompts{"password:"};
    std::size_t clientsPerUnit = 32;
    std::size_t slowClientBytes =
        std::size_t{1024} * 1024;    // held for one client before it is dropped
    std::size_t linesWaiting = 256;  // per client and unit, awaiting their answer
    std::string socketGroup = "kestrune";
    std::string siteName;  // in the work record; empty: the host's name

    UnitAccess AccessFor(const Person& person, const std::string& unitName) const;
};

// False with `error` ("site.conf line 4: ...") on a line it does not take.
bool ParseSiteSettings(std::string_view text, SiteSettings& settings, std::string& error);
// Reads the file; a missing file is an error too (nobody would get anything).
bool ReadSiteSettings(const std::string& path, SiteSettings& settings, std::string& error);
