/*
 * Passes lines from callers to a single writing thread. Queue appends under the mutex and wakes
 * Run, which takes the front line, writes it with the mutex released and reports the result with
 * it held again. DropAll and FailAll empty the queue from other threads and watch m_inFlight to
 * learn when the running write has ended. Both kinds of waiter share m_changed.
 */
#include "usb/LineWriter.h"

#include <system_error>

#include "diagnostics/Log.h"
#include "threads/ThreadName.h"

LineWriter::~LineWriter() {
    {
        std::unique_lock lock(m_mutex);
        m_stopping = true;
        m_lines.clear();
        // Silences the aborted write too, as Run needs the mutex again before it reports.
        m_failureObserver = nullptr;
        if (m_inFlight != nullptr) UsbAbortPipe(m_inFlight, m_pipe);
    }
    m_changed.notify_all();
    if (m_thread.joinable()) m_thread.join();
}

void LineWriter::SetFailureObserver(SendFailureObserver* observer) {
    std::lock_guard lock(m_mutex);
    m_failureObserver = observer;
}

void LineWriter::Queue(UsbDeviceHandle device, const char* data, std::size_t length) {
    {
        std::lock_guard lock(m_mutex);
        if (device == nullptr) {
            Report(SendFailure::NotConnected);
            return;
        }
        if (!StartThread()) {
            Report(SendFailure::Failed);
            return;
        }
        m_lines.push_back({device, std::string(data, length)});
    }
    m_changed.notify_all();
}

void LineWriter::DropAll() {
    std::unique_lock lock(m_mutex);
    m_lines.clear();
    m_failureObserver = nullptr;
    const UsbDeviceHandle device = m_inFlight;
    if (device == nullptr) return;
    // The abort holds until resumed, so a write about to start ends at once as well.
    UsbAbortPipe(device, m_pipe);
    m_changed.wait(lock, [&] { return m_inFlight == nullptr; });
    // Only after the wait: resumed earlier, a write about to start would still go out. Left
    // aborted, the pipe would fail later lines.
    UsbResumePipe(device, m_pipe);
}

void LineWriter::FailAll() {
    std::unique_lock lock(m_mutex);
    m_changed.wait(lock, [&] { return m_inFlight == nullptr; });
    for (std::size_t i = 0; i < m_lines.size(); ++i) Report(SendFailure::NotConnected);
    m_lines.clear();
}

SendFailure LineWriter::FailureFromStatus(UsbStatus status) {
    switch (status) {
        case kUsbTimeout:
            return SendFailure::TimedOut;
        case kUsbStall:
            return SendFailure::Stalled;
        case kUsbDeviceGone:
        case kUsbDeviceNotFound:
        case kUsbDeviceNotConnected:
        case kUsbDeviceNotResponding:
            return SendFailure::NotConnected;
        default:
            return SendFailure::Failed;
    }
}

// Creates the thread at the first line and keeps it; after a failure the next line tries again.
bool LineWriter::StartThread() {
    if (m_thread.joinable()) return true;
    try {
        m_thread = std::thread([this] { Run(); });
    } catch (const std::system_error&) {
        return false;
    }
    return true;
}

void LineWriter::Report(SendFailure reason) {
    if (m_failureObserver != nullptr) m_failureObserver->OnSendFailed(reason);
}

void LineWriter::Run() {
    NameThisThread("unit writer");
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_changed.wait(lock, [&] { return m_stopping || !m_lines.empty(); });
        if (m_stopping) return;
        Line line = std::move(m_lines.front());
        m_lines.pop_front();
        // Set before the mutex is released, so DropAll and the destructor see this write even if
        // the transfer has not begun.
        m_inFlight = line.device;
        lock.unlock();
        std::uint32_t transferred = 0;
        UsbStatus status = UsbTransfer(line.device, m_pipe, false, 0, line.bytes.data(),
                                       static_cast<std::uint32_t>(line.bytes.size()), &transferred,
                                       nullptr, m_timeoutMs);
        // A short write is a failure: 6 of 10 bytes gives kUsbIoError, reported as Failed.
        if (status == kUsbSuccess && transferred != line.bytes.size()) status = kUsbIoError;
        lock.lock();
        // Reported before the write counts as ended, so that no report follows a DropAll.
        if (status != kUsbSuccess) {
            Diagnostics::Log(Diagnostics::LogCategory::Unit, "line of %zu bytes not written: %s",
                             line.bytes.size(), UsbStatusText(status));
            Report(FailureFromStatus(status));
        } else if (m_failureObserver != nullptr) {
            m_failureObserver->OnLineWritten();
        }
        m_inFlight = nullptr;
        m_changed.notify_all();
    }
}
