#include "pacing/PacedSend.h"

PacedSend::PacedSend(std::vector<std::string> lines, PacingRule rule)
    : m_lines(std::move(lines)), m_pacer(std::move(rule)) {
    // An empty list is Done from the start.
    SettleIfDone();
}

std::optional<std::size_t> PacedSend::Next(Clock::time_point now) const {
    if (!Running() || !m_connected || m_inFlight || m_next >= m_lines.size()) return std::nullopt;
    const std::optional<Clock::time_point> readyAt = m_pacer.ReadyAt();
    if (!readyAt || now < *readyAt) return std::nullopt;
    return m_next;
}

void PacedSend::OnHandedOver(Clock::time_point now) {
    // Needs a line that Next has just offered, as the index is not checked. The watches start
    // here, before the writer reports, so a reply that overtakes OnWritten still counts.
    m_pacer.OnLineSent(now, m_lines[m_next]);
    ++m_next;
    m_inFlight = true;
}

void PacedSend::OnWritten() {
    if (!m_inFlight) return;
    m_inFlight = false;
    SettleIfDone();
}

void PacedSend::OnNotWritten(SendFailure reason) {
    if (!m_inFlight) return;
    m_inFlight = false;
    // After a Cancel the report still ends the flight but leaves the outcome alone.
    if (!Running()) return;
    if (reason == SendFailure::NotConnected) {
        // Written to no unit: it goes again, first, once the unit is back.
        --m_next;
        m_connected = false;
        m_pacer.OnUnitBack();
        return;
    }
    m_outcome = Outcome::NotTaken;
    m_failure = reason;
    // If the line at index 4 is refused, m_next is already 5.
    m_stoppedAt = m_next - 1;
}

void PacedSend::OnReceived(std::string_view bytes) {
    if (!Running()) return;
    m_pacer.OnReceived(bytes);
    SettleIfDone();
}

void PacedSend::OnUnitGone() {
    m_connected = false;
    // A reply owed by the unit that went is not awaited: no time-out runs while it is away.
    m_pacer.OnUnitBack();
    // When the last line is written and only its reply was owed, dropping the wait completes the
    // send.
    SettleIfDone();
}

void PacedSend::OnUnitBack() {
    m_connected = true;
    m_pacer.OnUnitBack();
}

void PacedSend::Cancel() {
    if (Running()) m_outcome = Outcome::Cancelled;
}

void PacedSend::OnTime(Clock::time_point now) {
    if (!Running() || !m_connected) return;
    const std::optional<Clock::time_point> deadline = m_pacer.PromptDeadline();
    if (deadline && now >= *deadline) {
        m_outcome = Outcome::NoReply;
        m_stoppedAt = m_next - 1;
    }
    SettleIfDone(now);
}

std::optional<PacedSend::Clock::time_point> PacedSend::NextDeadline() const {
    if (!Running() || !m_connected) return std::nullopt;
    if (const std::optional<Clock::time_point> deadline = m_pacer.PromptDeadline()) {
        return deadline;
    }
    // After the last line: when its pause is over, and with it the send.
    if (!m_inFlight) return m_pacer.ReadyAt();
    return std::nullopt;
}

std::size_t PacedSend::Current() const {
    if (m_inFlight || m_pacer.AwaitingPrompt() || m_next == m_lines.size()) {
        // At the end this stays on the last line; an empty list gives 0.
        return m_next == 0 ? 0 : m_next - 1;
    }
    return m_next;
}

void PacedSend::SettleIfDone(std::optional<Clock::time_point> now) {
    if (!Running() || m_next < m_lines.size() || m_inFlight || m_pacer.AwaitingPrompt()) return;
    // The pause after each line follows the last one too: what the unit says to that line comes
    // before the end of the send. A unit that is away says nothing more.
    const bool pauseOver = m_lines.empty() || !m_connected ||
                           m_pacer.Rule().lineDelay <= std::chrono::milliseconds(0) ||
                           (now && *now >= m_pacer.ReadyAt().value_or(*now));
    if (pauseOver) m_outcome = Outcome::Done;
}
