#include "usb/USBConnection.h"

#include <cstring>
#include <vector>

#include "usb/ReadStatusAction.h"

USBConnection::USBConnection() { pthread_mutex_init(&mutex, nullptr); }

USBConnection::~USBConnection() { pthread_mutex_destroy(&mutex); }

void USBConnection::Send(const char* data, int length) {
    if (device == nullptr || device->handle == nullptr) return;
    if (length <= 0) return;
    std::uint32_t transferred = 0;
    // Neither the status nor the count is looked at: a failed write is not retried.
    UsbTransfer(device->handle, kWritePipe, false, 0, const_cast<char*>(data),
                static_cast<std::uint32_t>(length), &transferred, nullptr, kWriteTimeoutMs);
}

void USBConnection::SetReceiveObserver(ReceiveObserver* observer) { receiveObserver = observer; }

void USBConnection::Stop() {
    if (!readerStarted) return;
    SetStopRequested(true);
    pthread_join(thread, nullptr);
    SetStopRequested(false);
    readerStarted = false;
}

int USBConnection::Start() {
    if (device == nullptr) return -1;
    // A reader that ended by itself (its unit went away) has not been joined yet; join it so
    // that no thread is leaked and two readers never share this connection.
    Stop();
    deviceHandle = device->handle;
    const int result = pthread_create(&thread, nullptr, &USBConnection::ReaderLoop, this);
    if (result == 0) readerStarted = true;
    return result;
}

bool USBConnection::IsStopRequested() {
    pthread_mutex_lock(&mutex);
    const bool requested = stopRequested;
    pthread_mutex_unlock(&mutex);
    return requested;
}

void USBConnection::SetStopRequested(bool requested) {
    pthread_mutex_lock(&mutex);
    stopRequested = requested;
    pthread_mutex_unlock(&mutex);
}

void* USBConnection::ReaderLoop(void* connection) {
    auto* self = static_cast<USBConnection*>(connection);
    self->ReadUntilStopped();
    if (self->connectionStateObserver != nullptr) {
        self->connectionStateObserver->OnConnectionStateChanged(false);
    }
    return nullptr;
}

void USBConnection::ReadUntilStopped() {
    UsbDeviceDescription description;
    // Without a description there is no packet size to read with: the reader ends at once.
    if (UsbGetDeviceInfo(deviceHandle, &description) != kUsbSuccess || description.pipes.empty()) {
        return;
    }
    const std::uint32_t packetSize = description.pipes.front().maxPacketSize;
    // One byte more than a packet, so that a terminator always fits after the bytes read.
    std::vector<char> buffer(static_cast<std::size_t>(packetSize) + 1);
    ReadErrorCounter errors;

    while (!IsStopRequested()) {
        std::memset(buffer.data(), 0, buffer.size());
        std::uint32_t transferred = 0;
        const UsbStatus status = UsbTransfer(deviceHandle, kReadPipe, true, 0, buffer.data(),
                                             packetSize, &transferred, nullptr, kReadTimeoutMs);
        const ReadStatusAction action = errors.Account(status);
        if (action == ReadStatusAction::Deliver && receiveObserver != nullptr) {
            if (transferred > packetSize) transferred = packetSize;
            buffer[transferred] = '\0';
            receiveObserver->OnReceive(buffer.data(), static_cast<int>(transferred));
        }
        if (action == ReadStatusAction::EndReading) break;
    }
}
