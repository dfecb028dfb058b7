/*
 * Serves one client from a single loop. Each round waits for input or a wake-up, handles the
 * units' queued events, then the client's frames, and writes out the frames gathered in `m_out`.
 * Received bytes pass from a unit's session into its `outgoing`, and on into `m_out` as far as the
 * client's credit reaches, with state changes kept in their place among them. Each opening of a
 * unit has a generation of its own, by which events left from an earlier opening are known and
 * dropped.
 */
#include "term/ServeSession.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "diagnostics/Log.h"
#include "platform/WaitReady.h"
#include "term/Messages.h"
#include "term/ServedUnit.h"
#include "term/TermSession.h"

namespace {

using Remote::Frame;
using Remote::FrameType;

Frame UnitFrame(FrameType type, std::uint32_t unit, std::uint32_t value) {
    Frame frame;
    frame.type = type;
    frame.unit = unit;
    frame.value = value;
    return frame;
}

}  // namespace

// The registry, events and signals are kept by reference and must outlive this object: its
// destructor still closes units opened through them.
ServeSession::ServeSession(SystemRegistry& registry, ServeEvents& events, const SignalGate& signals,
                           int outputFd)
    : m_registry(registry), m_events(events), m_signals(signals), m_outputFd(outputFd) {}

ServeSession::~ServeSession() { CloseAll(); }

void ServeSession::CloseAll() {
    for (std::uint32_t number = 0; number < m_units.size(); ++number) Close(number);
}

int ServeSession::Run() {
    // Hello is queued ahead of the units, so it is the first frame the client reads.
    Queue(Remote::HelloFrame());
    ScanUnits();
    if (!Flush()) return kExitFailed;
    ServeEvents::Taken taken;
    std::string input(std::size_t{64} * 1024, '\0');
    for (;;) {
        const Platform::Waitable watched[2] = {m_input.Watch(), m_events.Wake()};
        bool ready[2] = {};
        const Platform::WaitOutcome outcome =
            Platform::WaitReady(watched, 2, ready, nullptr, &m_signals);
        // Looked at before the outcome of the wait: an Ended outcome goes round again and would
        // pass the signal by.
        if (const int signal = m_signals.Caught()) {
            Frame goodbye;
            goodbye.type = FrameType::Goodbye;
            goodbye.bytes = "the site's kestrune-term was stopped";
            Queue(goodbye);
            Flush();
            return ExitStatusForSignal(signal);
        }
        if (outcome == Platform::WaitOutcome::Ended) continue;
        if (outcome == Platform::WaitOutcome::Failed) {
            PrintMessage("serve: poll failed");
            return kExitFailed;
        }
        if (ready[1]) {
            m_events.Take(taken);
            for (const std::string& problem : taken.problems) PrintMessage(problem);
            // One flag stands for any number of changes since the last `Take`; the scan finds them
            // by comparing each unit with what was last told. It runs before the events are
            // handled.
            if (taken.systemsChanged) ScanUnits();
            // Ahead of the client's frames, so results queued by now are still answered when a
            // frame read in this round closes the unit.
            for (ServeEvents::Event& event : taken.events) HandleEvent(event);
        }
        if (ready[0]) {
            const long count = m_input.Read(input.data(), input.size());
            if (count < 0 && (errno == EINTR || errno == EAGAIN)) continue;
            if (count <= 0) {
                Diagnostics::Log(Diagnostics::LogCategory::Unit, "serve: client's stream ended");
                Flush();
                return kExitDone;
            }
            m_decoder.Feed(input.data(), static_cast<std::size_t>(count));
            // One read may bring several frames or only part of one, so frames are taken until the
            // decoder has no whole one left. After a refused frame the rest are left unhandled.
            while (const auto frame = m_decoder.Next()) {
                if (frame->type == FrameType::Goodbye) {
                    Flush();
                    return kExitDone;
                }
                if (!Handle(*frame)) break;
            }
            // A reason already set by `Handle` is kept; the decoder's own is used only when there
            // is none.
            if (m_decoder.Broken() && m_error.empty()) m_error = m_decoder.Error();
            if (!m_error.empty()) {
                PrintMessage("serve: the session ends: " + m_error);
                Frame goodbye;
                goodbye.type = FrameType::Goodbye;
                goodbye.bytes = m_error;
                Queue(goodbye);
                Flush();
                return kExitFailed;
            }
        }
        if (!Flush()) {
            PrintMessage("serve: the client's stream cannot be written");
            return kExitFailed;
        }
    }
}

