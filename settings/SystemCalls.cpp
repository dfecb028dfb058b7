/*
 * Keeps a constant table of the real calls and a mutable copy, made on first use, that callers
 * share by reference.
 */
#include "SystemCalls.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

namespace {

// The system's open is variadic, so its address does not fit the table's three-parameter pointer.
int RealOpen(const char* path, int flags, mode_t mode) { return ::open(path, flags, mode); }

const SystemCalls kRealSystemCalls{RealOpen, ::read, ::write, ::fsync, ::close, ::rename, ::unlink};

}  // namespace

SystemCalls& ActiveSystemCalls() {
    static SystemCalls calls = kRealSystemCalls;
    return calls;
}

const SystemCalls& RealSystemCalls() { return kRealSystemCalls; }
