// The sites in force for this run (--remote, remote= lines), and their start and stop beside
// the USB library's: the unit list window starts them before the USB library and stops them
// before the registry goes.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "sites/RemoteSite.h"
#include "sites/SiteAddress.h"

void SetSitesInForce(std::vector<SiteAddress> sites);
const std::vector<SiteAddress>& SitesInForce();

// Whether `name` is a registry name a site in force gives its units ("NAME @ LABEL"); then
// `unitName` is the unit's own name at the site (any bytes, a zero byte among them) and `label`
// the site's. A label never holds " @ ", so the last one splits the two.
bool SplitSiteUnitName(std::string_view name, std::string_view& unitName, std::string_view& label);

class RemoteSites {
public:
    RemoteSites() = default;
    ~RemoteSites();  // Stop
    RemoteSites(const RemoteSites&) = delete;
    RemoteSites& operator=(const RemoteSites&) = delete;

    // Starts a link to each site; returns at once. `quiet`: problems are not reported
    // (RemoteSite::KeepProblemsQuiet).
    void Start(const std::vector<SiteAddress>& sites, bool quiet = false);
    // Ends every link; the sites' units are absent afterwards. Safe to call again.
    void Stop();
    const std::vector<std::unique_ptr<RemoteSite>>& Sites() const { return m_sites; }
    // Asks the site of the unit registered as `registryName` for its input (RemoteSite::TakeOver);
    // false when no site in force has that unit or its link is down. Any thread.
    bool TakeOver(std::string_view registryName);

private:
    std::vector<std::unique_ptr<RemoteSite>> m_sites;
};
