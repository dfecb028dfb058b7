#include "sites/SiteSurvey.h"

#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "sites/RemoteSites.h"
#include "unit/SystemRegistry.h"
#include "usb/UsbProblemText.h"

namespace {

using Clock = std::chrono::steady_clock;
// Units of a site that has answered come one frame after another: the list is taken once it
// has stayed the same this long.
constexpr std::chrono::milliseconds kQuietSpell(500);
// A site greets before it lists its units, and a loaded site may list its first one a good
// while later: a greeted site without a unit yet is waited for this long after its greeting.
constexpr std::chrono::milliseconds kFirstUnitSpell(3000);
constexpr std::chrono::milliseconds kLook(20);

std::size_t UnitCount() { return SystemRegistry::Instance()->GetSystemIds().size(); }

// Whether the registry holds a unit of the site (its entries are named "NAME @ LABEL").
bool HasUnitOf(const std::string& label) {
    const std::string suffix = " @ " + label;
    SystemRegistry* registry = SystemRegistry::Instance();
    for (const SystemId id : registry->GetSystemIds()) {
        std::string name;
        if (registry->GetSystemName(id, name) && name.size() >= suffix.size() &&
            name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0) {
            return true;
        }
    }
    return false;
}

}  // namespace

int ListSiteUnits(const std::vector<SiteAddress>& sites, std::chrono::milliseconds wait,
                  std::string& lines) {
    if (sites.empty()) return 0;
    RemoteSites links;
    links.Start(sites, true);
    const Clock::time_point deadline = Clock::now() + wait;
    std::size_t count = UnitCount();
    Clock::time_point lastChange = Clock::now();
    std::vector<std::optional<Clock::time_point>> greeted(links.Sites().size());
    for (;;) {
        const Clock::time_point now = Clock::now();
        bool allAnswered = true;
        for (std::size_t i = 0; i < links.Sites().size(); ++i) {
            const auto& site = links.Sites()[i];
            if (!site->Connected()) {
                allAnswered = allAnswered && !site->LastProblem().empty();
                continue;
            }
            if (!greeted[i]) greeted[i] = now;
            allAnswered =
                allAnswered && (now >= *greeted[i] + kFirstUnitSpell || HasUnitOf(site->Label()));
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
        // The site chose the name: its bytes never reach the console as they are.
        lines += "\"" + PrintableUnitName(name) + "\" at a site: attached\n";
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
