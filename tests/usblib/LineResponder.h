// A unit that answers: each CR-ended line written to an emulated unit is answered with
// "ok LINE", a line end and the prompt "> ", on a thread of its own until destroyed.
#pragma once

#include <atomic>
#include <thread>

class EmulatedUsbUnit;

class LineResponder {
public:
    explicit LineResponder(EmulatedUsbUnit* unit);
    ~LineResponder();
    LineResponder(const LineResponder&) = delete;
    LineResponder& operator=(const LineResponder&) = delete;

private:
    void Answer(EmulatedUsbUnit* unit);

    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};
