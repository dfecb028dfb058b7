// The course of a run of a command file on one unit, event by event: which line goes to the
// unit's writer and when, the reply each line gets (up to the prompt, or its time-out) and the
// checks on it, and where the unit stopped and why. At most one line is with the writer at a
// time and every line handed over is reported written or not written, so nothing is sent twice:
// a unit that goes away stops the run there, or, with `resume`, goes on from the first line not
// written once it is back.
#pragma once

#include <chrono>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pacing/LinePacer.h"
#include "pacing/TextWatch.h"
#include "runs/RunScript.h"
#include "unit/SendFailureObserver.h"

struct RunRules {
    PacingRule pacing;       // delay, prompt, echo and the time-out of a reply
    bool keepGoing = false;  // a failed check does not stop the unit
    bool resume = false;     // a unit that goes away and comes back goes on
};

enum class StepVerdict {
    Passed,
    ExpectMissing,  // the reply does not match an #expect
    FailMatched,    // the reply matches a #fail
    NoReply,        // the prompt or the echo did not come in time
    ReplyCut,       // the unit went away before its reply was complete
    TooComplex,     // a pattern took too long to search the reply
};

struct StepFailure {
    std::size_t step;  // index into the script's steps
    StepVerdict verdict;
    std::string pattern;  // the check that failed, when one did
    std::string reply;    // what came instead (its first kReplyLimit bytes)
};

class UnitRun {
public:
    using Clock = LinePacer::Clock;

    enum class State {
        Running,
        Passed,
        Failed,        // a check failed (Failures() says which)
        Disconnected,  // the unit went away (StoppedAt() is the line it was at)
        NotTaken,      // the unit's writer did not take a line (Failure() says why)
        Stopped,       // asked to stop; StoppedAt() is the line it was at
    };

    // A reply is kept up to this size; checks search what was kept.
    static constexpr std::size_t kReplyLimit = std::size_t{1} << 20;

    UnitRun(std::shared_ptr<const RunScript> script, RunRules rules);

    // The step whose line may go now, when one may: the caller hands the line over (with its
    // carriage return) and calls OnHandedOver.
    std::optional<std::size_t> Next(Clock::time_point now) const;
    void OnHandedOver(Clock::time_point now);
    // The writer's report on the line handed over.
    void OnWritten(Clock::time_point now);
    void OnNotWritten(SendFailure reason);
    void OnReceived(std::string_view bytes, Clock::time_point now);
    void OnUnitGone();
    void OnUnitBack();
    // Stops once the line with the writer (if one is) has been written or refused; a reply
    // awaited is not waited for, and its checks do not count.
    void Stop();
    void OnTime(Clock::time_point now);
    // When Next or OnTime may answer differently without any other event.
    std::optional<Clock::time_point> NextDeadline() const;

    State GetState() const { return m_state; }
    // Settled, and no line is with the writer any more.
    bool Finished() const { return m_state != State::Running && !m_inFlight; }
    std::size_t Total() const { return m_script->steps.size(); }
    std::size_t Written() const { return m_written; }
    // Steps whose reply came and was checked (or needed none).
    std::size_t Completed() const { return m_completed; }
    // The step the unit is at (0-based), or stopped at.
    std::size_t Current() const { return m_current; }
    std::optional<std::size_t> StoppedAt() const { return m_stoppedAt; }
    SendFailure Failure() const { return m_failure; }
    const std::vector<StepFailure>& Failures() const { return m_failures; }
    // The reply to the line the unit is at, or to the last one once the run has passed (up to
    // its prompt, which is not part of it).
    const std::string& Reply() const { return m_reply; }
    const RunScript& Script() const { return *m_script; }

private:
    void CutReply();
    void StopHere();
    void TryComplete(Clock::time_point now, bool deadlinePassed);
    void Complete(Clock::time_point now, std::optional<StepFailure> failure);
    void Settle(State state);
    std::optional<StepFailure> Check(const RunStep& step) const;

    std::shared_ptr<const RunScript> m_script;
    const RunRules m_rules;
    State m_state = State::Running;
    bool m_stopAsked = false;
    bool m_connected = true;
    bool m_inFlight = false;
    bool m_collecting = false;  // the reply to step m_current is being gathered
    std::size_t m_current = 0;
    std::size_t m_written = 0;
    std::size_t m_completed = 0;
    Clock::time_point m_readyAt = Clock::time_point::min();
    Clock::time_point m_replyDeadline{};
    std::string m_reply;
    std::size_t m_checkedSize = 0;  // the reply's size when the checks last searched it
    TextWatch m_prompt;
    TextWatch m_echo;
    bool m_promptSeen = false;
    bool m_echoSeen = false;
    std::optional<std::size_t> m_stoppedAt;
    SendFailure m_failure = SendFailure::Failed;
    std::vector<StepFailure> m_failures;
};
