/*
 * Sends lines to many units at once from a single event loop, either as a run with a table of
 * results or as a snapshot of one reply per unit. RunOverUnits checks the options and builds the
 * script; Run::Go then finds the units and loops. In each round Advance sends what is due and ends
 * finished units, StartUnits fills the freed places, and TakeEvents feeds received bytes and state
 * changes to each unit's UnitRun. A unit's index in m_units names it in events, progress and
 * results, so the list must not change once units are started.
 */
#include "term/RunOverUnits.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>
#include <optional>

#include "capture/CaptureNames.h"
#include "pacing/CommandFile.h"
#include "pacing/SplitLines.h"
#include "platform/ConsoleMode.h"
#include "platform/WaitReady.h"
#include "runs/RunReport.h"
#include "runs/SnapshotDiff.h"
#include "runs/SnapshotStore.h"
#include "session/UnitSession.h"
#include "sites/RemoteSites.h"
#include "term/Messages.h"
#include "term/RunProgress.h"
#include "term/ServeEvents.h"
#include "term/SignalGate.h"
#include "term/TermCapture.h"
#include "term/TermSession.h"
#include "term/TimeLeft.h"
#include "term/UsbUnits.h"
#include "unit/SystemRegistry.h"

namespace {

using Clock = std::chrono::steady_clock;

// With --all, units present at start may still be arriving one by one: the run takes the list
// once it has stayed the same this long.
constexpr std::chrono::milliseconds kSettleTime(300);
// How often a terminal's progress lines are drawn again.
constexpr std::chrono::milliseconds kProgressEvery(200);

// One unit's way through the run. It goes from Waiting to Running when its open succeeds, or
// straight to Done with a result saying why not. While it is Running, `run`, `session` and
// `script` are all set, and the code uses them without checking.
struct RunUnit {
    enum class Phase { Waiting, Running, Done };

    std::string name;
    SystemId id = 0;
    bool found = false;
    Phase phase = Phase::Waiting;
    std::optional<UnitRun> run;
    // Declared before the session that is built on it, so it is destroyed after the session.
    CaptureFile capture;
    std::unique_ptr<UnitSession> session;  // from the open on; its observers, batch and lines
    Clock::time_point started{};
    // A unit greets when it is opened and when it comes back: the next line waits until it has
    // been quiet for --idle, or the greeting's prompt would end that line's reply.
    Clock::time_point quietAt{};
    // True from the open, or from a return, until the next line is sent. Meanwhile each batch of
    // received bytes moves quietAt on.
    bool greeting = true;
    std::optional<UnitRunResult> result;
    // Starts at the largest value, which no real count equals, so the first comparison in Advance
    // shows progress even with 0 lines written.
    std::size_t shownWritten = static_cast<std::size_t>(-1);
    std::string reply;                        // the last line's, once the unit has passed
    std::shared_ptr<const RunScript> script;  // the run's, or a snapshot's command for its model
};

// Uses the steady clock, so setting the machine's time during a run does not distort a unit's
// duration.
std::chrono::milliseconds Since(Clock::time_point then) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - then);
}

// Uses the system clock, since a snapshot is saved under a time that must mean something after
// this process has ended.
std::int64_t WallClockMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// A snapshot's lines; an empty one is an empty listing, not a refused file.
bool ReadSnapshotLines(const std::string& path, std::vector<std::string>& lines,
                       std::string& reason) {
    if (ReadCommandFile(path, lines, reason)) return true;
    // An empty file is told from other failures by this exact wording, so it must match the reason
    // ReadCommandFile gives.
    if (reason != "it is empty") return false;
    lines.clear();
    return true;
}

bool WriteReport(const std::string& path, const std::string& text) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file << text;
    // Closed before the check, because buffered bytes may reach the disk only now and fail only
    // now. A file that could not be opened is caught by the same check, as writing to a failed
    // stream leaves it failed.
    file.close();
    if (file) return true;
    PrintMessage("cannot write the report " + path);
    return false;
}

