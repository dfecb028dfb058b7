// The sites in force for this run (--remote, remote= lines), and their start and stop beside
// the USB library's: the unit list window starts them before the USB library and stops them
// before the registry goes.
#pragma once

#include <memory>
#include <vector>

#include "sites/RemoteSite.h"
#include "sites/SiteAddress.h"

void SetSitesInForce(std::vector<SiteAddress> sites);
const std::vector<SiteAddress>& SitesInForce();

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

private:
    std::vector<std::unique_ptr<RemoteSite>> m_sites;
};
