// Waiting on what a test or a measurement needs to see, handling events meanwhile, instead of
// sleeping for a guessed time.
#pragma once

#include <functional>

// True once `condition` holds; false when `limitMs` passed first.
bool WaitUntil(const std::function<bool()>& condition, int limitMs = 10000);