// Holds the state of one run. Snapshots, when wanted, must be called before Go, which reads the
// mode while starting units and again when choosing the output.
class Run {
public:
    Run(const TermOptions& options, std::shared_ptr<const RunScript> script)
        : m_options(options), m_script(std::move(script)) {}
    // Makes the run a snapshot: the replies kept and compared instead of a table of results.
    void Snapshots(std::vector<ReplyPattern> ignore,
                   std::optional<std::vector<std::string>> against) {
        m_snapshots = true;
        m_ignore = std::move(ignore);
        m_against = std::move(against);
    }

    int Go();

private:
    bool FindUnits(SystemRegistry& registry, UsbUnits& usbUnits);
    void StartUnits(SystemRegistry& registry);
    void TakeEvents(Clock::time_point now);
    void TakeReceived(RunUnit& unit, Clock::time_point now);
    void Advance(Clock::time_point now);
    void End(RunUnit& unit);
    void StopAll(SystemRegistry& registry);
    std::optional<Clock::time_point> NextDeadline() const;
    bool AllDone() const;
    int KeepSnapshots(const std::vector<UnitRunResult>& results);
    // The one line a snapshot sends to this unit: --command, else its model's, else the
    // settings file's; null when there is none.
    std::shared_ptr<const RunScript> SnapshotScript(SystemRegistry& registry,
                                                    const RunUnit& unit) const;

    // Kept by reference: the options must outlive the run.
    const TermOptions& m_options;
    // In a snapshot this script is not what gets sent; it gives the line count for units that were
    // not reached.
    const std::shared_ptr<const RunScript> m_script;
    SignalGate m_signals;
    ServeEvents m_events;
    ServeEvents::Taken m_taken;
    std::vector<std::unique_ptr<RunUnit>> m_units;
    std::optional<RunProgress> m_progress;
    // How many units are in the Running phase: raised at the end of StartUnits' success path and
    // lowered in End.
    std::size_t m_running = 0;
    bool m_stopping = false;
    int m_signal = 0;
    // Set by trouble that a unit's own result may not show, such as a capture or report that could
    // not be written. It spoils the exit status even when all units passed.
    bool m_failed = false;
    bool m_snapshots = false;
    std::vector<ReplyPattern> m_ignore;
    std::optional<std::vector<std::string>> m_against;
};

