/*
 * Repeats a check until it holds or a deadline passes. The condition comes before the clock, so
 * even a limit of zero gives it one look.
 */
#include "PollUntil.h"

#include <thread>

bool PollUntil(const std::function<bool()>& condition, std::chrono::milliseconds limit,
               const std::function<void()>& betweenLooks) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        betweenLooks();
    }
    return true;
}

bool PollUntil(const std::function<bool()>& condition, std::chrono::milliseconds limit) {
    return PollUntil(condition, limit,
                     [] { std::this_thread::sleep_for(std::chrono::milliseconds(1)); });
}
