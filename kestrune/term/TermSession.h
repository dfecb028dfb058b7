// The connected part of a run: lines from standard input or the keyboard go to the unit,
// paced; what the unit sends goes to standard output (the unit's session captures it); the unit
// is followed when it goes away and comes back. A view over the unit's session
// (session/UnitSession): one thread, like the desktop program's window message loop; the unit's
// threads reach it only through UnitEvents.
#pragma once

#include <chrono>
#include <optional>
#include <string>

#include "pacing/LinePacer.h"
#include "platform/StandardInput.h"
#include "session/UnitSession.h"
#include "term/InputLines.h"
#include "term/KeyboardInput.h"
#include "term/SignalGate.h"
#include "term/TermOptions.h"
#include "term/UnitEvents.h"

class SystemRegistry;
class TermUnitSettings;

inline constexpr int kExitDone = 0;
inline constexpr int kExitFailed = 1;
inline constexpr int kExitUsage = 2;
inline constexpr int kExitPromptTimeout = 3;
inline constexpr int kExitUnitGone = 4;

class TermSession {
public:
    // `session` is attached and its unit open.
    TermSession(const TermOptions& options, SystemRegistry& registry, UnitSession& session,
                UnitEvents& events, const SignalGate& signals);

    // Runs until input has ended and the unit is quiet, the user quits, a signal or a
    // failure; returns the exit status.
    int Run();
    // The settings file's pace for the unit, followed while the run goes on.
    void FollowSettings(TermUnitSettings& settings) { m_unitSettings = &settings; }
    // After the registry is gone: writes out what arrived last, and touches no unit. False on
    // a failure.
    bool DrainLast();
    // The writer's account of the lines sent: written, not written, still open.
    const LineLedger& Lines() const { return m_session.Lines(); }
    using Clock = LinePacer::Clock;

    ~TermSession();
    TermSession(const TermSession&) = delete;
    TermSession& operator=(const TermSession&) = delete;

private:
    std::optional<int> Step();
    void BeginTyping();
    void Tell(const std::string& message);
    void MeasureScreen();
    void ToScreen(const std::string& bytes) const;
    std::optional<int> TakeEvents(Clock::time_point now);
    // Shows and captures what waits; false on a failure (said already).
    bool TakeReceived();
    bool WriteReceived(const std::string& bytes);
    void TakeReports(Clock::time_point now);
    std::optional<int> FollowConnection();
    std::optional<int> ReadInput(Clock::time_point now);
    void SendReadyLines(Clock::time_point now);
    std::optional<Clock::time_point> NextDeadline() const;

    const TermOptions& m_options;
    SystemRegistry& m_registry;
    UnitSession& m_session;
    const SystemId m_id;
    UnitEvents& m_events;
    const SignalGate& m_signals;

    TerminalMode m_terminal;
    Platform::StandardInput m_input;
    std::optional<KeyboardLine> m_keyboard;
    int m_screen = -1;  // where the typed line is drawn; -1: nowhere
    bool m_messagesOnScreen = false;
    // Standard output and error are one file (a terminal, `2>&1`), and the unit's last line there
    // is unfinished: a message starts on a line of its own.
    bool m_messagesJoinOutput = false;
    bool m_outputMidLine = false;
    InputLines m_lines;
    LinePacer m_pacer;
    UnitEvents::Taken m_taken;
    std::string m_received;  // the blocks of one take, joined; reused
    bool m_inputEnded = false;
    bool m_connected = false;
    Clock::time_point m_lastActivity;
    TermUnitSettings* m_unitSettings = nullptr;
    std::optional<PacingRule> m_nextPacing;  // taken once no reply is awaited
};
