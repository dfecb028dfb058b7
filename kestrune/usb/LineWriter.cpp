#include "usb/LineWriter.h"

#include <system_error>

#include "diagnostics/Log.h"

LineWriter::~LineWriter() {
    {
        std::unique_lock lock(mutex);
        stopping = true;
        lines.clear();
        failureObserver = nullptr;
        if (inFlight != nullptr) UsbAbortPipe(inFlight, pipe);
    }
    changed.notify_all();
    if (thread.joinable()) thread.join();
}

void LineWriter::SetFailureObserver(SendFailureObserver* observer) {
    std::lock_guard lock(mutex);
    failureObserver = observer;
}

void LineWriter::Queue(UsbDeviceHandle device, const char* data, std::size_t length) {
    {
        std::lock_guard lock(mutex);
        if (device == nullptr) {
            Report(SendFailure::NotConnected);
            return;
        }
        if (!StartThread()) {
            Report(SendFailure::Failed);
            return;
        }
        lines.push_back({device, std::string(data, length)});
    }
    changed.notify_all();
}

void LineWriter::DropAll() {
    std::unique_lock lock(mutex);
    lines.clear();
    failureObserver = nullptr;
    const UsbDeviceHandle device = inFlight;
    if (device == nullptr) return;
    // The abort holds until resumed, so a write about to start ends at once as well.
    UsbAbortPipe(device, pipe);
    changed.wait(lock, [&] { return inFlight == nullptr; });
    UsbResumePipe(device, pipe);
}

void LineWriter::FailAll() {
    std::unique_lock lock(mutex);
    changed.wait(lock, [&] { return inFlight == nullptr; });
    for (std::size_t i = 0; i < lines.size(); ++i) Report(SendFailure::NotConnected);
    lines.clear();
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

bool LineWriter::StartThread() {
    if (thread.joinable()) return true;
    try {
        thread = std::thread([this] { Run(); });
    } catch (const std::system_error&) {
        return false;
    }
    return true;
}

void LineWriter::Report(SendFailure reason) {
    if (failureObserver != nullptr) failureObserver->OnSendFailed(reason);
}

void LineWriter::Run() {
    std::unique_lock lock(mutex);
    for (;;) {
        changed.wait(lock, [&] { return stopping || !lines.empty(); });
        if (stopping) return;
        Line line = std::move(lines.front());
        lines.pop_front();
        inFlight = line.device;
        lock.unlock();
        std::uint32_t transferred = 0;
        UsbStatus status = UsbTransfer(line.device, pipe, false, 0, line.bytes.data(),
                                       static_cast<std::uint32_t>(line.bytes.size()), &transferred,
                                       nullptr, timeoutMs);
        if (status == kUsbSuccess && transferred != line.bytes.size()) status = kUsbIoError;
        lock.lock();
        // Reported before the write counts as ended, so that no report follows a DropAll.
        if (status != kUsbSuccess) {
            diagnostics::Log(diagnostics::LogCategory::Unit, "line of %zu bytes not written: %s",
                             line.bytes.size(), UsbStatusText(status));
            Report(FailureFromStatus(status));
        }
        inFlight = nullptr;
        changed.notify_all();
    }
}
