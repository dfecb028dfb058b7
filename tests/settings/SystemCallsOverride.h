#pragma once

#include "SystemCalls.h"

// Lets a test replace entries of the tool's system calls; the real ones come back at the end.
class SystemCallsOverride {
public:
    SystemCallsOverride() = default;
    ~SystemCallsOverride() { ActiveSystemCalls() = RealSystemCalls(); }
    SystemCallsOverride(const SystemCallsOverride&) = delete;
    SystemCallsOverride& operator=(const SystemCallsOverride&) = delete;

    SystemCalls& Calls() { return ActiveSystemCalls(); }
};
