// The lock guard: held for exactly its scope, whichever way the scope is left, and usable with
// a condition wait.
#include <gtest/gtest.h>
#include <pthread.h>

#include <cerrno>

#include "threads/PthreadLock.h"

namespace {

class PthreadLockTest : public ::testing::Test {
protected:
    PthreadLockTest() {
        pthread_mutex_init(&mutex, nullptr);
        pthread_cond_init(&changed, nullptr);
    }
    ~PthreadLockTest() override {
        pthread_cond_destroy(&changed);
        pthread_mutex_destroy(&mutex);
    }

    // Whether the mutex is free, as another locker would find it; leaves it as it was.
    bool IsFree() {
        if (pthread_mutex_trylock(&mutex) != 0) return false;
        pthread_mutex_unlock(&mutex);
        return true;
    }

    // A thread's procedure: sets `ready` under the guard and wakes the waiter.
    static void* SetReady(void* fixture) {
        auto* self = static_cast<PthreadLockTest*>(fixture);
        PthreadLock lock(self->mutex);
        self->ready = true;
        pthread_cond_broadcast(&self->changed);
        return nullptr;
    }

    pthread_mutex_t mutex;
    pthread_cond_t changed;
    bool ready = false;  // guarded by mutex
};

TEST_F(PthreadLockTest, HoldsTheMutexForItsScopeOnly) {
    {
        PthreadLock lock(mutex);
        // A default mutex is not recursive: even its owner's try fails while the guard holds it.
        EXPECT_EQ(pthread_mutex_trylock(&mutex), EBUSY);
    }
    EXPECT_TRUE(IsFree());
}

TEST_F(PthreadLockTest, AnEarlyReturnLeavesTheMutexFree) {
    const auto findsEarly = [this](bool early) {
        PthreadLock lock(mutex);
        if (early) return 1;
        return 2;
    };
    EXPECT_EQ(findsEarly(true), 1);
    EXPECT_TRUE(IsFree());
    EXPECT_EQ(findsEarly(false), 2);
    EXPECT_TRUE(IsFree());
}

TEST_F(PthreadLockTest, AConditionWaitGetsTheMutexBackBeforeItReturns) {
    pthread_t signaller{};
    {
        PthreadLock lock(mutex);
        ASSERT_EQ(pthread_create(&signaller, nullptr, &PthreadLockTest::SetReady, this), 0);
        // The signaller can only set the flag while this wait has given the mutex up.
        while (!ready) pthread_cond_wait(&changed, lock.Mutex());
        EXPECT_EQ(pthread_mutex_trylock(&mutex), EBUSY);
    }
    pthread_join(signaller, nullptr);
    EXPECT_TRUE(ready);
    EXPECT_TRUE(IsFree());
}

}  // namespace
