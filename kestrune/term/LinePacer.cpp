/*
 * Works out two moments for a paced sender: when the next line may go, and when the wait for a
 * prompt fails. OnLineSent starts a wait if there is a prompt, and OnReceived or OnUnitBack ends
 * it; both moments count from the last OnLineSent.
 */
#include "term/LinePacer.h"

#include <algorithm>

LinePacer::LinePacer(std::chrono::milliseconds lineDelay, std::optional<std::string> prompt,
                     std::chrono::milliseconds promptTimeout)
    : m_lineDelay(lineDelay), m_prompt(std::move(prompt)), m_promptTimeout(promptTimeout) {}

void LinePacer::OnLineSent(Clock::time_point now) {
    m_lastSent = now;
    m_awaiting = m_prompt.has_value();
    m_tail.clear();
}

void LinePacer::OnReceived(std::string_view bytes) {
    if (!m_awaiting) return;
    const std::string& prompt = *m_prompt;
    // A prompt split between blocks starts in the tail and ends in the first bytes of this one.
    const std::size_t keep = prompt.size() - 1;
    std::string joined = m_tail;
    // With prompt "ok>" keep is 2: after "xxo" the tail is "xo", and a next block "k>" joins to
    // "xok>", which matches.
    joined.append(bytes.substr(0, keep));
    if (joined.find(prompt) != std::string::npos || bytes.find(prompt) != std::string_view::npos) {
        m_awaiting = false;
        m_tail.clear();
        return;
    }
    if (bytes.size() >= keep) {
        m_tail.assign(bytes.substr(bytes.size() - keep));
    } else {
        m_tail.append(bytes);
        // Trims from the front: keep 4, tail "abcd" and block "ef" leave "cdef".
        m_tail.erase(0, m_tail.size() - std::min(m_tail.size(), keep));
    }
}

void LinePacer::OnUnitBack() {
    m_awaiting = false;
    m_tail.clear();
}

std::optional<LinePacer::Clock::time_point> LinePacer::ReadyAt() const {
    if (m_awaiting) return std::nullopt;
    return m_lastSent + m_lineDelay;
}

std::optional<LinePacer::Clock::time_point> LinePacer::PromptDeadline() const {
    if (!m_awaiting) return std::nullopt;
    return m_lastSent + m_promptTimeout;
}
