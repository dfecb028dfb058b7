#include "usb/USBConnection.h"

#include <atomic>
#include <vector>

#include "diagnostics/Log.h"
#include "threads/PthreadLock.h"
#include "threads/ThreadName.h"
#include "usb/ReadStatusAction.h"

namespace {

// Counted from before a reader's thread exists to its last step, so that once a stop has joined
// every reader the count is exact.
std::atomic<int> g_runningReaders{0};

// Not 0: reader starts fail with this error instead of creating a thread.
std::atomic<int> g_readerStartFailure{0};

}  // namespace

USBConnection::USBConnection() {
    pthread_mutex_init(&mutex, nullptr);
    pthread_cond_init(&m_backlogChanged, nullptr);
}

USBConnection::~USBConnection() {
    pthread_cond_destroy(&m_backlogChanged);
    pthread_mutex_destroy(&mutex);
}

void USBConnection::Send(const char* data, int length) {
    if (length <= 0) return;
    const UsbDeviceHandle handle = device != nullptr ? device->handle : nullptr;
    m_writer.Queue(handle, data, static_cast<std::size_t>(length));
}

void USBConnection::SetReceiveObserver(ReceiveObserver* observer) { receiveObserver = observer; }

void USBConnection::SetDevice(DeviceNode* node) { device = node; }

void USBConnection::SetConnectionStateObserver(ConnectionStateObserver* observer) {
    connectionStateObserver = observer;
}

void USBConnection::SetSendFailureObserver(SendFailureObserver* observer) {
    m_writer.SetFailureObserver(observer);
}

void USBConnection::DropQueuedWrites() { m_writer.DropAll(); }

void USBConnection::FailQueuedWrites() { m_writer.FailAll(); }

void USBConnection::Stop() {
    if (!readerStarted) return;
    SetStopRequested(true);
    // The abort holds until resumed, so a read the reader is about to start ends at once too.
    UsbAbortPipe(deviceHandle, kReadPipe);
    pthread_join(thread, nullptr);
    UsbResumePipe(deviceHandle, kReadPipe);
    SetStopRequested(false);
    readerStarted = false;
}

int USBConnection::Start() {
    if (device == nullptr) return -1;
    // A reader that ended by itself (its unit went away) has not been joined yet; join it so
    // that no thread is leaked and two readers never share this connection.
    Stop();
    return StartReader(false);
}

int USBConnection::StartHeld() {
    if (device == nullptr) return -1;
    Stop();
    return StartReader(true);
}

void USBConnection::LetRead() {
    PthreadLock lock(mutex);
    m_held = false;
    pthread_cond_broadcast(&m_backlogChanged);
}

int USBConnection::StartReader(bool held) {
    {
        PthreadLock lock(mutex);
        m_held = held;
    }
    deviceHandle = device->handle;
    g_runningReaders.fetch_add(1);
    const int failure = g_readerStartFailure.load();
    const int result =
        failure != 0 ? failure : pthread_create(&thread, nullptr, &USBConnection::ReaderLoop, this);
    if (result == 0) {
        readerStarted = true;
    } else {
        g_runningReaders.fetch_sub(1);
        deviceHandle = nullptr;
    }
    return result;
}

void USBConnection::FailReaderStarts(int error) { g_readerStartFailure.store(error); }

void USBConnection::AddToReceiveBacklog(std::size_t bytes) {
    PthreadLock lock(mutex);
    m_receiveBacklog += bytes;
}

void USBConnection::ReleaseReceived(std::size_t bytes) {
    PthreadLock lock(mutex);
    m_receiveBacklog = bytes < m_receiveBacklog ? m_receiveBacklog - bytes : 0;
    pthread_cond_broadcast(&m_backlogChanged);
}

void USBConnection::ResetReceiveBacklog() { ReleaseReceived(ReceiveBacklog()); }

std::size_t USBConnection::ReceiveBacklog() {
    PthreadLock lock(mutex);
    return m_receiveBacklog;
}

int USBConnection::RunningReaders() { return g_runningReaders.load(); }

bool USBConnection::ReaderWaitsForRoom() {
    PthreadLock lock(mutex);
    return m_waitingForRoom;
}

void USBConnection::SetStopRequested(bool requested) {
    PthreadLock lock(mutex);
    stopRequested = requested;
    pthread_cond_broadcast(&m_backlogChanged);
}

bool USBConnection::WaitUntilLetRead() {
    PthreadLock lock(mutex);
    while (!stopRequested && m_held) {
        pthread_cond_wait(&m_backlogChanged, lock.Mutex());
    }
    return !stopRequested;
}

bool USBConnection::WaitForRoomUnlessStopped() {
    PthreadLock lock(mutex);
    while (!stopRequested && m_receiveBacklog >= kReceiveBacklogBound) {
        m_waitingForRoom = true;
        pthread_cond_wait(&m_backlogChanged, lock.Mutex());
    }
    m_waitingForRoom = false;
    return !stopRequested;
}

void* USBConnection::ReaderLoop(void* connection) {
    auto* self = static_cast<USBConnection*>(connection);
    NameThisThread("unit reader");
    if (self->WaitUntilLetRead()) self->ReadUntilStopped();
    Diagnostics::Log(Diagnostics::LogCategory::Unit, "reader ended");
    if (self->connectionStateObserver != nullptr) {
        self->connectionStateObserver->OnConnectionStateChanged(false);
    }
    g_runningReaders.fetch_sub(1);
    return nullptr;
}

void USBConnection::ReadUntilStopped() {
    UsbDeviceDescription description;
    // Without a packet size there is nothing to read with: the reader ends at once, as it does
    // for a unit whose pipe reports a packet size of 0 (it would only spin on empty reads).
    if (UsbGetDeviceInfo(deviceHandle, &description) != kUsbSuccess || description.pipes.empty() ||
        description.pipes.front().maxPacketSize == 0) {
        Diagnostics::Log(Diagnostics::LogCategory::Unit, "unit has no readable pipe");
        return;
    }
    const std::uint32_t packetSize = description.pipes.front().maxPacketSize;
    // One byte more than a packet, so that a terminator always fits after the bytes read.
    std::vector<char> buffer(static_cast<std::size_t>(packetSize) + 1);
    ReadErrorCounter errors;
    UsbStatus lastLogged = kUsbSuccess;  // a run of one error is logged once

    while (WaitForRoomUnlessStopped()) {
        std::uint32_t transferred = 0;
        const UsbStatus status = UsbTransfer(deviceHandle, kReadPipe, true, 0, buffer.data(),
                                             packetSize, &transferred, nullptr, kReadTimeoutMs);
        const ReadStatusAction action = errors.Account(status);
        if (status != kUsbSuccess && status != kUsbTimeout && status != lastLogged) {
            Diagnostics::Log(Diagnostics::LogCategory::Unit, "read failed: %s (0x%08x)",
                             UsbStatusText(status), status);
        }
        if (status != kUsbTimeout) lastLogged = status;
        // An empty read hands nothing on: the terminal has nothing to show.
        if (action == ReadStatusAction::Deliver && receiveObserver != nullptr && transferred > 0) {
            if (transferred > packetSize) transferred = packetSize;
            buffer[transferred] = '\0';
            receiveObserver->OnReceive(buffer.data(), static_cast<int>(transferred));
        }
        if (action == ReadStatusAction::ClearHalt) UsbClearHalt(deviceHandle, kReadPipe);
        if (action == ReadStatusAction::EndReading) break;
    }
}