// Fills m_units for --all, or marks the named units that are attached. It returns false only when
// a signal came. True does not mean that all were found: at the deadline the missing ones keep
// `found` false, and StartUnits gives them their result.
bool Run::FindUnits(SystemRegistry& registry, UsbUnits& usbUnits) {
    const Clock::time_point deadline = Clock::now() + m_options.wait;
    Clock::time_point lastChange = Clock::now();
    bool toldWaiting = false;
    for (;;) {
        const Clock::time_point now = Clock::now();
        // Read afresh in each round, so a unit that left while the list was settling is not taken.
        std::vector<std::pair<SystemId, std::string>> attached;
        for (const SystemId id : registry.GetSystemIds()) {
            std::string name;
            if (registry.IsSystemAttached(id) && registry.GetSystemName(id, name)) {
                attached.emplace_back(id, name);
            }
        }
        bool ready = false;
        if (m_options.runAll) {
            ready =
                usbUnits.Start().Started() && !attached.empty() && now >= lastChange + kSettleTime;
            // Normally the list must have stayed the same for kSettleTime: with the last change at
            // 250 ms it is taken from 550 ms on. At the deadline it is taken as it stands, settled
            // or not, and possibly empty.
            if (ready || now >= deadline) {
                // Sorted by name, so progress and results come in the same order however the units
                // arrived.
                std::sort(attached.begin(), attached.end(),
                          [](const auto& a, const auto& b) { return a.second < b.second; });
                for (const auto& [id, name] : attached) {
                    auto unit = std::make_unique<RunUnit>();
                    unit->name = name;
                    unit->id = id;
                    unit->found = true;
                    m_units.push_back(std::move(unit));
                }
                if (m_units.empty()) PrintMessage("no unit is attached (within --wait)");
                return true;
            }
        } else {
            ready = true;
            // `found` is not cleared again, so each name has to turn up once within the wait, not
            // all in the same round. The id is refreshed in each round in which the unit is
            // attached.
            for (std::unique_ptr<RunUnit>& unit : m_units) {
                for (const auto& [id, name] : attached) {
                    if (name == unit->name) {
                        unit->id = id;
                        unit->found = true;
                    }
                }
                ready = ready && unit->found;
            }
            if (ready || now >= deadline) return true;
            // Told once, and only after the list has settled, so units that are just arriving are
            // not reported as missing.
            if (!toldWaiting && now >= lastChange + kSettleTime && usbUnits.Start().Started()) {
                toldWaiting = true;
                std::string missing, present;
                for (const std::unique_ptr<RunUnit>& unit : m_units) {
                    if (!unit->found)
                        missing += (missing.empty() ? "\"" : ", \"") + unit->name + "\"";
                }
                for (const auto& [id, name] : attached) {
                    present += (present.empty() ? "\"" : ", \"") + name + "\"";
                }
                PrintMessage("waiting up to " + std::to_string(m_options.wait.count()) + " s for " +
                             missing + " (attached: " + (present.empty() ? "none" : present) + ")");
            }
        }
        // Sleeps at most kSettleTime even without an event, because settling and the deadline are
        // reached by time passing alone.
        timespec wait = TimeLeft(now, std::min(deadline, now + kSettleTime));
        const Platform::Waitable wake = m_events.Wake();
        bool woken = false;
        Platform::WaitReady(&wake, 1, &woken, &wait, &m_signals);
        if (const int signal = m_signals.Caught()) {
            m_signal = signal;
            return false;
        }
        if (woken) {
            m_events.Take(m_taken);
            for (const std::string& problem : m_taken.problems) PrintMessage(problem);
            // Only a change of units restarts the settling; another wake leaves it running.
            if (m_taken.systemsChanged) lastChange = Clock::now();
        }
    }
}

