/*
 * Runs one loop that sleeps on the wake of ServeEvents, then takes what was posted and acts on it.
 * A change of units is compared with the registry: new units are opened, known ones are announced
 * as back or gone. Data events then drain the named session into the site log. An entry's index in
 * the list is the number its events carry, so entries are added at the end and not removed. A
 * signal or a failed log write ends the loop.
 */
#include "term/LogAllRun.h"

#include <sys/stat.h>

#include <cerrno>
#include <map>
#include <memory>

#include "platform/WaitReady.h"
#include "term/Messages.h"
#include "term/ServeEvents.h"
#include "term/SignalGate.h"
#include "term/SiteLog.h"
#include "term/TermSession.h"
#include "term/UsbUnits.h"
#include "unit/SystemRegistry.h"

namespace {

// A unit that was opened. The entry stays after the unit goes away; `present` holds the state last
// announced, so each change is told once.
struct LoggedUnit {
    SystemId id = 0;
    std::string name;
    bool present = false;
    std::unique_ptr<UnitSession> session;
};

}  // namespace

int RunLogAll(const TermOptions& options) {
    struct stat folder {};
    if (::stat(options.logAllDir.c_str(), &folder) != 0 || !S_ISDIR(folder.st_mode)) {
        PrintMessage("--log-all: " + options.logAllDir + " is not a folder");
        return kExitFailed;
    }
    SignalGate signals;
    ServeEvents events;
    if (!ReadyToWait(signals, events.Valid())) return kExitFailed;
    UsbUnits usbUnits(events, options, [&events] { events.PostSystemsChanged(); });
    SystemRegistry* registry = &usbUnits.Registry();

    SiteLog log(options.logAllDir);
    // Declared after usbUnits, so the sessions are destroyed before the registry they were given.
    std::vector<LoggedUnit> units;  // index = the number the observers carry
    ServeEvents::Taken taken;
    std::string joined;  // one take's blocks; reused
    int status = kExitDone;
    PrintMessage("logging every unit to " + options.logAllDir);
    for (;;) {
        const Platform::Waitable wake = events.Wake();
        bool woken = false;
        const Platform::WaitOutcome outcome =
            Platform::WaitReady(&wake, 1, &woken, nullptr, &signals);
        // Looked at before the outcome, so a wait that a signal cut short ends the run instead of
        // going round again.
        if (const int signal = signals.Caught()) {
            status = ExitStatusForSignal(signal);
            break;
        }
        if (outcome != Platform::WaitOutcome::Ready) continue;
        events.Take(taken);
        for (const std::string& problem : taken.problems) PrintMessage(problem);
        if (taken.systemsChanged) {
            for (const SystemId id : registry->GetSystemIds()) {
                std::string name;
                if (!registry->GetSystemName(id, name)) continue;
                const bool present = registry->IsSystemAttached(id);
                std::size_t number = 0;
                while (number < units.size() && units[number].id != id) ++number;
                // The search ran off the end, so this id is new, and `number` is the index
                // push_back will give it: with two units held, the third gets 2.
                if (number == units.size()) {
                    // Opened once and for good: the registry reads it again when it comes back.
                    auto session = std::make_unique<UnitSession>(
                        *registry, id, events.SessionWakes(static_cast<std::uint32_t>(number), 0));
                    session->JoinReceivedBlocks();
                    session->Attach();
                    const OpenResult opened = registry->OpenSystem(id);
                    if (opened != OpenResult::Opened) {
                        // Left closed; the next change of units tries again.
                        session->Detach();
                        PrintMessage(UnitNotOpenedText(name, opened) +
                                     " It is tried again when the units change.");
                        // Nothing was added to the list, so the next unit that opens takes this
                        // same number.
                        continue;
                    }
                    units.push_back({id, name, present, std::move(session)});
                    PrintMessage("logging \"" + name + "\"");
                } else if (units[number].present != present) {
                    units[number].present = present;
                    PrintMessage("\"" + name + "\" " + (present ? "is back" : "went away"));
                }
            }
        }
        for (ServeEvents::Event& event : taken.events) {
            if (event.kind != ServeEvents::Event::Kind::Data || event.unit >= units.size()) {
                continue;
            }
            const LoggedUnit& unit = units[event.unit];
            unit.session->TakeReceived(
                SIZE_MAX, [&](const PendingBatch::Blocks& blocks, const PendingBatch::Arrivals&) {
                    // All blocks of one take become a single append with one time; clearing first
                    // keeps out the previous take's bytes.
                    joined.clear();
                    for (const auto& block : blocks) joined += *block;
                    std::string error;
                    if (!log.Append(unit.name, joined, std::chrono::system_clock::now(), error)) {
                        PrintMessage(error);
                        status = kExitFailed;
                    }
                    // Released all the same: the run ends below.
                    return true;
                });
            unit.session->RestOrWakeAgain();
        }
        // Checked after the whole take, so the other units' waiting data is still offered to the
        // log.
        if (status == kExitFailed) break;
    }
    usbUnits.Stop();
    return status;
}
