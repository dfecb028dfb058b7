#include "sites/RemoteUnitDevice.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>

namespace {

std::atomic<std::uint64_t> g_made{0};

UsbStatus StatusOf(Remote::WriteResult result) {
    switch (result) {
        case Remote::WriteResult::Written:
            return kUsbSuccess;
        case Remote::WriteResult::NotConnected:
            return kUsbDeviceNotConnected;
        case Remote::WriteResult::TimedOut:
            return kUsbTimeout;
        case Remote::WriteResult::Stalled:
            return kUsbStall;
        case Remote::WriteResult::Failed:
        case Remote::WriteResult::Refused:  // a version-1 session never carries it
            break;
    }
    return kUsbIoError;
}

Remote::Frame UnitFrame(Remote::FrameType type, std::uint32_t unit, std::uint32_t value = 0) {
    Remote::Frame frame;
    frame.type = type;
    frame.unit = unit;
    frame.value = value;
    return frame;
}

}  // namespace

RemoteUnitDevice::RemoteUnitDevice(std::uint32_t unit, std::shared_ptr<FrameOutbox> outbox)
    : UnitDevice(kPacketSize) {
    Attach(unit, std::move(outbox), 1);
}

std::uint64_t RemoteUnitDevice::Made() { return g_made.load(); }

void RemoteUnitDevice::Attach(std::uint32_t unit, std::shared_ptr<FrameOutbox> outbox,
                              std::uint64_t session) {
    std::lock_guard lock(m_mutex);
    if (m_epoch == 0) g_made.fetch_add(1);
    ++m_epoch;
    m_unit = unit;
    m_outbox = std::move(outbox);
    m_session = session;
    m_open = false;
    m_awaitingState = false;
    m_disconnected = false;
    m_received.clear();
    m_pending.clear();
    m_changed.notify_all();
}

void RemoteUnitDevice::OpenLocked() {
    if (m_open) return;
    m_open = true;
    m_awaitingState = true;
    m_openedInSession = m_session;
    m_received.clear();
    if (m_outbox) m_outbox->Queue(UnitFrame(Remote::FrameType::Open, m_unit));
}

void RemoteUnitDevice::CloseLocked() {
    if (!m_open) return;
    m_open = false;
    m_awaitingState = false;
    m_received.clear();
    // The site drops the lines it has not written, unanswered. Their writes are not ended
    // here: a close aborts them without report right after (a report now would reach the
    // closing terminal), a removal ends them as gone.
    m_pending.clear();
    if (m_outbox) m_outbox->Queue(UnitFrame(Remote::FrameType::Close, m_unit));
    m_changed.notify_all();
}

UsbStatus RemoteUnitDevice::ReadBlock(char* buffer, std::uint32_t size, std::uint32_t* transferred,
                                      std::uint32_t timeoutMs) {
    std::unique_lock lock(m_mutex);
    if (m_disconnected) return kUsbDeviceGone;
    if (m_readAborted) return kUsbAborted;
    OpenLocked();
    const std::uint64_t epoch = m_epoch;
    const auto ready = [&] {
        return !m_received.empty() || m_readAborted || m_disconnected || m_epoch != epoch;
    };
    if (timeoutMs == 0) {
        m_changed.wait(lock, ready);
    } else {
        m_changed.wait_for(lock, std::chrono::milliseconds(timeoutMs), ready);
    }
    // The unit left (and may be back already): this read belonged to its earlier presence.
    if (m_disconnected || m_epoch != epoch) return kUsbDeviceGone;
    if (m_readAborted) return kUsbAborted;
    if (m_received.empty()) return kUsbTimeout;
    const std::size_t count = std::min<std::size_t>(size, m_received.size());
    std::memcpy(buffer, m_received.data(), count);
    m_received.erase(0, count);
    *transferred = static_cast<std::uint32_t>(count);
    // Taken from here on, so the site may send that much again.
    m_outbox->Queue(
        UnitFrame(Remote::FrameType::Credit, m_unit, static_cast<std::uint32_t>(count)));
    return kUsbSuccess;
}

