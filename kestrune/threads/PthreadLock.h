// Holds a POSIX mutex for as long as a scope runs, so that no return path can leave it locked.
// The program's threads and mutexes are POSIX ones; this is their one lock guard.
#pragma once

#include <pthread.h>

class PthreadLock {
public:
    explicit PthreadLock(pthread_mutex_t& mutex) : m_mutex(mutex) { pthread_mutex_lock(&m_mutex); }
    ~PthreadLock() { pthread_mutex_unlock(&m_mutex); }
    PthreadLock(const PthreadLock&) = delete;
    PthreadLock& operator=(const PthreadLock&) = delete;

    // For pthread_cond_wait and pthread_cond_timedwait, which hold it again when they return.
    pthread_mutex_t* Mutex() { return &m_mutex; }

private:
    pthread_mutex_t& m_mutex;
};
