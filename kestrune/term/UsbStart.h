// The USB library started on a thread of its own, without the desktop program's wait for a first
// unit: the console terminal waits for its unit itself, up to its own --wait.
#pragma once

#include <functional>
#include <mutex>
#include <thread>

#include "usb/UsbDriverContext.h"

class UsbStart {
public:
    // `started` runs on the start's thread once the start has returned.
    UsbStart(UsbDriverContext& context, std::function<void()> started);
    ~UsbStart();  // Finish
    UsbStart(const UsbStart&) = delete;
    UsbStart& operator=(const UsbStart&) = delete;

    bool Started();
    // Returns once the start has returned.
    void Finish();

private:
    UsbDriverContext& m_context;
    std::mutex m_mutex;  // guards m_returned
    bool m_returned = false;
    std::thread m_thread;
};
