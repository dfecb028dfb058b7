// One send of many lines to a unit, paced. At most one line is with the unit's writer at a
// time: every line handed over is reported written or not written, in order, so the send always
// knows which line it is at, goes on from the first line not written after the unit was pulled
// out and came back, and names the line that stopped it.
#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "pacing/LinePacer.h"
#include "unit/SendFailureObserver.h"

class PacedSend {
public:
    using Clock = LinePacer::Clock;

    enum class Outcome {
        Running,
        Done,
        Cancelled,
        NotTaken,  // the unit did not take a line (Failure() says why)
        NoReply,   // the echo or the prompt did not arrive in time
    };

    // `lines` without carriage returns.
    PacedSend(std::vector<std::string> lines, PacingRule rule);

    // The line that may go now, when one may: the caller hands it over (with its carriage
    // return) and calls OnHandedOver.
    std::optional<std::size_t> Next(Clock::time_point now) const;
    void OnHandedOver(Clock::time_point now);
    // The writer's report on the line handed over.
    void OnWritten();
    void OnNotWritten(SendFailure reason);
    void OnReceived(std::string_view bytes);
    void OnUnitGone();
    void OnUnitBack();
    void Cancel();
    // Ends the send when a reply is overdue.
    void OnTime(Clock::time_point now);
    // When Next or OnTime may answer differently without any other event (the pause after the
    // last line ending the send, too).
    std::optional<Clock::time_point> NextDeadline() const;

    Outcome GetOutcome() const { return m_outcome; }
    bool Running() const { return m_outcome == Outcome::Running; }
    bool Paused() const { return !m_connected; }
    bool LineInFlight() const { return m_inFlight; }
    std::size_t Total() const { return m_lines.size(); }
    // Lines known written.
    std::size_t Written() const { return m_inFlight ? m_next - 1 : m_next; }
    // The line the send is at (0-based): the one in flight or awaited, or the next to go.
    std::size_t Current() const;
    // When the send stopped on a line: that line (0-based).
    std::optional<std::size_t> StoppedAt() const { return m_stoppedAt; }
    SendFailure Failure() const { return m_failure; }
    const std::string& Line(std::size_t index) const { return m_lines[index]; }
    const LinePacer& Pacer() const { return m_pacer; }

private:
    // Done once every line was written and its reply and pause are over; the pause counts as
    // over only when `now` is known to be past it.
    void SettleIfDone(std::optional<Clock::time_point> now = std::nullopt);

    const std::vector<std::string> m_lines;
    LinePacer m_pacer;
    std::size_t m_next = 0;
    bool m_inFlight = false;
    bool m_connected = true;
    Outcome m_outcome = Outcome::Running;
    std::optional<std::size_t> m_stoppedAt;
    SendFailure m_failure = SendFailure::Failed;
};
