// How every test waits for what another thread or process brings about: it looks at the
// condition again and again instead of sleeping for a guessed time. A limit only bounds a hang;
// it never measures speed. The window tests wait with HandleEventsUntil (tests/ui/support), which
// handles the toolkit's events between looks.
#pragma once

#include <chrono>
#include <functional>

// Looks at `condition` until it holds or `limit` has passed, with a nap of a millisecond between
// looks; returns whether it held. For tests without an event loop.
bool PollUntil(const std::function<bool()>& condition,
               std::chrono::milliseconds limit = std::chrono::seconds(10));

// The same, running `betweenLooks` after each look that failed instead of the nap.
bool PollUntil(const std::function<bool()>& condition, std::chrono::milliseconds limit,
               const std::function<void()>& betweenLooks);
