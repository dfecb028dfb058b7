// The longest time the user-interface thread went without handling its events, seen by a
// 10 ms timer on that thread.
#pragma once

#include <QTimer>
#include <algorithm>
#include <chrono>

class EventLoopGaps {
public:
    using Clock = std::chrono::steady_clock;

    EventLoopGaps() {
        QObject::connect(&m_ticker, &QTimer::timeout, [this] {
            const Clock::time_point now = Clock::now();
            m_longest = std::max(m_longest, now - m_lastTick);
            m_lastTick = now;
        });
    }

    // Forgets what came before: the gaps are counted from `start` on.
    void Start(Clock::time_point start = Clock::now()) {
        m_lastTick = start;
        m_longest = {};
        m_ticker.start(10);
    }
    void Stop() { m_ticker.stop(); }
    double LongestMs() const {
        return std::chrono::duration<double, std::milli>(m_longest).count();
    }

private:
    QTimer m_ticker;
    Clock::time_point m_lastTick = Clock::now();
    Clock::duration m_longest{};
};
