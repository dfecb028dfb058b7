#include "term/SentLines.h"

#include <algorithm>

void SentLines::OnSent(const std::string& line, Clock::time_point now) {
    m_open.push_back(line);
    if (m_open.size() > kRemembered) m_open.pop_front();
    m_lastConfirmed = false;
    m_echo.assign(line);
    if (!m_echo.empty() && m_echo.back() == '\r') m_echo.pop_back();
    m_echoWindow.clear();
    m_lastNews = now;
}

void SentLines::OnReceived(std::string_view bytes) {
    if (m_lastConfirmed || bytes.empty()) return;
    if (m_echo.empty()) {
        m_lastConfirmed = true;
        return;
    }
    m_echoWindow.append(bytes);
    if (m_echoWindow.find(m_echo) != std::string::npos) {
        m_lastConfirmed = true;
        m_echoWindow.clear();
        return;
    }
    const std::size_t keep = m_echo.size() - 1;
    if (m_echoWindow.size() > keep) m_echoWindow.erase(0, m_echoWindow.size() - keep);
}

void SentLines::OnPromptSeen() { m_lastConfirmed = true; }

bool SentLines::OnFailed(SendFailure reason, bool sendAgain, Clock::time_point now) {
    m_lastNews = now;
    if (reason != SendFailure::NotConnected || !sendAgain) return true;
    if (m_open.empty()) return false;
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
