#include "term/TimeLeft.h"

timespec TimeLeft(std::chrono::steady_clock::time_point now,
                  std::chrono::steady_clock::time_point deadline) {
    // Compared first: a deadline long past (time_point::min) would overflow the subtraction.
    if (deadline <= now) return timespec{0, 0};
    const auto left = deadline - now;
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(left);
    return timespec{
        static_cast<time_t>(seconds.count()),
        static_cast<long>(
            std::chrono::duration_cast<std::chrono::nanoseconds>(left - seconds).count())};
}
