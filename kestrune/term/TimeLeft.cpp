/*
 * Splits the remaining span into whole seconds and leftover nanoseconds: 2.5 s gives 2 and
 * 500,000,000.
 */
#include "term/TimeLeft.h"

#include <algorithm>

timespec TimeLeft(std::chrono::steady_clock::time_point now,
                  std::chrono::steady_clock::time_point deadline) {
    // Clamped at zero because ppoll rejects a negative timespec with EINVAL.
    const auto left = std::max(std::chrono::steady_clock::duration::zero(), deadline - now);
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(left);
    return timespec{
        static_cast<time_t>(seconds.count()),
        static_cast<long>(
            std::chrono::duration_cast<std::chrono::nanoseconds>(left - seconds).count())};
}