// Starts waiting units in list order while there are free places. A unit that cannot start gets
// its result here and takes no place: with two allowed and the first unit missing, the second and
// third both start in this one call.
void Run::StartUnits(SystemRegistry& registry) {
    for (std::size_t index = 0; index < m_units.size(); ++index) {
        // This also holds while stopping: with all places taken, the waiting units are not reached
        // yet. Go calls again after each Advance, and they are ended once a place is free.
        if (m_running >= static_cast<std::size_t>(m_options.runParallel)) return;
        RunUnit& unit = *m_units[index];
        if (unit.phase != RunUnit::Phase::Waiting) continue;
        // Set ahead of the checks, so each early `continue` below leaves the unit finished. Only
        // the path to the end changes it to Running.
        unit.phase = RunUnit::Phase::Done;
        if (m_stopping) {
            unit.result = NotReached(unit.name, "the run was stopped before it began",
                                     m_script->steps.size());
        } else if (!unit.found) {
            unit.result =
                NotReached(unit.name, "no unit of that name is attached", m_script->steps.size());
        }
        if (unit.result) {
            m_progress->Ended(index, ResultText(*unit.result));
            continue;
        }
        // Known before anything is opened: a unit without a command is left alone.
        unit.script = m_snapshots ? SnapshotScript(registry, unit) : m_script;
        // Ended before the capture file is created, so such a unit leaves no file behind.
        if (!unit.script) {
            unit.result = NotReached(unit.name,
                                     "no snapshot command for its model (--command, or "
                                     "snapshot-command= in the settings file)",
                                     1);
            m_progress->Ended(index, ResultText(*unit.result));
            continue;
        }
        if (!m_options.captureDir.empty()) {
            const std::string path =
                m_options.captureDir + "/" + FileNameOfUnit(unit.name) + ".txt";
            std::string error;
            TermCaptureFormat format;
            format.stamps = m_options.captureStamps ? m_options.captureStampKind : LineStamps::None;
            format.raw = m_options.rawCapture;
            // The capture must be started first, as the session is built on it. If that fails the
            // unit is not opened, so it does not run without the record that was asked for.
            if (!StartTermCapture(unit.capture, path, true, format, error)) {
                unit.result = NotReached(unit.name, error, m_script->steps.size());
                m_progress->Ended(index, ResultText(*unit.result));
                m_failed = true;
                continue;
            }
        }
        unit.session = std::make_unique<UnitSession>(
            registry, unit.id, unit.capture,
            m_events.SessionWakes(static_cast<std::uint32_t>(index), 0));
        // A unit that goes and comes back: its greeting follows the news that it is back.
        unit.session->CutAtStateChanges();
        // Attached before the open, since the unit may begin its greeting at once.
        unit.session->Attach();
        const OpenResult opened = registry.OpenSystem(unit.id);
        if (opened != OpenResult::Opened) {
            // Taken down in reverse: the session goes before the capture file it was using. An
            // error in closing is not told, as the failed open is the reason given.
            unit.session->Detach();
            unit.session.reset();
            std::string error;
            StopTermCapture(unit.capture, error);
            unit.result =
                NotReached(unit.name, UnitNotOpenedText(unit.name, opened), m_script->steps.size());
            m_progress->Ended(index, ResultText(*unit.result));
            continue;
        }
        RunRules rules;
        rules.pacing.lineDelay = m_options.lineDelay;
        rules.pacing.prompt = m_options.prompt;
        rules.pacing.replyTimeout =
            std::chrono::duration_cast<std::chrono::milliseconds>(m_options.timeout);
        rules.keepGoing = m_options.keepGoing;
        rules.resume = m_options.resume;
        unit.run.emplace(unit.script, rules);
        unit.phase = RunUnit::Phase::Running;
        unit.started = Clock::now();
        // Even a silent unit gets the full idle time before its first line. With --idle at 500 ms,
        // bytes that come at 200 ms move the moment to 700 ms.
        unit.quietAt = unit.started + m_options.idle;
        ++m_running;
        m_progress->Started(index, unit.script->steps.size());
    }
}

// Hands what was posted to the units. It only records what happened; lines are sent and units
// ended by the Advance that follows in Go.
void Run::TakeEvents(Clock::time_point now) {
    m_events.Take(m_taken);
    for (const std::string& problem : m_taken.problems) PrintMessage(problem);
    for (ServeEvents::Event& event : m_taken.events) {
        if (event.unit >= m_units.size()) continue;
        RunUnit& unit = *m_units[event.unit];
        // Events may still be queued for a unit that has already ended; they are dropped.
        if (unit.phase != RunUnit::Phase::Running) continue;
        switch (event.kind) {
            case ServeEvents::Event::Kind::Data:
                TakeReceived(unit, now);
                break;
            case ServeEvents::Event::Kind::State:
                // The bytes of the connection before first, those of the next after.
                TakeReceived(unit, now);
                // Steps past the change at which the take above stopped, so the take below can
                // reach the bytes after it.
                unit.session->PassStateChange();
                if (event.connected) {
                    // The unit greets anew, so the next line is held back again. This is set
                    // before the second take, whose bytes belong to that greeting and move quietAt
                    // on.
                    unit.greeting = true;
                    unit.quietAt = now + m_options.idle;
                    unit.run->OnUnitBack();
                } else {
                    unit.run->OnUnitGone();
                }
                TakeReceived(unit, now);
                break;
            case ServeEvents::Event::Kind::Written:
                // The session and the run each keep account of the line, so both are told how it
                // ended.
                unit.session->LineWritten();
                unit.run->OnWritten(now);
                break;
            case ServeEvents::Event::Kind::NotWritten:
                unit.session->LineNotWritten();
                unit.run->OnNotWritten(event.failure);
                break;
        }
    }
}

