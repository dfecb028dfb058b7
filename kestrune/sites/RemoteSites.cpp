#include "sites/RemoteSites.h"

namespace {

std::vector<SiteAddress>& Configured() {
    static std::vector<SiteAddress> sites;
    return sites;
}

}  // namespace

void SetSitesInForce(std::vector<SiteAddress> sites) { Configured() = std::move(sites); }

const std::vector<SiteAddress>& SitesInForce() { return Configured(); }

RemoteSites::~RemoteSites() { Stop(); }

void RemoteSites::Start(const std::vector<SiteAddress>& sites, bool quiet) {
    for (const SiteAddress& address : sites) {
        m_sites.push_back(std::make_unique<RemoteSite>(address));
        if (quiet) m_sites.back()->KeepProblemsQuiet();
        m_sites.back()->Start();
    }
}

void RemoteSites::Stop() {
    // Each stop waits for its site's thread; asking them all first lets them end side by side.
    for (auto& site : m_sites) site->Stop();
    m_sites.clear();
}
