// When the next line may go to the unit: a fixed delay after each line, and, when asked for,
// only once the prompt text or the unit's echo of the line (with its line end) has arrived since
// the line went (searched across block boundaries). Waiting for a reply has a time-out.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "pacing/TextWatch.h"

struct PacingRule {
    std::chrono::milliseconds lineDelay{0};
    std::optional<std::string> prompt;
    bool echo = false;
    std::chrono::milliseconds replyTimeout{10000};
    friend bool operator==(const PacingRule&, const PacingRule&) = default;
};

class LinePacer {
public:
    using Clock = std::chrono::steady_clock;

    explicit LinePacer(PacingRule rule);
    LinePacer(std::chrono::milliseconds lineDelay, std::optional<std::string> prompt,
              std::chrono::milliseconds promptTimeout)
        : LinePacer(PacingRule{lineDelay, std::move(prompt), false, promptTimeout}) {}

    // `line` without its carriage return: what the echo is looked for.
    void OnLineSent(Clock::time_point now, std::string_view line = {});
    void OnReceived(std::string_view bytes);
    // The unit came back after going away: a reply it owed is not awaited any longer.
    void OnUnitBack();

    // When the next line may go; nullopt while a reply is awaited.
    std::optional<Clock::time_point> ReadyAt() const;
    // While a reply is awaited: when waiting for it fails.
    std::optional<Clock::time_point> PromptDeadline() const;
    bool AwaitingPrompt() const { return m_prompt.Watching() || AwaitingEcho(); }
    // Waiting for the echo (as opposed to the prompt) when a reply is awaited: the line followed
    // by its line end (CR, or LF alone).
    bool AwaitingEcho() const { return m_echo.Watching() || m_echoLineFeed.Watching(); }
    const PacingRule& Rule() const { return m_rule; }

private:
    PacingRule m_rule;
    Clock::time_point m_lastSent{};
    bool m_anySent = false;
    TextWatch m_prompt;
    TextWatch m_echo;          // the line and CR
    TextWatch m_echoLineFeed;  // the line and LF
};