// What waits up to the next change of state: captured and released by the session.
void Run::TakeReceived(RunUnit& unit, Clock::time_point now) {
    const UnitSession::Taken taken = unit.session->TakeReceived(
        SIZE_MAX, [&](const PendingBatch::Blocks& blocks, const PendingBatch::Arrivals&) {
            // Only a greeting delays the next line this way. Once a line has been sent, the bytes
            // are its reply, and UnitRun judges when that is complete.
            if (unit.greeting) unit.quietAt = now + m_options.idle;
            for (const auto& block : blocks) unit.run->OnReceived(*block, now);
            return true;
        });
    // A failed capture is told and fails the run as a whole, but the unit goes on with its lines.
    if (taken.captureEnded) {
        PrintMessage(CaptureWriteError(taken.captureReason));
        m_failed = true;
    }
    // At a cut the batch stays awake: the change's own event takes the rest.
    if (!unit.session->ReceivedAtCut()) unit.session->RestOrWakeAgain();
}

// Moves each running unit on to `now`: first what time alone decides, then the lines that are due,
// then its end or its progress. It must be called after events as well as at deadlines, since
// either can make the next line due.
void Run::Advance(Clock::time_point now) {
    for (std::size_t index = 0; index < m_units.size(); ++index) {
        RunUnit& unit = *m_units[index];
        if (unit.phase != RunUnit::Phase::Running) continue;
        UnitRun& run = *unit.run;
        run.OnTime(now);
        // Next is not asked before the unit has been quiet long enough. After that the loop goes
        // on until Next has no line to give at this moment.
        while (const std::optional<std::size_t> step =
                   now >= unit.quietAt ? run.Next(now) : std::nullopt) {
            unit.greeting = false;
            std::string line = run.Script().steps[*step].line;
            // A carriage return ends the line, as the Enter key does on a terminal.
            line.push_back('\r');
            run.OnHandedOver(now);
            unit.session->Send(LineLedger::Source::Paced, std::move(line));
        }
        if (run.Finished()) {
            // End sets the result that the next line reads.
            End(unit);
            m_progress->Ended(index, ResultText(*unit.result));
        } else if (run.Written() != unit.shownWritten) {
            unit.shownWritten = run.Written();
            m_progress->AtLine(index, run.Written(), run.Total());
        }
    }
}

// Closes the session before the capture, so nothing more is written to a capture that has ended.
// The result is taken from the run afterwards, and the place is given back for the next waiting
// unit.
void Run::End(RunUnit& unit) {
    unit.session->Close();
    std::string error;
    if (!StopTermCapture(unit.capture, error)) {
        PrintMessage(error);
        m_failed = true;
    }
    unit.result = ResultOf(unit.name, *unit.run, Since(unit.started));
    // Kept for passed units only, the same ones whose reply KeepSnapshots saves.
    if (unit.run->GetState() == UnitRun::State::Passed) unit.reply = unit.run->Reply();
    unit.phase = RunUnit::Phase::Done;
    --m_running;
}

void Run::StopAll(SystemRegistry& registry) {
    // Set before StartUnits is called, which would otherwise open the waiting units. Running units
    // are only asked to stop; Advance ends each one when its run reports that it has finished.
    m_stopping = true;
    for (const std::unique_ptr<RunUnit>& unit : m_units) {
        if (unit->phase == RunUnit::Phase::Running) unit->run->Stop();
    }
    StartUnits(registry);  // the waiting ones end as not begun
}

