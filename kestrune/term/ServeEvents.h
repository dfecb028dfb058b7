// What the units' threads tell a `--serve` session, handed to its main loop the way UnitEvents
// does for one unit: each event is queued with the unit's number and the open generation it
// belongs to, and one wake-up is signalled. The callers only queue and signal. A unit opened
// through its session (session/UnitSession) queues an empty Data event when its batch of received
// blocks stops resting: the blocks are then taken from the session.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/WakeUp.h"
#include "session/UnitSession.h"
#include "unit/ConnectionStateObserver.h"
#include "unit/SendFailureObserver.h"
#include "unit/SystemObserver.h"
#include "usb/UnitListWindow.h"

class ServeEvents : public UnitListWindow {
public:
    struct Event {
        enum class Kind { Data, State, Written, NotWritten };
        Kind kind = Kind::Data;
        std::uint32_t unit = 0;
        std::uint32_t generation = 0;
        bool connected = false;  // State
        SendFailure failure{};   // NotWritten
        std::string bytes;       // Data
    };

    // The observers of one opened unit; they tag what they queue with the unit and generation.
    class UnitObserver final : public SystemObserver,
                               public ConnectionStateObserver,
                               public SendFailureObserver {
    public:
        UnitObserver(ServeEvents& events, std::uint32_t unit, std::uint32_t generation)
            : m_events(events), m_unit(unit), m_generation(generation) {}
        void OnSystemData(std::string* text) override;
        void OnConnectionStateChanged(bool connected) override;
        void OnSendFailed(SendFailure reason) override;
        void OnLineWritten() override;

    private:
        void Queue(Event event);

        ServeEvents& m_events;
        const std::uint32_t m_unit;
        const std::uint32_t m_generation;
    };

    ServeEvents();
    ~ServeEvents();
    ServeEvents(const ServeEvents&) = delete;
    ServeEvents& operator=(const ServeEvents&) = delete;

    bool Valid() const { return m_wake.Valid(); }
    Platform::Waitable Wake() const { return m_wake.Watch(); }

    void PostSystemsChanged() override;
    void PostUsbProblem(const std::string& text) override;
    // The wakes of the session of unit `unit` opened as `generation`: each queues its event.
    UnitSession::Wakes SessionWakes(std::uint32_t unit, std::uint32_t generation);

    struct Taken {
        std::vector<Event> events;
        bool systemsChanged = false;
        std::vector<std::string> problems;
    };
    void Take(Taken& taken);

private:
    void QueueEvent(Event event);
    void WakeLocked();

    Platform::WakeUp m_wake;
    std::mutex m_mutex;  // guards what follows
    Taken m_pending;
    bool m_woken = false;
};
