/*
 * Keeps one changeable copy of the platform's call table.
 */
#include "SystemCalls.h"

#include "Platform.h"

SystemCalls& ActiveSystemCalls() {
    // Copied on first call; edits never reach Platform's table.
    static SystemCalls calls = Platform::Calls();
    return calls;
}

const SystemCalls& RealSystemCalls() { return Platform::Calls(); }
