// Names the calling thread for the system's tools (top -H, perf, a debugger), so that the cost of
// each of a unit's threads can be told apart. Where the system has no such name it does nothing.
#pragma once

#if defined(__linux__)
#include <pthread.h>
#endif

// At most 15 characters show.
inline void NameThisThread(const char* name) {
#if defined(__linux__)
    pthread_setname_np(pthread_self(), name);
#else
    (void)name;
#endif
}
