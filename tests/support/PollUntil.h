// How every test waits for what another thread or the event loop brings about: it looks at the
// condition again and again instead of sleeping for a guessed time. A limit only bounds a hang;
// it never measures speed.
#pragma once

#include <chrono>
#include <functional>

// Looks at `condition` until it holds or `limit` has passed, running `betweenLooks` after each
// look that failed; returns whether it held.
bool PollUntil(const std::function<bool()>& condition, std::chrono::milliseconds limit,
               const std::function<void()>& betweenLooks);

// For tests without an event loop: a nap of a millisecond between looks.
bool WaitUntil(const std::function<bool()>& condition,
               std::chrono::milliseconds limit = std::chrono::seconds(10));