// Tells the client of each unit that is new, renamed, or has come or gone since it was last told.
// Units are only ever appended to `m_units`, so a number once told keeps its meaning: the third
// unit found is number 2 for the whole session, also while it is detached.
void ServeSession::ScanUnits() {
    for (const SystemId id : m_registry.GetSystemIds()) {
        std::string name;
        if (!m_registry.GetSystemName(id, name)) continue;
        const bool present = m_registry.IsSystemAttached(id);
        std::uint32_t number = 0;
        while (number < m_units.size() && m_units[number].id != id) ++number;
        if (number == m_units.size()) {
            m_units.push_back(Unit{});
            m_units.back().id = id;
            // The opposite of the real state, so the comparison below cannot match. Otherwise a
            // detached unit with an empty name would equal a fresh entry and never be told.
            m_units.back().present = !present;  // told below
        }
        Unit& unit = m_units[number];
        if (unit.present == present && unit.name == name) continue;
        unit.present = present;
        unit.name = name;
        Frame frame = UnitFrame(FrameType::Unit, number, present ? 1 : 0);
        frame.bytes = name;
        Queue(frame);
    }
}

bool ServeSession::Handle(const Frame& frame) {
    if (frame.type == FrameType::Hello) return true;  // the decoder has checked it
    if (frame.type != FrameType::Open && frame.type != FrameType::Close &&
        frame.type != FrameType::Data && frame.type != FrameType::Credit) {
        m_error = "the client sent a frame only a site sends (type " +
                  std::to_string(static_cast<unsigned>(frame.type)) + ")";
        return false;
    }
    // Guards the index below. With three units told, 0 to 2 pass and 3 ends the session; a
    // detached unit still passes, as its number stays valid.
    if (frame.unit >= m_units.size()) {
        m_error =
            "the client named unit " + std::to_string(frame.unit) + ", which it was not told of";
        return false;
    }
    Unit& unit = m_units[frame.unit];
    switch (frame.type) {
        case FrameType::Open:
            Open(frame.unit);
            break;
        case FrameType::Close:
            Close(frame.unit);
            break;
        case FrameType::Data:
            if (!unit.open) {
                // A line for a closed unit is answered, not treated as a broken protocol: the unit
                // may have failed to open while the client was already sending.
                Queue(UnitFrame(FrameType::WriteResult, frame.unit,
                                static_cast<std::uint32_t>(Remote::WriteResult::NotConnected)));
            } else if (unit.session->Lines().Open() >= kMostUnansweredLines) {
                // Checked before sending: with 256 lines unanswered, the next one ends the whole
                // session, not just this unit.
                m_error = "the client sent more than " + std::to_string(kMostUnansweredLines) +
                          " lines without waiting for their answers";
                return false;
            } else {
                unit.session->Send(LineLedger::Source::Typed, frame.bytes);
            }
            break;
        case FrameType::Credit:
            if (unit.open) {
                // Saturates: a client cannot wrap the count round to a small one.
                const std::uint64_t total = std::uint64_t{unit.credit} + frame.value;
                // The sum is made in 64 bits: 4294967290 left plus a grant of 10 is 4294967300,
                // which is stored as 4294967295 instead of wrapping to 4.
                unit.credit = total > UINT32_MAX ? UINT32_MAX : static_cast<std::uint32_t>(total);
                SendAllowed(frame.unit);
            }
            break;
        default:
            break;
    }
    return true;
}

// Opening an open unit changes nothing, so its credit and waiting bytes stay. A new opening starts
// with the initial credit and empty queues. The generation moves on before the session is made,
// because the session's wakes carry it.
void ServeSession::Open(std::uint32_t number) {
    Unit& unit = m_units[number];
    if (unit.open) return;
    ++unit.generation;
    unit.open = true;
    unit.credit = Remote::kInitialCredit;
    unit.outgoing.clear();
    unit.states.clear();
    // The unit's reader may read on only as far as the client takes.
    OpenResult opened = OpenResult::Failed;
    unit.session = OpenServedUnit(m_registry, m_events, unit.id, number, unit.generation, opened);
    if (unit.session == nullptr) {
        // Left closed: the client is told it is not connected, and its lines are answered so
        // until it opens the unit again.
        unit.open = false;
        // Moves on again, so whatever the failed attempt queued no longer matches.
        ++unit.generation;
        PrintMessage(UnitNotOpenedText(unit.name, opened));
        Queue(UnitFrame(FrameType::State, number, 0));
        return;
    }
    // Queued before any event of this opening is handled, as events wait for the main loop: the
    // client reads this state ahead of the unit's first bytes.
    Queue(UnitFrame(FrameType::State, number, m_registry.IsSystemAttached(unit.id) ? 1 : 0));
    Diagnostics::Log(Diagnostics::LogCategory::Unit, "serve: unit %u opened for the client",
                     number);
}

