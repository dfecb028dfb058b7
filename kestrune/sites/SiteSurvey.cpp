#include "sites/SiteSurvey.h"

#include <string>
#include <thread>

#include "sites/RemoteSites.h"
#include "unit/SystemRegistry.h"

namespace {

using Clock = std::chrono::steady_clock;
// Units of a site that has answered come one frame after another: the list is taken once it
// has stayed the same this long.
constexpr std::chrono::milliseconds kQuietSpell(500);
constexpr std::chrono::milliseconds kLook(20);

std::size_t UnitCount() { return SystemRegistry::Instance()->GetSystemIds().size(); }

}  // namespace

int ListSiteUnits(const std::vector<SiteAddress>& sites, std::chrono::milliseconds wait,
                  std::string& lines) {
    if (sites.empty()) return 0;
    RemoteSites links;
    links.Start(sites, true);
    const Clock::time_point deadline = Clock::now() + wait;
    std::size_t count = UnitCount();
    Clock::time_point lastChange = Clock::now();
    for (;;) {
        const Clock::time_point now = Clock::now();
        bool allAnswered = true;
        for (const auto& site : links.Sites()) {
            allAnswered = allAnswered && (site->Connected() || !site->LastProblem().empty());
        }
        if (UnitCount() != count) {
            count = UnitCount();
            lastChange = now;
        }
        if (now >= deadline || (allAnswered && now >= lastChange + kQuietSpell)) break;
        // A console listing: a short look now and then is all the waiting it needs.
        std::this_thread::sleep_for(kLook);
    }
    SystemRegistry* registry = SystemRegistry::Instance();
    int listed = 0;
    for (const SystemId id : registry->GetSystemIds()) {
        std::string name;
        if (!registry->GetSystemName(id, name) || !registry->IsSystemAttached(id)) continue;
        lines += "\"" + std::string(name.c_str()) + "\" at a site: attached\n";
        ++listed;
    }
    for (const auto& site : links.Sites()) {
        if (site->Connected()) continue;
        const std::string problem = site->LastProblem();
        lines += "site " + site->Label() +
                 ": not reached: " + (problem.empty() ? "no answer in time" : problem) + "\n";
    }
    links.Stop();
    SystemRegistry::DestroyInstance();
    return listed;
}
