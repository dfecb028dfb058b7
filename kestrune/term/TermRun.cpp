/*
 * Carries one terminal run from its options to its exit status: opens the capture, starts the USB
 * side, waits for a unit to be chosen, opens it and gives control to a TermSession. UnitEvents
 * links the parts, as the USB side posts list changes to it and the waiting loop sleeps on it. At
 * the end the order matters: the USB side stops, the session drains its last output, and then the
 * capture is closed.
 */
#include "term/TermRun.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <vector>

#include "config/SettingsFile.h"
#include "platform/WaitReady.h"
#include "term/Messages.h"
#include "term/SignalGate.h"
#include "term/TermCapture.h"
#include "term/TermSession.h"
#include "term/TermUnitSettings.h"
#include "term/TimeLeft.h"
#include "term/UnitChoice.h"
#include "term/UnitEvents.h"
#include "term/UsbUnits.h"
#include "unit/SystemRegistry.h"

namespace {

using Clock = std::chrono::steady_clock;

// Without a NAME, units present at start may still be arriving one by one: the choice waits
// until the list has stayed the same this long.
constexpr std::chrono::milliseconds kSettleTime(300);

// A unit that is no longer attached, or whose name cannot be had, is left out without a message.
std::vector<AttachedUnit> AttachedUnits(SystemRegistry& registry) {
    std::vector<AttachedUnit> units;
    for (const SystemId id : registry.GetSystemIds()) {
        std::string name;
        if (registry.IsSystemAttached(id) && registry.GetSystemName(id, name)) {
            units.push_back({id, name});
        }
    }
    return units;
}

// Takes its own copy, so sorting does not disturb the caller's list.
void PrintNames(std::vector<AttachedUnit> units) {
    std::sort(units.begin(), units.end(),
              [](const AttachedUnit& a, const AttachedUnit& b) { return a.name < b.name; });
    for (const AttachedUnit& unit : units) {
        std::fwrite(unit.name.data(), 1, unit.name.size(), stdout);
        std::fputc('\n', stdout);
    }
    std::fflush(stdout);
}

struct WaitResult {
    // WaitForUnit's paths that print a message and give up return without setting a status, so
    // they depend on this initial value.
    int status = kExitFailed;  // meaningful when not chosen
    bool chosen = false;
    AttachedUnit unit{};
};

// Each pass reads the registry afresh and decides before it sleeps. A changed list restarts the
// settle time but does not move the deadline: with changes at 100 and 250 ms the list counts as
// settled at 550 ms, provided the USB start is done by then.
WaitResult WaitForUnit(const TermOptions& options, SystemRegistry& registry, UnitEvents& events,
                       const SignalGate& signals, UsbStart& usbStart) {
    WaitResult result;
    const Clock::time_point deadline = Clock::now() + options.wait;
    Clock::time_point lastChange = Clock::now();
    UnitEvents::Taken taken;
    bool toldWhy = false;
    for (;;) {
        const Clock::time_point now = Clock::now();
        const std::vector<AttachedUnit> attached = AttachedUnits(registry);
        const UnitChoice choice = ChooseUnit(attached, options.unitName);
        const bool settled = usbStart.Started() && now >= lastChange + kSettleTime;
        const bool waitOver = now >= deadline;
        if (options.list) {
            if (!attached.empty() && (settled || waitOver)) {
                PrintNames(attached);
                result.status = kExitDone;
                return result;
            }
            if (waitOver) {
                PrintMessage(NoUnitMessage(attached, ""));
                return result;
            }
        }
        // A unit given by name is taken as soon as it is there; only a choice without a name waits
        // for the list to settle.
        if (choice.outcome == UnitChoice::Outcome::Chosen &&
            (!options.unitName.empty() || settled || waitOver)) {
            result.chosen = true;
            for (const AttachedUnit& unit : attached) {
                if (unit.id == choice.id) result.unit = unit;
            }
            return result;
        }
        if (choice.outcome == UnitChoice::Outcome::Several && (settled || waitOver)) {
            PrintMessage(choice.message);
            return result;
        }
        if (waitOver) {
            PrintMessage(NoUnitMessage(attached, options.unitName));
            return result;
        }
        // A silent wait looks like a hang: once the units there at start are known, say so.
        // The USB library's start may itself wait for a first unit; none has come meanwhile.
        const bool tellWhy =
            !options.list && !toldWhy && choice.outcome == UnitChoice::Outcome::NoneYet;
        if (tellWhy && now >= lastChange + kSettleTime) {
            PrintMessage(WaitingMessage(attached, options.unitName, options.wait.count()));
            toldWhy = true;
        }
        Clock::time_point until = deadline;
        // The sleep ends early, at the settle time, while a choice or the waiting message depends
        // on it. tellWhy was worked out before the message was printed, so toldWhy is tested again
        // to leave out a message just given.
        if (choice.outcome != UnitChoice::Outcome::NoneYet || (tellWhy && !toldWhy)) {
            until = std::min(until, lastChange + kSettleTime);
        }
        const timespec wait = TimeLeft(now, until);
        const Platform::Waitable wake = events.Wake();
        bool woken = false;
        const Platform::WaitOutcome outcome =
            Platform::WaitReady(&wake, 1, &woken, &wait, &signals);
        // Checked before the outcome, so a signal wins over a change that arrives with it.
        if (const int signal = signals.Caught()) {
            result.status = ExitStatusForSignal(signal);
            return result;
        }
        if (outcome == Platform::WaitOutcome::Ready) {
            events.Take(taken);
            // Other events wake the loop too, but they must not put off the settling.
            if (taken.systemsChanged) lastChange = Clock::now();
        }
    }
}

}  // namespace

