// The lines handed to the unit whose fate is still open. The transport reports each line as
// written or not written, in the order they were queued; only the lines not written reach this
// class, so it still reckons as follows:
// - the lines that fail as NotConnected when the unit goes away are the newest ones handed
//   over (everything queued then fails, and so does each line sent before the program sees the
//   unit gone), which makes them the ones to send again;
// - the last line counts as written once the unit echoes it or shows the prompt after it, or
//   once nothing has been heard of the writer for longer than a write may take (its 5 s time-out
//   plus a margin): each line is then either written or reported.
#pragma once

#include <chrono>
#include <cstddef>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pacing/TextWatch.h"
#include "unit/SendFailureObserver.h"

class SentLines {
public:
    using Clock = std::chrono::steady_clock;

    static constexpr std::chrono::milliseconds kWriteSettle{6000};
    // Older lines are forgotten; a unit gone with more than this queued loses the rest.
    static constexpr std::size_t kRemembered = 65536;

    void OnSent(const std::string& line, Clock::time_point now);
    // The unit's bytes, searched for the echo of the last line.
    void OnReceived(std::string_view bytes);
    // The prompt arrived after the last line.
    void OnPromptSeen();
    // One line was not written. NotConnected: when `sendAgain`, the line is kept for
    // TakeToSendAgain; false when it was forgotten.
    bool OnFailed(SendFailure reason, bool sendAgain, Clock::time_point now);
    // Oldest first.
    std::vector<std::string> TakeToSendAgain();

    // Every line handed over is written or reported, as far as can be known.
    bool Settled(Clock::time_point now) const;
    // While not settled: when the wait for news ends.
    std::optional<Clock::time_point> SettleDeadline() const;

private:
    std::deque<std::string> m_open;        // oldest first
    std::vector<std::string> m_sendAgain;  // newest first
    bool m_lastConfirmed = true;
    TextWatch m_echo;  // for the last line without its CR
    Clock::time_point m_lastNews{};
};