UsbStatus RemoteUnitDevice::WriteLine(const char* line, std::uint32_t size,
                                      std::uint32_t* transferred, std::uint32_t timeoutMs) {
    // One frame is one line at the site, and so one answer.
    if (size > Remote::kMaxDataBytes) return kUsbInvalidParameter;
    std::unique_lock lock(m_mutex);
    if (m_disconnected) return kUsbDeviceGone;
    if (m_writeAborted) return kUsbAborted;
    OpenLocked();
    const std::uint64_t epoch = m_epoch;
    auto pending = std::make_shared<PendingWrite>();
    m_pending.push_back(pending);
    m_outbox->QueueData(m_unit, std::string_view(line, size));
    const auto done = [&] {
        return pending->answered || m_writeAborted || m_disconnected || m_epoch != epoch;
    };
    const auto limit = std::chrono::milliseconds(std::uint64_t{timeoutMs} + kAnswerMarginMs);
    if (!m_changed.wait_for(lock, limit, done)) return kUsbTimeout;
    if (pending->answered) {
        const UsbStatus status = StatusOf(pending->result);
        if (status == kUsbSuccess) *transferred = size;
        return status;
    }
    return m_disconnected || m_epoch != epoch ? kUsbDeviceGone : kUsbAborted;
}

void RemoteUnitDevice::SetAborted(Direction direction, bool aborted) {
    std::lock_guard lock(m_mutex);
    if (direction == Direction::Read) {
        m_readAborted = aborted;
        // The reader stops: for a close or before a restart, which opens the unit again.
        if (aborted) CloseLocked();
    } else {
        m_writeAborted = aborted;
    }
    m_changed.notify_all();
}

RemoteUnitDevice::Arrival RemoteUnitDevice::OnData(const std::string& bytes) {
    std::lock_guard lock(m_mutex);
    if (m_openedInSession != m_session) return Arrival::NotOpened;
    if (!m_open || m_awaitingState || m_disconnected) return Arrival::Dropped;
    // Credit is granted only for bytes taken from here, so what waits never exceeds the first.
    if (m_received.size() + bytes.size() > Remote::kInitialCredit) return Arrival::BeyondCredit;
    m_received += bytes;
    m_changed.notify_all();
    return Arrival::Taken;
}

RemoteUnitDevice::Arrival RemoteUnitDevice::OnState() {
    std::lock_guard lock(m_mutex);
    if (m_openedInSession != m_session) return Arrival::NotOpened;
    if (!m_open || m_disconnected) return Arrival::Dropped;
    m_awaitingState = false;
    return Arrival::Taken;
}

RemoteUnitDevice::Arrival RemoteUnitDevice::OnWriteResult(Remote::WriteResult result) {
    std::lock_guard lock(m_mutex);
    if (m_openedInSession != m_session) return Arrival::NotOpened;
    if (!m_open || m_awaitingState || m_pending.empty() || m_disconnected) return Arrival::Dropped;
    m_pending.front()->answered = true;
    m_pending.front()->result = result;
    m_pending.pop_front();
    m_changed.notify_all();
    return Arrival::Taken;
}

RemoteUnitDevice::Arrival RemoteUnitDevice::OnUnitNews() {
    std::lock_guard lock(m_mutex);
    if (m_openedInSession != m_session) return Arrival::NotOpened;
    if (!m_open || m_awaitingState || m_disconnected) return Arrival::Dropped;
    return Arrival::Taken;
}

RemoteUnitDevice::Arrival RemoteUnitDevice::OnDropped() {
    std::lock_guard lock(m_mutex);
    if (m_openedInSession != m_session) return Arrival::NotOpened;
    if (!m_open || m_awaitingState || m_disconnected) return Arrival::Dropped;
    // Closed at the site already: no Close goes, and what it had sent is of that opening.
    m_open = false;
    m_received.clear();
    for (const auto& pending : m_pending) {
        pending->answered = true;
        pending->result = Remote::WriteResult::NotConnected;
    }
    m_pending.clear();
    m_changed.notify_all();
    return Arrival::Taken;
}

void RemoteUnitDevice::DisconnectLocked() {
    CloseLocked();
    m_disconnected = true;
    ++m_epoch;
    // Nothing of the session stays with a unit that has gone: the outbox holds its descriptor.
    m_outbox.reset();
    std::string().swap(m_received);
    m_pending.clear();
    m_changed.notify_all();
}

void RemoteUnitDevice::Disconnect() {
    std::lock_guard lock(m_mutex);
    DisconnectLocked();
}

void RemoteUnitDevice::Retire() {
    {
        std::lock_guard lock(m_mutex);
        DisconnectLocked();
        MarkGone();
    }
    DropLayerReference();
}