// The earliest moment at which a running unit needs Advance. A unit still greeting counts with its
// quietAt, the others with their run's own deadline: 80 ms left for one and 50 ms for another give
// the latter. Without a value, no unit is waiting for a time.
std::optional<Clock::time_point> Run::NextDeadline() const {
    const Clock::time_point now = Clock::now();
    std::optional<Clock::time_point> next;
    for (const std::unique_ptr<RunUnit>& unit : m_units) {
        if (unit->phase != RunUnit::Phase::Running) continue;
        if (unit->greeting && unit->quietAt > now) {
            next = next ? std::min(*next, unit->quietAt) : unit->quietAt;
        } else if (const std::optional<Clock::time_point> deadline = unit->run->NextDeadline()) {
            next = next ? std::min(*next, *deadline) : *deadline;
        }
    }
    return next;
}

// Also true for an empty list, so a run that found no units skips the loop in Go.
bool Run::AllDone() const {
    return std::all_of(m_units.begin(), m_units.end(), [](const std::unique_ptr<RunUnit>& unit) {
        return unit->phase == RunUnit::Phase::Done;
    });
}

// Carries the run from the search for units to the exit status. Named units are listed before the
// search, so those that do not turn up still get a row and a result; with --all the search makes
// the list.
int Run::Go() {
    if (!ReadyToWait(m_signals, m_events.Valid())) return kExitFailed;
    for (const std::string& name : m_options.runUnits) {
        auto unit = std::make_unique<RunUnit>();
        unit->name = name;
        m_units.push_back(std::move(unit));
    }
    UsbUnits usbUnits(m_events, m_options, [this] { m_events.PostSystemsChanged(); });
    SystemRegistry& registry = usbUnits.Registry();
    // After the USB start has set who hears of units coming and going: the sites' too.
    RemoteSites sites;
    sites.Start(m_options.sites);
    // False means that a signal ended the search. Nothing was started then, and each listed unit
    // gets its result further down.
    if (FindUnits(registry, usbUnits)) {
        std::vector<std::string> names;
        for (const std::unique_ptr<RunUnit>& unit : m_units) names.push_back(unit->name);
        // Must exist before StartUnits, which reports to it. Names and units are in the same
        // order, so one index serves both.
        m_progress.emplace(names, Platform::IsTerminal(STDERR_FILENO));
        StartUnits(registry);
        Clock::time_point nextShow = Clock::now();
        while (!AllDone()) {
            const Clock::time_point now = Clock::now();
            // Before StartUnits, so a place freed by a unit that ends now is filled in the same
            // round.
            Advance(now);
            StartUnits(registry);
            if (now >= nextShow) {
                m_progress->Show();
                nextShow = now + kProgressEvery;
            }
            // Asked again because the last unit may just have ended; the wait below would then
            // hold up the end of the run for nothing.
            if (AllDone()) break;
            std::optional<Clock::time_point> until = NextDeadline();
            // Sleeps until a unit is due or the progress is to be drawn, whichever comes first: a
            // deadline in 350 ms and a drawing in 120 ms give 120 ms.
            until = until ? std::min(*until, nextShow) : nextShow;
            timespec wait = TimeLeft(now, *until);
            const Platform::Waitable wake = m_events.Wake();
            bool woken = false;
            // Once stopping, a further request changes nothing: each unit ends after its line.
            Platform::WaitReady(&wake, 1, &woken, &wait, m_stopping ? nullptr : &m_signals);
            // Only the first signal is acted on, and it is kept for the exit status.
            if (!m_stopping) {
                if (const int signal = m_signals.Caught()) {
                    m_signal = signal;
                    PrintMessage("stopping: each unit ends after the line it is at");
                    StopAll(registry);
                }
            }
            if (woken) TakeEvents(Clock::now());
        }
        // A snapshot's diffs and a run's table go to standard output.
        m_progress->Finish(!m_snapshots && Platform::IsTerminal(STDOUT_FILENO));
    }
    // Stopped before the USB side, the reverse of the order in which they were started.
    sites.Stop();
    usbUnits.Stop();

    // One result for each unit in the order of m_units; KeepSnapshots pairs the two lists by
    // index.
    std::vector<UnitRunResult> results;
    for (const std::unique_ptr<RunUnit>& unit : m_units) {
        results.push_back(unit->result
                              ? *unit->result
                              : NotReached(unit->name, "the run was stopped before it began",
                                           m_script->steps.size()));
    }
    if (m_snapshots) return KeepSnapshots(results);
    const std::string table = ResultTable(results);
    std::fwrite(table.data(), 1, table.size(), stdout);
    std::fflush(stdout);
    // A report that fails does not keep the other from being written.
    if (!m_options.reportJson.empty() && !WriteReport(m_options.reportJson, ResultJson(results))) {
        m_failed = true;
    }
    if (!m_options.reportJUnit.empty() &&
        !WriteReport(m_options.reportJUnit, ResultJUnit(results))) {
        m_failed = true;
    }
    // A signal decides the status even if all units passed. Otherwise an empty list counts as
    // failed, so a run that reached nothing does not look like a success.
    if (m_signal != 0) return ExitStatusForSignal(m_signal);
    return AllPassed(results) && !m_failed && !results.empty() ? kExitDone : kExitFailed;
}

