// Something a wait can watch: a descriptor on POSIX systems, a handle on Windows. An empty one
// is skipped, as poll skips a negative descriptor. Ready means readable, or with `forWriting`
// writable.
#pragma once

#include <cstdint>

namespace Platform {

struct Waitable {
    std::intptr_t value = -1;
    bool forWriting = false;
    bool Empty() const { return value == -1; }
};

}  // namespace Platform