int RunTerm(const TermOptions& options) {
    SignalGate signals;
    // Declared before usbUnits, whose callback refers to it, so it is destroyed later.
    UnitEvents events;
    if (!ReadyToWait(signals, events.Valid())) return kExitFailed;
    TermUnitSettings unitSettings(options, SettingsFilePath(), Clock::now());
    CaptureFile capture;
    TermCaptureFormat format;
    format.stamps = options.captureStamps ? options.captureStampKind : LineStamps::None;
    format.raw = options.rawCapture;
    std::string error;
    if (!options.captureFile.empty() &&
        !StartTermCapture(capture, unitSettings.CapturePath(), options.force, format, error)) {
        PrintMessage(error);
        return kExitFailed;
    }

    UsbUnits usbUnits(events, options, [&events] { events.PostSystemsChanged(); });
    SystemRegistry* registry = &usbUnits.Registry();

    int status = kExitFailed;
    // A copy, so that the unit's settings can be filled in while the options stay as given.
    TermOptions chosen = options;
    const WaitResult unit = WaitForUnit(options, *registry, events, signals, usbUnits.Start());
    // Declared outside the block because DrainLast is still called after the USB side has stopped.
    // The session is built on unitSession, so it comes second and is destroyed first.
    std::optional<UnitSession> unitSession;
    std::optional<TermSession> session;
    if (unit.chosen) {
        chosen.unitName = unit.unit.name;
        UnitModel model{};
        unitSettings.ForUnit(chosen.unitName,
                             registry->GetSystemModel(unit.unit.id, model.vendorId, model.productId)
                                 ? std::optional<UnitModel>(model)
                                 : std::nullopt,
                             chosen);
        // The format set at the start came from the command line alone. It is set again now that
        // the unit's settings are known, before the unit is opened.
        capture.SetFormat(chosen.captureStamps ? chosen.captureStampKind : LineStamps::None,
                          chosen.rawCapture ? LineEnds::AsReceived : LineEnds::TextMode);
        unitSession.emplace(*registry, unit.unit.id, capture, events.SessionWakes());
        unitSession->JoinReceivedBlocks();
        // Attached before the open, so that the session is in place when the first bytes come; a
        // failed open undoes it.
        unitSession->Attach();
        const OpenResult opened = registry->OpenSystem(unit.unit.id);
        if (opened == OpenResult::Opened) {
            session.emplace(chosen, *registry, *unitSession, events, signals);
            session->FollowSettings(unitSettings);
            status = session->Run();
        } else {
            unitSession->Detach();
            PrintMessage(UnitNotOpenedText(unit.unit.name, opened));
            status = kExitFailed;
        }
    } else {
        status = unit.status;
    }

    // Stops every reader and every callback; nothing reaches `events` afterwards.
    usbUnits.Stop();
    // A run that has already failed is not drained. Otherwise a failed drain turns the status into
    // a failure, even after a signal.
    const bool writeFailed = status == kExitFailed;
    if (session && !writeFailed && !session->DrainLast()) status = kExitFailed;
    // Closed after the drain, and also reached when no unit was opened. A failed close replaces
    // even a status of success.
    if (!StopTermCapture(capture, error)) {
        PrintMessage(error);
        status = kExitFailed;
    }
    return status;
}