std::shared_ptr<const RunScript> Run::SnapshotScript(SystemRegistry& registry,
                                                     const RunUnit& unit) const {
    std::string command = m_options.snapshotCommand;
    std::uint16_t vendorId = 0;
    std::uint16_t productId = 0;
    // A command given by --command skips the models altogether. The loop does not stop at a match,
    // so of two entries for the same model the later one is used.
    if (!m_options.snapshotCommandGiven && registry.GetSystemModel(unit.id, vendorId, productId)) {
        for (const ModelCommand& model : m_options.snapshotModelCommands) {
            if (model.model.vendorId == vendorId && model.model.productId == productId) {
                command = model.command;
            }
        }
    }
    // Null tells StartUnits to end the unit without opening it.
    if (command.empty()) return nullptr;
    auto script = std::make_shared<RunScript>();
    script->steps.push_back(RunStep{command, 1, {}, {}, std::nullopt});
    return script;
}

// Saves each passed unit's reply and compares it with an earlier one. The status is kExitDone when
// nothing changed, kExitFailed when something did, and kExitUsage when a unit could not be
// reached, saved or compared. One unit's trouble does not keep the others from being handled.
int Run::KeepSnapshots(const std::vector<UnitRunResult>& results) {
    bool changed = false;
    bool failed = m_failed || results.empty();
    for (std::size_t i = 0; i < results.size(); ++i) {
        const RunUnit& unit = *m_units[i];
        if (results[i].outcome != UnitRunResult::Outcome::Passed) {
            PrintMessage(unit.name + ": no snapshot: " + ResultText(results[i]));
            failed = true;
            continue;
        }
        // The echo is looked for with the line this unit was sent, which may differ from unit to
        // unit by model.
        const std::string reply = WithoutEcho(unit.reply, unit.script->steps.front().line);
        const std::string folder = SnapshotFolder(m_options.snapshotDir, unit.name);
        std::optional<std::string> previous;
        std::string reason;
        std::string saved;
        // The latest snapshot must be looked up before the new one is saved. The other way round,
        // the new one would be found and compared with itself.
        if (!LatestSnapshot(folder, previous, reason) ||
            !SaveSnapshot(folder, reply, WallClockMs(), saved, reason)) {
            std::string message = unit.name;
            message += ": cannot keep the snapshot in " + folder + ": ";
            message += reason;
            PrintMessage(message);
            failed = true;
            continue;
        }
        // The file given for comparison comes before the unit's own latest snapshot. Null means
        // there is neither, as at the first snapshot of a unit.
        const std::string* against = m_against  ? &m_options.snapshotAgainst
                                     : previous ? &*previous
                                                : nullptr;
        // Neither a change nor a failure: the first snapshot leaves the exit status as it was.
        if (against == nullptr) {
            PrintMessage(unit.name + ": first snapshot, kept as " + saved + "; nothing to compare");
            continue;
        }
        std::vector<std::string> before;
        if (m_against) {
            // Read once before the run, so all units are compared with the same lines.
            before = *m_against;
        } else if (!ReadSnapshotLines(*previous, before, reason)) {
            PrintMessage("cannot read " + *previous + ": " + reason);
            failed = true;
            continue;
        }
        const std::vector<std::string> after = SplitLines(reply);
        const std::string diff = SnapshotDiff({*against, &before}, {saved, &after}, m_ignore);
        // The reply was saved above all the same, so the next run compares with this one.
        if (diff.empty()) {
            PrintMessage(unit.name + ": no change since " + *against);
            continue;
        }
        changed = true;
        std::fwrite(diff.data(), 1, diff.size(), stdout);
    }
    std::fflush(stdout);
    // A signal comes first, then trouble, then change, so a status that reports a change also says
    // that all units were compared.
    if (m_signal != 0) return ExitStatusForSignal(m_signal);
    if (failed) return kExitUsage;
    return changed ? kExitFailed : kExitDone;
}

}  // namespace

