/*
 * Derives the time for the next line from when the last one went and from two text watches, one
 * for the prompt and one for the echo. OnLineSent arms them and OnReceived feeds them. While
 * either still watches, ReadyAt gives nothing and PromptDeadline gives the time-out.
 */
#include "pacing/LinePacer.h"

LinePacer::LinePacer(PacingRule rule) : m_rule(std::move(rule)) {}

void LinePacer::OnLineSent(Clock::time_point now, std::string_view line) {
    m_lastSent = now;
    m_anySent = true;
    if (m_rule.prompt) {
        m_prompt.Watch(*m_rule.prompt);
    } else {
        m_prompt.Stop();
    }
    if (m_rule.echo) {
        m_echo.Watch(std::string(line));
    } else {
        m_echo.Stop();
    }
}

void LinePacer::OnReceived(std::string_view bytes) {
    // The echo comes before the prompt that follows it; both are looked for in the same bytes.
    m_echo.Feed(bytes);
    m_prompt.Feed(bytes);
}

void LinePacer::OnUnitBack() {
    m_prompt.Stop();
    m_echo.Stop();
}

std::optional<LinePacer::Clock::time_point> LinePacer::ReadyAt() const {
    if (AwaitingPrompt()) return std::nullopt;
    // The earliest possible time lets the first line go without a delay.
    if (!m_anySent) return Clock::time_point::min();
    // Counted from the sending, not the reply: with a 200 ms delay and a prompt after 500 ms, the
    // next line may go at once.
    return m_lastSent + m_rule.lineDelay;
}

std::optional<LinePacer::Clock::time_point> LinePacer::PromptDeadline() const {
    if (!AwaitingPrompt()) return std::nullopt;
    return m_lastSent + m_rule.replyTimeout;
}
