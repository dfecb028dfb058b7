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
    // Waits for the job that runs, drops the rest; nothing runs on the thread after this returns.
    // Must not be called from a job.
    void Stop();

private:
    void Run();

    std::mutex mutex;
    std::condition_variable wake;
    std::deque<Job> jobs;
    bool stopping = false;
    Job tick;
    std::chrono::milliseconds period{500};
    std::thread thread;
};
