/*
 * Keeps the lines sent in a queue and decides when the last one's fate is known. OnSent starts a
 * watch for its echo; OnReceived, OnPromptSeen or 6 s without news settle it.
 */
#include "term/SentLines.h"

void SentLines::OnSent(const std::string& line, Clock::time_point now) {
    m_open.push_back(line);
    if (m_open.size() > kRemembered) m_open.pop_front();
    m_lastConfirmed = false;
    std::string echo = line;
    if (!echo.empty() && echo.back() == '\r') echo.pop_back();
    m_echo.Watch(std::move(echo));
    m_lastNews = now;
}

void SentLines::OnReceived(std::string_view bytes) {
    if (m_lastConfirmed) return;
    if (m_echo.Feed(bytes)) m_lastConfirmed = true;
}

void SentLines::OnPromptSeen() {
    m_lastConfirmed = true;
    m_echo.Stop();
}

bool SentLines::OnFailed(SendFailure reason, bool sendAgain, Clock::time_point now) {
    m_lastNews = now;
    if (reason != SendFailure::NotConnected || !sendAgain) return true;
    if (m_open.empty()) return false;
    // Each failure takes the newest line, whichever one it was reported for; the set comes out
    // right. With A, B, C open, two failures take C, then B, and TakeToSendAgain reverses them to
    // B, C.
    m_sendAgain.push_back(std::move(m_open.back()));
    m_open.pop_back();
    return true;
}

std::vector<std::string> SentLines::TakeToSendAgain() {
    std::vector<std::string> lines(m_sendAgain.rbegin(), m_sendAgain.rend());
    m_sendAgain.clear();
    return lines;
}

bool SentLines::Settled(Clock::time_point now) const {
    return m_lastConfirmed || now >= m_lastNews + kWriteSettle;
}

std::optional<SentLines::Clock::time_point> SentLines::SettleDeadline() const {
    if (m_lastConfirmed) return std::nullopt;
    return m_lastNews + kWriteSettle;
}
