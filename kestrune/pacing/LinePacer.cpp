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
        // A console echoes the line and then the Enter that ended it. The line's words alone
        // also turn up in the rest of the last reply (a command list names the next command),
        // which would send the next line, and end the send, before the unit has seen this one.
        m_echo.Watch(std::string(line) + '\r');
        m_echoLineFeed.Watch(std::string(line) + '\n');
    } else {
        m_echo.Stop();
        m_echoLineFeed.Stop();
    }
}

void LinePacer::OnReceived(std::string_view bytes) {
    // The echo comes before the prompt that follows it; both are looked for in the same bytes.
    if (AwaitingEcho() && (m_echo.Feed(bytes) || m_echoLineFeed.Feed(bytes))) {
        m_echo.Stop();
        m_echoLineFeed.Stop();
    }
    m_prompt.Feed(bytes);
}

void LinePacer::OnUnitBack() {
    m_prompt.Stop();
    m_echo.Stop();
    m_echoLineFeed.Stop();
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
