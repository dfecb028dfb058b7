// Events and mutexes of the layer, the same whatever backend runs: POSIX mutexes and
// condition variables on the monotonic clock, or on the real-time clock where the threads
// library offers no other (winpthreads): there a change of the system's time stretches or
// shortens a wait.
#include <pthread.h>
#include <time.h>

#include <cerrno>
#include <new>

#include "threads/PthreadLock.h"
#include "usblib/UsbLib.h"

struct UsbEvent {
    pthread_mutex_t mutex;
    pthread_cond_t condition;
    clockid_t clock = CLOCK_MONOTONIC;  // the one the condition's deadlines are on
    bool signalled = false;
};

struct UsbMutex {
    pthread_mutex_t mutex;
};

UsbStatus UsbEventCreate(UsbEventHandle* event) {
    if (event == nullptr) return kUsbInvalidParameter;
    *event = nullptr;
    auto* created = new (std::nothrow) UsbEvent;
    if (created == nullptr) return kUsbOutOfMemory;
    pthread_condattr_t attributes;
    if (pthread_condattr_init(&attributes) != 0) {
        delete created;
        return kUsbInsufficientResources;
    }
    if (pthread_condattr_setclock(&attributes, CLOCK_MONOTONIC) != 0) {
        created->clock = CLOCK_REALTIME;  // the condition's own clock
    }
    const int conditionResult = pthread_cond_init(&created->condition, &attributes);
    pthread_condattr_destroy(&attributes);
    if (conditionResult != 0) {
        delete created;
        return kUsbInsufficientResources;
    }
    if (pthread_mutex_init(&created->mutex, nullptr) != 0) {
        pthread_cond_destroy(&created->condition);
        delete created;
        return kUsbInsufficientResources;
    }
    *event = created;
    return kUsbSuccess;
}

UsbStatus UsbEventWait(UsbEventHandle event, std::uint32_t timeoutSeconds) {
    if (event == nullptr) return kUsbInvalidParameter;
    timespec deadline{};
    // A wait that cannot be made is a failure, never a wait of no time.
    if (clock_gettime(event->clock, &deadline) != 0) return kUsbOperationFailed;
    deadline.tv_sec += static_cast<time_t>(timeoutSeconds);
    PthreadLock lock(event->mutex);
    while (!event->signalled) {
        const int result = pthread_cond_timedwait(&event->condition, lock.Mutex(), &deadline);
        if (result == ETIMEDOUT) break;
        if (result != 0 && result != EINTR) return kUsbOperationFailed;
    }
    return event->signalled ? kUsbSuccess : kUsbWaitTimeout;
}

UsbStatus UsbEventSignal(UsbEventHandle event) {
    if (event == nullptr) return kUsbInvalidParameter;
    PthreadLock lock(event->mutex);
    event->signalled = true;
    // A broadcast wakes all waiters, since the flag stays set for each of them.
    pthread_cond_broadcast(&event->condition);
    return kUsbSuccess;
}

UsbStatus UsbEventReset(UsbEventHandle event) {
    if (event == nullptr) return kUsbInvalidParameter;
    PthreadLock lock(event->mutex);
    event->signalled = false;
    return kUsbSuccess;
}

// No thread may be waiting on the event or using it any more, as its mutex, condition and memory
// all go.
void UsbEventClose(UsbEventHandle event) {
    if (event == nullptr) return;
    pthread_cond_destroy(&event->condition);
    pthread_mutex_destroy(&event->mutex);
    delete event;
}

UsbStatus UsbMutexCreate(UsbMutexHandle* mutex) {
    if (mutex == nullptr) return kUsbInvalidParameter;
    *mutex = nullptr;
    auto* created = new (std::nothrow) UsbMutex;
    if (created == nullptr) return kUsbOutOfMemory;
    if (pthread_mutex_init(&created->mutex, nullptr) != 0) {
        delete created;
        return kUsbInsufficientResources;
    }
    *mutex = created;
    return kUsbSuccess;
}

void UsbMutexLock(UsbMutexHandle mutex) {
    if (mutex != nullptr) pthread_mutex_lock(&mutex->mutex);
}

void UsbMutexUnlock(UsbMutexHandle mutex) {
    if (mutex != nullptr) pthread_mutex_unlock(&mutex->mutex);
}

// The mutex must be unlocked and out of use by now; POSIX leaves destroying a locked one
// undefined.
void UsbMutexClose(UsbMutexHandle mutex) {
    if (mutex == nullptr) return;
    pthread_mutex_destroy(&mutex->mutex);
    delete mutex;
}
