// The window tests' way of waiting: the shared poll, handling the toolkit's events between looks.
#pragma once

#include <functional>

// True once `condition` holds; false when `limitMs` passed first.
bool WaitUntil(const std::function<bool()>& condition, int limitMs = 10000);

// Handles every event already queued (posted events, window-system events such as activations,
// deferred deletions) without waiting for more, so that a check that something did NOT happen
// runs after the events that could have made it happen.
void HandleQueuedEvents();
