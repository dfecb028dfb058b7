#include "sites/RemoteSites.h"

namespace {

std::vector<SiteAddress>& Configured() {
    static std::vector<SiteAddress> sites;
    return sites;
}

}  // namespace

void SetSitesInForce(std::vector<SiteAddress> sites) { Configured() = std::move(sites); }

const std::vector<SiteAddress>& SitesInForce() { return Configured(); }

bool SplitSiteUnitName(std::string_view name, std::string_view& unitName, std::string_view& label) {
    constexpr std::string_view kAt = " @ ";
    const std::size_t at = name.rfind(kAt);
    if (at == std::string_view::npos) return false;
    const std::string_view after = name.substr(at + kAt.size());
    for (const SiteAddress& site : SitesInForce()) {
        if (SiteLabel(site) != after) continue;
        unitName = name.substr(0, at);
        label = after;
        return true;
    }
    return false;
}

RemoteSites::~RemoteSites() { Stop(); }

void RemoteSites::Start(const std::vector<SiteAddress>& sites, bool quiet) {
    for (const SiteAddress& address : sites) {
        // The command line and the settings file refuse more; a thread and an ssh each.
        if (m_sites.size() >= kMostSites) break;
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

bool RemoteSites::TakeOver(std::string_view registryName) {
    std::string_view unitName;
    std::string_view label;
    if (!SplitSiteUnitName(registryName, unitName, label)) return false;
    for (auto& site : m_sites) {
        if (site->Label() == label) return site->TakeOver(std::string(unitName));
    }
    return false;
}