// Checks what can be checked before a unit is touched: the folder, the patterns, the file to
// compare with and the command file. Each refusal prints its reason and returns kExitUsage.
int RunOverUnits(const TermOptions& options) {
    if (!options.captureDir.empty()) {
        struct stat folder {};
        if (::stat(options.captureDir.c_str(), &folder) != 0 || !S_ISDIR(folder.st_mode)) {
            PrintMessage("--capture-dir: " + options.captureDir + " is not a folder");
            return kExitUsage;
        }
    }
    auto script = std::make_shared<RunScript>();
    std::string reason;
    if (options.snapshot) {
        // One command from any source is enough to begin. A unit for which none applies is turned
        // down on its own in StartUnits.
        if (options.snapshotCommand.empty() && options.snapshotModelCommands.empty()) {
            PrintMessage(
                "--snapshot needs --command=LINE or snapshot-command= in the settings file");
            return kExitUsage;
        }
        std::vector<ReplyPattern> ignore;
        for (const std::string& source : options.snapshotIgnore) {
            std::optional<ReplyPattern> pattern = ReplyPattern::Compile(source, reason);
            if (!pattern) {
                std::string message = "--ignore=" + source;
                message += ": the pattern is not valid: ";
                message += reason;
                PrintMessage(message);
                return kExitUsage;
            }
            ignore.push_back(std::move(*pattern));
        }
        std::optional<std::vector<std::string>> against;
        // emplace runs only when a file was named, so `against` having a value is what says a
        // comparison file was given. An empty file gives a value with no lines, and each reply is
        // then compared with an empty listing.
        if (!options.snapshotAgainst.empty() &&
            !ReadSnapshotLines(options.snapshotAgainst, against.emplace(), reason)) {
            PrintMessage("cannot compare with " + options.snapshotAgainst + ": " + reason);
            return kExitUsage;
        }
        script->steps.push_back(RunStep{options.snapshotCommand, 1, {}, {}, std::nullopt});
        Run run(options, std::move(script));
        run.Snapshots(std::move(ignore), std::move(against));
        return run.Go();
    }
    std::vector<std::string> lines;
    if (!ReadCommandFile(options.runFile, lines, reason)) {
        PrintMessage("cannot run " + options.runFile + ": " + reason);
        return kExitUsage;
    }
    // The script is filled in here, while it can still be changed; Run takes it as const.
    if (!ParseRunScript(lines, *script, reason)) {
        PrintMessage("cannot run " + options.runFile + ": " + reason);
        return kExitUsage;
    }
    Run run(options, std::move(script));
    return run.Go();
}
