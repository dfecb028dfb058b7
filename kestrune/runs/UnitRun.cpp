#include "runs/UnitRun.h"

#include <algorithm>

namespace {

constexpr std::size_t kEarlyCheckBytes = std::size_t{64} * 1024;

}  // namespace

UnitRun::UnitRun(std::shared_ptr<const RunScript> script, RunRules rules)
    : m_script(std::move(script)), m_rules(std::move(rules)) {
    if (m_script->steps.empty()) Settle(State::Passed);
}

std::optional<std::size_t> UnitRun::Next(Clock::time_point now) const {
    if (m_state != State::Running || m_stopAsked || !m_connected || m_inFlight || m_collecting ||
        m_current >= Total() || now < m_readyAt) {
        return std::nullopt;
    }
    return m_current;
}

void UnitRun::OnHandedOver(Clock::time_point now) {
    const RunStep& step = m_script->steps[m_current];
    m_inFlight = true;
    m_collecting = true;
    m_reply.clear();
    m_checkedSize = 0;
    m_promptSeen = !m_rules.pacing.prompt;
    m_echoSeen = !m_rules.pacing.echo;
    if (m_rules.pacing.prompt) m_prompt.Watch(*m_rules.pacing.prompt);
    if (m_rules.pacing.echo) m_echo.Watch(step.line);
    m_replyDeadline = now + step.timeout.value_or(m_rules.pacing.replyTimeout);
}

void UnitRun::OnWritten(Clock::time_point now) {
    if (!m_inFlight) return;
    m_inFlight = false;
    ++m_written;
    if (m_state != State::Running) return;
    if (m_stopAsked) {
        StopHere();
        return;
    }
    if (!m_connected) {
        CutReply();
        return;
    }
    TryComplete(now, now >= m_replyDeadline);
}

void UnitRun::OnNotWritten(SendFailure reason) {
    if (!m_inFlight) return;
    m_inFlight = false;
    if (m_state != State::Running) return;
    m_collecting = false;
    m_prompt.Stop();
    m_echo.Stop();
    if (m_stopAsked) {
        StopHere();
        return;
    }
    if (reason == SendFailure::NotConnected) {
        m_connected = false;
        if (m_rules.resume) return;  // written to no unit: it goes again once the unit is back
        m_stoppedAt = m_current;
        Settle(State::Disconnected);
        return;
    }
    m_failure = reason;
    m_stoppedAt = m_current;
    Settle(State::NotTaken);
}

void UnitRun::OnReceived(std::string_view bytes, Clock::time_point now) {
    if (m_state != State::Running || !m_collecting) return;
    m_reply.append(bytes.substr(0, kReplyLimit - std::min(kReplyLimit, m_reply.size())));
    // The echo comes before the prompt that follows it; both are looked for in the same bytes.
    if (!m_echoSeen && m_echo.Feed(bytes)) m_echoSeen = true;
    if (!m_promptSeen && m_prompt.Feed(bytes)) m_promptSeen = true;
    TryComplete(now, false);
}

void UnitRun::OnUnitGone() {
    m_connected = false;
    if (m_state != State::Running) return;
    if (!m_rules.resume) {
        m_stoppedAt = m_current;
        Settle(State::Disconnected);
        return;
    }
    // A line still with the writer is reported on; its reply is settled then.
    if (!m_inFlight) CutReply();
}

void UnitRun::OnUnitBack() { m_connected = true; }

void UnitRun::Stop() {
    if (m_state != State::Running) return;
    m_stopAsked = true;
    // A line with the writer is never cut; a reply is not awaited.
    if (!m_inFlight) StopHere();
}

void UnitRun::StopHere() {
    m_collecting = false;
    m_prompt.Stop();
    m_echo.Stop();
    m_stoppedAt = m_current;
    Settle(State::Stopped);
}

void UnitRun::OnTime(Clock::time_point now) {
    if (m_state == State::Running && m_collecting && !m_inFlight && now >= m_replyDeadline) {
        TryComplete(now, true);
    }
}

