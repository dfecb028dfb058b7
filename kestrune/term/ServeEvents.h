// What the units' threads tell a main loop of many units (--serve, --run, --log-all), through each
// unit's session (session/UnitSession, the units' observer): each event is queued with the unit's
// number and the open generation it belongs to, and one wake-up is signalled. The callers only
// queue and signal. A Data event carries no bytes: it says the unit's batch of received blocks
// stopped resting, and the blocks are taken from the session.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "platform/WakeUp.h"
#include "session/UnitSession.h"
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
