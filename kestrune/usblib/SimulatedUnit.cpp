// A virtual unit: its read script, its write record and its plug.
#include <algorithm>
#include <atomic>
#include <chrono>

#include "protocol/UnitProtocol.h"
#include "usblib/SimulatedBackend.h"

namespace SimulatedBackend {

namespace {
constexpr std::uint8_t kVendorSpecificClass = 0xFF;
constexpr std::uint8_t kSimulatedBus = 1;

// Uses the steady clock, so changes to the wall clock neither shorten nor stretch a wait.
std::chrono::steady_clock::time_point DeadlineAfter(std::uint32_t timeoutMs) {
    return std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
}
}  // namespace

void UnitImpl::QueueData(std::string_view bytes) {
    // The bytes are copied, so the caller's buffer may go away. Empty data is still an item: it
    // completes one read with zero bytes.
    ChangeAndWake([&] { m_script.push_back({kUsbSuccess, std::string(bytes), 0}); });
}

void UnitImpl::QueueStatus(UsbStatus status) {
    // A failure status ends exactly one read. kUsbSuccess here acts like empty data, a successful
    // read of zero bytes.
    ChangeAndWake([&] { m_script.push_back({status, {}, 0}); });
}

void UnitImpl::SetReadSource(ReadSource source) {
    // Waking lets a read that is already blocked ask the new source.
    ChangeAndWake([&] { m_readSource = std::move(source); });
}

void UnitImpl::SetResponder(Responder newResponder) {
    // No wake-up is needed, because no wait depends on the responder.
    std::lock_guard lock(m_mutex);
    m_responder = std::move(newResponder);
}

void UnitImpl::SetRefuseWrites(bool refuse) {
    ChangeAndWake([&] { m_refuseWrites = refuse; });
}

void UnitImpl::HaltReadPipe(bool clearable) {
    // Blocked reads wake and return a stall. Script items stay queued behind the halt and are
    // delivered once it is cleared.
    ChangeAndWake([&] {
        m_readHalted = true;
        m_haltClearable = clearable;
    });
}

int UnitImpl::ClearHaltRequests() const {
    std::lock_guard lock(m_mutex);
    return m_clearHaltRequests;
}

void UnitImpl::ClearHalt(std::uint32_t pipe) {
    if (pipe != UnitProtocol::kReadPipe) return;
    ChangeAndWake([&] {
        // Counted even when the halt cannot be cleared, so ClearHaltRequests() shows attempts
        // rather than successes.
        ++m_clearHaltRequests;
        if (m_haltClearable) m_readHalted = false;
    });
}

int UnitImpl::PendingReads() const {
    std::lock_guard lock(m_mutex);
    return m_pendingReads;
}

bool UnitImpl::WaitForPendingReads(int count, std::uint32_t timeoutMs) const {
    std::unique_lock lock(m_mutex);
    // Returns true as soon as at least `count` reads are blocked, at once if they already are, and
    // false if there are still fewer at the deadline.
    return m_pendingChanged.wait_until(lock, DeadlineAfter(timeoutMs),
                                       [&] { return m_pendingReads >= count; });
}

bool UnitImpl::WaitForPendingWrites(int count, std::uint32_t timeoutMs) const {
    std::unique_lock lock(m_mutex);
    return m_pendingChanged.wait_until(lock, DeadlineAfter(timeoutMs),
                                       [&] { return m_pendingWrites >= count; });
}

std::string UnitImpl::Written() const {
    std::lock_guard lock(m_mutex);
    return m_written;
}

// The bus keeps a shared reference while the unit is plugged in, so the unit must be owned by a
// shared_ptr, as CreateUnit() ensures.
void UnitImpl::PlugIn() { Bus::Instance().PlugIn(shared_from_this()); }

void UnitImpl::PullOut() { Bus::Instance().PullOut(*this); }

bool UnitImpl::IsPluggedIn() const { return Bus::Instance().IsPluggedIn(*this); }

UsbDeviceIdentity UnitImpl::Identity() const {
    // The fields not set here stay 0, so a match entry asking for a nonzero device class, subclass
    // or protocol does not fit a simulated unit.
    UsbDeviceIdentity identity;
    identity.vendorId = m_config.vendorId;
    identity.productId = m_config.productId;
    identity.interfaceClass = kVendorSpecificClass;
    return identity;
}

UsbDeviceDescription UnitImpl::Description() const {
    UsbDeviceDescription description;
    description.vendorId = m_config.vendorId;
    description.productId = m_config.productId;
    description.interfaceNumber = m_config.interfaceNumber;
    description.alternateSetting = 0;
    description.pipes = {{UnitProtocol::kReadPipe, UsbPipeType::Bulk, m_config.maxPacketSize},
                         {UnitProtocol::kWritePipe, UsbPipeType::Bulk, m_config.maxPacketSize}};
    description.busNumber = kSimulatedBus;
    description.deviceAddress = m_deviceAddress;
    return description;
}

std::uint8_t UnitImpl::NextDeviceAddress() {
    static std::atomic<unsigned> next{0};
    // The first unit gets 0 % 127 + 1 = 1 and the 127th gets 127; the 128th wraps to 1 again.
    // Address 0 is left out because USB reserves it for devices not yet addressed.
    return static_cast<std::uint8_t>(next.fetch_add(1) % 127 + 1);  // addresses 1 to 127
}

UsbStatus UnitImpl::Read(const Device& device, void* buffer, std::uint32_t bufferSize,
                         std::uint32_t* transferred, std::uint32_t timeoutMs) {
    // One read returns at most one packet, even into a larger buffer.
    const std::uint32_t capacity = std::min(bufferSize, m_config.maxPacketSize);
    auto* bytes = static_cast<char*>(buffer);
    bool waited = false;
    std::chrono::steady_clock::time_point deadline;
    std::unique_lock lock(m_mutex);
    for (;;) {
        // The checks run again after every wake-up, and their order sets which status wins: gone,
        // then aborted, then halted, and only then queued data.
        if (device.IsGone()) return kUsbDeviceGone;
        if (device.readAborted) return kUsbAborted;
        if (m_readHalted) return kUsbStall;
        if (!m_script.empty()) {
            ScriptItem& item = m_script.front();
            if (item.status != kUsbSuccess) {
                const UsbStatus status = item.status;
                m_script.pop_front();
                return status;
            }
            // With a capacity of 64, an item of 100 bytes yields 64 and then 36. The next item is
            // not joined on, so item boundaries show up as short reads.
            const auto count = static_cast<std::uint32_t>(
                std::min<std::size_t>(capacity, item.data.size() - item.offset));
            std::copy_n(item.data.data() + item.offset, count, bytes);
            item.offset += count;
            if (item.offset == item.data.size()) m_script.pop_front();
            *transferred = count;
            return kUsbSuccess;
        }
        // Asked only when the script is empty. It runs under the unit's lock, so the source must
        // not call unit methods that take that lock. An empty result means no data yet.
        if (m_readSource) {
            if (const auto count = m_readSource(bytes, capacity)) {
                *transferred = std::min(*count, capacity);
                return kUsbSuccess;
            }
        }
        if (waited) return kUsbTimeout;
        // Set on the first wait only, so wake-ups without data do not extend the time limit. A
        // timeout of 0 still goes through one wait and a last look.
        if (deadline == std::chrono::steady_clock::time_point{} && timeoutMs != kUsbNoTimeLimit)
            deadline = DeadlineAfter(timeoutMs);
        // Raised while the lock is held, and the wait releases it, so a test that sees the count
        // knows the read is really blocked.
        ++m_pendingReads;
        m_pendingChanged.notify_all();
        if (timeoutMs == kUsbNoTimeLimit) {
            m_changed.wait(lock);
        } else {
            // Look once more after the deadline: data queued at the last moment is still
            // delivered.
            waited = m_changed.wait_until(lock, deadline) == std::cv_status::timeout;
        }
        --m_pendingReads;
        m_pendingChanged.notify_all();
    }
}

UsbStatus UnitImpl::Write(const Device& device, const void* buffer, std::uint32_t bufferSize,
                          std::uint32_t* transferred, std::uint32_t timeoutMs) {
    std::unique_lock lock(m_mutex);
    const auto deadline = DeadlineAfter(timeoutMs);
    // Removal and abort also end the wait; the checks after the loop turn them into their
    // statuses.
    const auto stuck = [&] { return m_refuseWrites && !device.IsGone() && !device.writeAborted; };
    while (stuck()) {
        ++m_pendingWrites;
        m_pendingChanged.notify_all();
        bool timedOut = false;
        if (timeoutMs == kUsbNoTimeLimit) {
            m_changed.wait(lock);
        } else {
            timedOut = m_changed.wait_until(lock, deadline) == std::cv_status::timeout;
        }
        --m_pendingWrites;
        m_pendingChanged.notify_all();
        // Checked again because refusal may have been lifted right at the deadline; the write then
        // goes through instead of timing out.
        if (timedOut && stuck()) return kUsbTimeout;
    }
    if (device.IsGone()) return kUsbDeviceGone;
    if (device.writeAborted) return kUsbAborted;
    const std::string_view bytes(static_cast<const char*>(buffer), bufferSize);
    // Successful writes are appended back to back, without marks between them.
    m_written.append(bytes);
    *transferred = bufferSize;
    // Installed before plug-in or while no write runs, so it cannot change under this call.
    const Responder* answer = m_responder ? &m_responder : nullptr;
    // Unlocked before the responder runs, so that it can queue its reply with QueueData(), which
    // takes the same lock. `bytes` still views the caller's buffer.
    lock.unlock();
    if (answer != nullptr) (*answer)(*this, bytes);
    return kUsbSuccess;
}

}  // namespace SimulatedBackend

// Latin-1 codes equal the first 256 Unicode code points, so a zero high byte after each character
// gives little-endian UTF-16: 'A' becomes 41 00. No terminator is added.
std::string SimulatedUnit::Utf16Name(std::string_view latin1) {
    std::string descriptor;
    descriptor.reserve(latin1.size() * 2);
    for (const char c : latin1) {
        descriptor.push_back(c);
        descriptor.push_back('\0');
    }
    return descriptor;
}

std::shared_ptr<SimulatedUnit> SimulatedUsb::CreateUnit(const SimulatedUnit::Config& config) {
    return std::make_shared<SimulatedBackend::UnitImpl>(config);
}

void SimulatedUsb::Reset() {
    // Pulls the units out but leaves running drivers on the bus; they get their removals as for a
    // normal unplug.
    SimulatedBackend::Bus::Instance().PullOutAll();
    FailStarts(kUsbSuccess);
}
