// The window tests' ways of letting the windows catch up: handling the toolkit's events until a
// condition holds, or until none is queued.
#pragma once

#include <chrono>
#include <functional>

// Handles events between looks at `condition` (the shared poll of tests/support/PollUntil);
// true once it holds, false when `limit` passed first.
bool HandleEventsUntil(const std::function<bool()>& condition,
                       std::chrono::milliseconds limit = std::chrono::seconds(10));

// Handles every event already queued (posted events, window-system events such as activations,
// deferred deletions) without waiting for more, so that a check that something did NOT happen
// runs after the events that could have made it happen.
void HandleQueuedEvents();
