// The wait ppoll takes to wake at a deadline.
#pragma once

#include <time.h>

#include <chrono>

// From `now` until `deadline`; zero once it has passed.
timespec TimeLeft(std::chrono::steady_clock::time_point now,
                  std::chrono::steady_clock::time_point deadline);
