#include "term/UsbStart.h"

#include "usb/UsbDriver.h"

UsbStart::UsbStart(UsbDriverContext& context, std::function<void()> started) : m_context(context) {
    m_thread = std::thread([this, onStarted = std::move(started)] {
        // Units present at start are reported while the library starts; none is waited for.
        StartUsbDriver(m_context, 0);
        {
            std::lock_guard lock(m_mutex);
            m_returned = true;
        }
        onStarted();
    });
}

UsbStart::~UsbStart() { Finish(); }

bool UsbStart::Started() {
    std::lock_guard lock(m_mutex);
    return m_returned;
}

void UsbStart::Finish() {
    if (m_thread.joinable()) m_thread.join();
}
