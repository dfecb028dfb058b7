// The layer's own thread: runs queued jobs (attach and detach callbacks) one at a time in the
// order they were posted, from whatever thread posted them, and optionally a periodic job.
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

class CallbackThread {
public:
    using Job = std::function<void()>;

    CallbackThread() = default;
    CallbackThread(const CallbackThread&) = delete;
    CallbackThread& operator=(const CallbackThread&) = delete;
    ~CallbackThread() { Stop(); }

    // `tick`, when given, runs on the thread every `period` while nothing else is queued.
    bool Start(Job tick = {}, std::chrono::milliseconds period = std::chrono::milliseconds(500));
    void Post(Job job);
    // Returns once every job posted before it has run, or at once when the thread is stopping or
    // was never started. Must not be called from a job.
    void Drain();
    // Waits for the job that runs, drops the rest; nothing runs on the thread after this returns.
    // Must not be called from a job.
    void Stop();

private:
    void Run();

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_drained;  // a Drain's marker ran, or the thread stops
    std::deque<Job> m_jobs;
    bool m_stopping = false;
    Job m_tick;
    std::chrono::milliseconds m_period{500};
    std::thread m_thread;
};
