#include "term/UsbStart.h"

#include "usb/UsbDriver.h"

namespace {

// One start per process; the log sink reaches it without a pointer.
std::mutex g_mutex;  // guards what follows
std::condition_variable g_changed;
bool g_eventExists = false;
bool g_returned = false;

}  // namespace

UsbStart::UsbStart(UsbDriverContext& context, std::function<void()> started)
    : m_context(context) {
    {
        std::lock_guard lock(g_mutex);
        g_eventExists = false;
        g_returned = false;
    }
    m_thread = std::thread([this, onStarted = std::move(started)] {
        StartUsbDriver(m_context);
        {
            std::lock_guard lock(g_mutex);
            g_returned = true;
        }
        g_changed.notify_all();
        onStarted();
    });
}

UsbStart::~UsbStart() { Finish(); }

bool UsbStart::Started() {
    std::lock_guard lock(g_mutex);
    return g_returned;
}

void UsbStart::Finish() {
    if (!m_thread.joinable()) return;
    {
        std::unique_lock lock(g_mutex);
        g_changed.wait(lock, [] { return g_returned || g_eventExists; });
        // Reads as if a unit had arrived; the start then returns at once.
        if (!g_returned && m_context.attachEvent != nullptr) UsbEventSignal(m_context.attachEvent);
    }
    m_thread.join();
}

void UsbStart::OnUsbLogLine() {
    {
        std::lock_guard lock(g_mutex);
        if (g_eventExists) return;
        g_eventExists = true;
    }
    g_changed.notify_all();
}