std::optional<UnitRun::Clock::time_point> UnitRun::NextDeadline() const {
    if (m_state != State::Running || m_inFlight) return std::nullopt;
    if (m_collecting) return m_replyDeadline;
    if (m_stopAsked || !m_connected || m_current >= Total()) return std::nullopt;
    return m_readyAt;
}

void UnitRun::CutReply() {
    if (!m_collecting) return;
    const RunStep& step = m_script->steps[m_current];
    if (step.Checked()) {
        Complete(Clock::time_point::min(),
                 StepFailure{m_current, StepVerdict::ReplyCut, {}, std::move(m_reply)});
    } else {
        // A reply that no check looks at is not awaited from a unit that went.
        Complete(Clock::time_point::min(), std::nullopt);
    }
}

void UnitRun::TryComplete(Clock::time_point now, bool deadlinePassed) {
    if (m_state != State::Running || !m_collecting || m_inFlight) return;
    const RunStep& step = m_script->steps[m_current];
    if (!m_echoSeen || !m_promptSeen) {
        if (deadlinePassed) {
            Complete(now, StepFailure{m_current, StepVerdict::NoReply, {}, std::move(m_reply)});
        }
        return;
    }
    if (m_rules.pacing.prompt) {
        // The reply is what came before the prompt that ended it.
        const std::size_t prompt = m_reply.find(*m_rules.pacing.prompt);
        if (prompt != std::string::npos) m_reply.erase(prompt);
        Complete(now, Check(step));
        return;
    }
    if (!step.Checked()) {
        Complete(now, std::nullopt);
        return;
    }
    // No prompt ends the reply: it is what arrives until its time-out. A #fail that matches, or
    // every #expect matching where no #fail could still turn it, settles it sooner. Past 64 KiB
    // searched again only as the reply doubles, so a long reply costs linear work.
    if (deadlinePassed) {
        Complete(now, Check(step));
        return;
    }
    if (m_reply.size() > kEarlyCheckBytes && m_reply.size() < 2 * m_checkedSize) return;
    m_checkedSize = m_reply.size();
    std::optional<StepFailure> failure = Check(step);
    if (failure && failure->verdict != StepVerdict::ExpectMissing) {
        Complete(now, std::move(failure));
    } else if (!failure && step.fail.empty()) {
        Complete(now, std::nullopt);
    }
}

std::optional<StepFailure> UnitRun::Check(const RunStep& step) const {
    bool tooComplex = false;
    for (const ReplyPattern& pattern : step.fail) {
        if (pattern.Search(m_reply, &tooComplex)) {
            return StepFailure{m_current, StepVerdict::FailMatched, pattern.Source(), m_reply};
        }
        if (tooComplex) {
            return StepFailure{m_current, StepVerdict::TooComplex, pattern.Source(), m_reply};
        }
    }
    for (const ReplyPattern& pattern : step.expect) {
        if (!pattern.Search(m_reply, &tooComplex)) {
            return StepFailure{m_current,
                               tooComplex ? StepVerdict::TooComplex : StepVerdict::ExpectMissing,
                               pattern.Source(), m_reply};
        }
    }
    return std::nullopt;
}

void UnitRun::Complete(Clock::time_point now, std::optional<StepFailure> failure) {
    m_collecting = false;
    m_prompt.Stop();
    m_echo.Stop();
    ++m_completed;
    if (failure) {
        m_failures.push_back(std::move(*failure));
        if (!m_rules.keepGoing) {
            m_stoppedAt = m_current;
            Settle(State::Failed);
            return;
        }
    }
    ++m_current;
    m_readyAt = now == Clock::time_point::min() ? now : now + m_rules.pacing.lineDelay;
    if (m_current == Total()) {
        Settle(m_failures.empty() ? State::Passed : State::Failed);
    } else if (m_stopAsked) {
        m_stoppedAt = m_current;
        Settle(State::Stopped);
    }
}

void UnitRun::Settle(State state) { m_state = state; }
