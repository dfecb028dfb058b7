// The USB library started on a thread of its own. The library's start waits up to 10 s for a
// first unit, longer than a short --wait: Finish cuts that wait short, so that a run with no
// unit ends when its own wait does.
#pragma once

#include <condition_variable>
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
    // Ends the wait for a first unit, if it still runs, and returns once the start has returned.
    void Finish();

    // From the log sink, for every line of the USB category: the library's start logs only
    // after its arrival event exists, so from then on that event may be signalled.
    static void OnUsbLogLine();

private:
    UsbDriverContext& m_context;
    std::thread m_thread;
};
