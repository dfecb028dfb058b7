/*
 * Runs queued jobs first in, first out on one thread, with m_mutex released during each job so
 * that a job can post another. Post, Drain and Stop change the shared state under m_mutex and then
 * wake Run, which looks at it again before it waits. Jobs posted before Start stay queued and run
 * once the thread is up; jobs posted after Stop are dropped.
 */
#include "usblib/CallbackThread.h"

#include <memory>
#include <system_error>

bool CallbackThread::Start(Job periodicJob, std::chrono::milliseconds tickPeriod) {
    m_tick = std::move(periodicJob);
    m_period = tickPeriod;
    try {
        m_thread = std::thread([this] { Run(); });
    } catch (const std::system_error&) {
        return false;
    }
    return true;
}

void CallbackThread::Post(Job job) {
    {
        std::lock_guard lock(m_mutex);
        if (m_stopping) return;
        m_jobs.push_back(std::move(job));
    }
    m_wake.notify_one();
}

void CallbackThread::Drain() {
    std::unique_lock lock(m_mutex);
    if (m_stopping || !m_thread.joinable()) return;
    // Shared: a Drain that returns because the thread stops must not leave the marker a
    // reference to its stack.
    auto ran = std::make_shared<bool>(false);
    m_jobs.emplace_back([this, ran] {
        std::lock_guard markerLock(m_mutex);
        *ran = true;
        m_drained.notify_all();
    });
    m_wake.notify_one();
    // The wait releases m_mutex, which the marker needs to set its flag.
    m_drained.wait(lock, [&] { return *ran || m_stopping; });
}

void CallbackThread::Stop() {
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_one();
    m_drained.notify_all();
    if (m_thread.joinable()) m_thread.join();
    std::lock_guard lock(m_mutex);
    // Destroys what the dropped jobs captured, such as device references.
    m_jobs.clear();
}

void CallbackThread::Run() {
    auto nextTick = std::chrono::steady_clock::now() + m_period;
    std::unique_lock lock(m_mutex);
    while (!m_stopping) {
        // Queued jobs go first, so a busy queue puts off the periodic job.
        if (!m_jobs.empty()) {
            Job job = std::move(m_jobs.front());
            m_jobs.pop_front();
            lock.unlock();
            job();
            lock.lock();
            continue;
        }
        if (!m_tick) {
            m_wake.wait(lock);
            continue;
        }
        if (m_wake.wait_until(lock, nextTick) == std::cv_status::timeout && !m_stopping &&
            m_jobs.empty()) {
            lock.unlock();
            m_tick();
            lock.lock();
            // Counted from the end of the job, so a slow one is not followed by a burst.
            nextTick = std::chrono::steady_clock::now() + m_period;
        }
    }
}
