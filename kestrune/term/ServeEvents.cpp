/*
 * Gathers what other threads report into one pending batch for a main loop. Each post adds to the
 * batch under the mutex and signals the wake-up if it is not already signalled; `Take` hands the
 * whole batch over and clears the signal under the same lock. So a batch with anything in it has
 * its signal set.
 */
#include "term/ServeEvents.h"

UnitSession::Wakes ServeEvents::SessionWakes(std::uint32_t unit, std::uint32_t generation) {
    // Each wake keeps a copy of this lambda, and with it `this`: the object must outlive the
    // sessions holding the wakes.
    const auto queue = [this, unit, generation](Event event) {
        event.unit = unit;
        event.generation = generation;
        QueueEvent(event);
    };
    UnitSession::Wakes wakes;
    wakes.received = [queue] {
        Event event;
        event.kind = Event::Kind::Data;
        queue(event);
    };
    wakes.connectionChanged = [queue](bool connected) {
        Event event;
        event.kind = Event::Kind::State;
        event.connected = connected;
        queue(event);
    };
    wakes.notWritten = [queue](SendFailure reason) {
        Event event;
        event.kind = Event::Kind::NotWritten;
        event.failure = reason;
        queue(event);
    };
    wakes.written = [queue] {
        Event event;
        event.kind = Event::Kind::Written;
        queue(event);
    };
    return wakes;
}

ServeEvents::ServeEvents() = default;

ServeEvents::~ServeEvents() = default;

void ServeEvents::PostSystemsChanged() {
    std::lock_guard lock(m_mutex);
    m_pending.systemsChanged = true;
    WakeLocked();
}

void ServeEvents::PostUsbProblem(const std::string& text) {
    std::lock_guard lock(m_mutex);
    m_pending.problems.push_back(text);
    WakeLocked();
}

// Only the newest event is compared, so order is kept: Data, Data becomes one event, but Data,
// State, Data of one unit stays three.
void ServeEvents::QueueEvent(Event event) {
    std::lock_guard lock(m_mutex);
    // A unit's wake right after its last says nothing new.
    if (event.kind == Event::Kind::Data && !m_pending.events.empty()) {
        Event& last = m_pending.events.back();
        if (last.kind == Event::Kind::Data && last.unit == event.unit &&
            last.generation == event.generation) {
            // No signal needed: the event still pending has already set it.
            return;
        }
    }
    m_pending.events.push_back(event);
    WakeLocked();
}

void ServeEvents::WakeLocked() {
    if (m_woken) return;
    m_woken = true;
    m_wake.Signal();
}

// The vectors are emptied first, so the swap leaves the pending batch empty.
void ServeEvents::Take(Taken& taken) {
    taken.events.clear();
    taken.problems.clear();
    std::lock_guard lock(m_mutex);
    std::swap(taken.events, m_pending.events);
    std::swap(taken.problems, m_pending.problems);
    taken.systemsChanged = m_pending.systemsChanged;
    m_pending.systemsChanged = false;
    if (m_woken) {
        m_wake.Clear();
        m_woken = false;
    }
}
