// The site protocol's session over standard input and output: it tells the client which units there
// are (as they come and go), opens and closes them for it, carries the bytes both ways under the
// client's credit, and answers every line written with its result. One thread: the main loop.
// Each opened unit has its session (session/UnitSession): the unit's observers, the batch of its
// received blocks, the account of its lines; the bytes are released as the client takes them.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "platform/StandardInput.h"
#include "remote/FrameCodec.h"
#include "session/UnitSession.h"
#include "term/ServeEvents.h"
#include "term/SignalGate.h"
#include "unit/SystemRegistry.h"

class ServeSession {
public:
    // Lines one unit may have waiting for the writer; the desktop sends one at a time, so more
    // is a broken or hostile client, whose lines would otherwise pile up without bound.
    static constexpr std::size_t kMostUnansweredLines = 256;

    ServeSession(SystemRegistry& registry, ServeEvents& events, const SignalGate& signals,
                 int outputFd);
    ~ServeSession();  // closes the units it opened
    ServeSession(const ServeSession&) = delete;
    ServeSession& operator=(const ServeSession&) = delete;

    // Runs until the client leaves, a frame breaks the protocol, a write fails or a signal
    // comes. Returns the exit status.
    int Run();

private:
    struct Unit {
        SystemId id = 0;
        std::string name;
        bool present = false;
        bool open = false;
        std::uint32_t generation = 0;
        std::uint32_t credit = 0;  // bytes the client may still be sent
        std::string outgoing;      // received, waiting for credit
        // The state changes told after the first `at` bytes of `outgoing`, oldest first.
        struct StateChange {
            std::size_t at = 0;
            bool connected = false;
        };
        std::deque<StateChange> states;
        std::unique_ptr<UnitSession> session;  // while open
    };

    void ScanUnits();
    bool Handle(const Remote::Frame& frame);  // false ends the session (m_error says why)
    void Open(std::uint32_t number);
    void Close(std::uint32_t number);
    void HandleEvent(ServeEvents::Event& event);
    void TakeReceived(Unit& unit);  // into `outgoing`, up to the next state change
    void SendAllowed(std::uint32_t number);
    void Queue(const Remote::Frame& frame);
    bool Flush();  // writes what is queued; false on a write failure
    void CloseAll();

    SystemRegistry& m_registry;
    ServeEvents& m_events;
    const SignalGate& m_signals;
    Platform::StandardInput m_input;
    const int m_outputFd;
    Remote::FrameDecoder m_decoder{Remote::kProtocolVersion};  // takes a later offer, speaks 1
    std::vector<Unit> m_units;  // index = the unit's number in the protocol
    std::string m_out;          // frames waiting to be written
    std::string m_error;        // why the session ended early
};
