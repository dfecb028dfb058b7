#include "usblib/CallbackThread.h"

#include <system_error>

bool CallbackThread::Start(Job periodicJob, std::chrono::milliseconds tickPeriod) {
    tick = std::move(periodicJob);
    period = tickPeriod;
    try {
        thread = std::thread([this] { Run(); });
    } catch (const std::system_error&) {
        return false;
    }
    return true;
}

void CallbackThread::Post(Job job) {
    {
        std::lock_guard lock(mutex);
        if (stopping) return;
        jobs.push_back(std::move(job));
    }
    wake.notify_one();
}

void CallbackThread::Stop() {
    {
        std::lock_guard lock(mutex);
        stopping = true;
    }
    wake.notify_one();
    if (thread.joinable()) thread.join();
    std::lock_guard lock(mutex);
    jobs.clear();
}

void CallbackThread::Run() {
    auto nextTick = std::chrono::steady_clock::now() + period;
    std::unique_lock lock(mutex);
    while (!stopping) {
        if (!jobs.empty()) {
            Job job = std::move(jobs.front());
            jobs.pop_front();
            lock.unlock();
            job();
            lock.lock();
            continue;
        }
        if (!tick) {
            wake.wait(lock);
            continue;
        }
        if (wake.wait_until(lock, nextTick) == std::cv_status::timeout && !stopping &&
            jobs.empty()) {
            lock.unlock();
            tick();
            lock.lock();
            nextTick = std::chrono::steady_clock::now() + period;
        }
    }
}