// Bytes still waiting for credit are dropped, not sent. The generation moves on here and again at
// the next opening: opened as 1, the unit is 2 while closed and 3 when reopened, so an event
// marked 1 is never taken for the new opening.
void ServeSession::Close(std::uint32_t number) {
    Unit& unit = m_units[number];
    if (!unit.open) return;
    // After CloseSystem no observer is called; what they queued before carries the old
    // generation and is dropped.
    unit.session->Close();
    unit.open = false;
    unit.outgoing.clear();
    unit.states.clear();
    unit.session.reset();
    ++unit.generation;
    Diagnostics::Log(Diagnostics::LogCategory::Unit, "serve: unit %u closed", number);
}

void ServeSession::HandleEvent(ServeEvents::Event& event) {
    if (event.unit >= m_units.size()) return;
    Unit& unit = m_units[event.unit];
    if (!unit.open || event.generation != unit.generation) return;
    switch (event.kind) {
        case ServeEvents::Event::Kind::Data:
            TakeReceived(unit);
            SendAllowed(event.unit);
            break;
        case ServeEvents::Event::Kind::State:
            // In its place among the bytes: after those of the connection before, ahead of
            // those of the next, also when they wait for credit.
            TakeReceived(unit);
            unit.session->PassStateChange();
            // The change's place is the end of what waits now: with 300 bytes in `outgoing` it is
            // put at 300, and bytes taken after it follow from there.
            unit.states.push_back({unit.outgoing.size(), event.connected});
            TakeReceived(unit);
            SendAllowed(event.unit);
            break;
        case ServeEvents::Event::Kind::Written:
            unit.session->LineWritten();
            Queue(UnitFrame(FrameType::WriteResult, event.unit,
                            static_cast<std::uint32_t>(Remote::WriteResult::Written)));
            break;
        case ServeEvents::Event::Kind::NotWritten:
            unit.session->LineNotWritten();
            Queue(UnitFrame(FrameType::WriteResult, event.unit,
                            static_cast<std::uint32_t>(WriteResultOf(event.failure))));
            break;
    }
}

void ServeSession::TakeReceived(Unit& unit) {
    // Nothing is released before the client has taken it, so this ends at the unit's backlog
    // bound at the latest. At a cut the batch stays awake: the change's event takes the rest.
    do {
        // Takes all the session gives, without a limit, since credit is applied later in
        // `SendAllowed`. When the batch does not come to rest, the loop takes again.
        unit.session->TakeReceived(SIZE_MAX,
                                   [&unit](const PendingBatch::Blocks& blocks, const auto&) {
                                       for (const auto& block : blocks) unit.outgoing += *block;
                                       return true;
                                   });
    } while (!unit.session->ReceivedAtCut() && !unit.session->RestReceived());
}

// Sends in turn the bytes up to the next state change and then the change itself. With 300 bytes
// ahead of a change, 50 after it and a credit of 100, it sends 100 and leaves the change at 200; a
// further credit of 500 sends 200, the change, then the 50.
void ServeSession::SendAllowed(std::uint32_t number) {
    Unit& unit = m_units[number];
    for (;;) {
        while (!unit.states.empty() && unit.states.front().at == 0) {
            // State frames use no credit, so a change with no bytes ahead of it goes out even at a
            // credit of 0.
            Queue(UnitFrame(FrameType::State, number, unit.states.front().connected ? 1 : 0));
            unit.states.pop_front();
        }
        const std::size_t upTo =
            unit.states.empty() ? unit.outgoing.size() : unit.states.front().at;
        const std::size_t count = std::min<std::size_t>(unit.credit, upTo);
        if (count == 0) return;
        Remote::AppendData(number, std::string_view(unit.outgoing).substr(0, count), m_out);
        unit.outgoing.erase(0, count);
        unit.credit -= static_cast<std::uint32_t>(count);
        // Lets the unit's reader go on by as many bytes as were just queued for the client;
        // without it the reader would stop at its backlog bound.
        unit.session->Release(count);
        // Cannot fall below zero: `count` is at most the first change's place, and later changes
        // lie no nearer the front.
        for (Unit::StateChange& change : unit.states) change.at -= count;
    }
}

void ServeSession::Queue(const Frame& frame) { Remote::AppendFrame(frame, m_out); }

// A write may take only part, so it goes on from `done` until all is out. On failure the rest is
// dropped, as part of a frame may already be out and the stream cannot be resumed.
bool ServeSession::Flush() {
    std::size_t done = 0;
    while (done < m_out.size()) {
        const ssize_t written = ::write(m_outputFd, m_out.data() + done, m_out.size() - done);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) {
            m_out.clear();
            return false;
        }
        done += static_cast<std::size_t>(written);
    }
    m_out.clear();
    return true;
}
