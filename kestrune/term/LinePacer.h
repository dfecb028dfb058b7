// When the next line may go to the unit: a fixed delay after each line, or, with a prompt,
// only once the prompt has arrived since the last line (searched across block boundaries).
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

class LinePacer {
public:
    using Clock = std::chrono::steady_clock;

    LinePacer(std::chrono::milliseconds lineDelay, std::optional<std::string> prompt,
              std::chrono::milliseconds promptTimeout);

    void OnLineSent(Clock::time_point now);
    void OnReceived(std::string_view bytes);
    // The unit came back after going away: a reply it owed is not awaited any longer.
    void OnUnitBack();

    // When the next line may go; nullopt while a prompt is awaited.
    std::optional<Clock::time_point> ReadyAt() const;
    // While a prompt is awaited: when waiting for it fails.
    std::optional<Clock::time_point> PromptDeadline() const;
    bool AwaitingPrompt() const { return m_awaiting; }

private:
    const std::chrono::milliseconds m_lineDelay;
    const std::optional<std::string> m_prompt;
    const std::chrono::milliseconds m_promptTimeout;
    Clock::time_point m_lastSent{};
    bool m_awaiting = false;
    std::string m_tail;  // the end of what arrived, too short to hold the prompt yet
};
