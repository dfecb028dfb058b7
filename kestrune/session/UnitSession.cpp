#include "session/UnitSession.h"

#include <chrono>
#include <utility>

#include "unit/SystemRegistry.h"

UnitSession::UnitSession(SystemRegistry& registry, SystemId id, CaptureFile& capture, Wakes wakes)
    : m_registry(registry), m_id(id), m_capture(&capture), m_wakes(std::move(wakes)) {}

UnitSession::UnitSession(SystemRegistry& registry, SystemId id, Wakes wakes)
    : m_registry(registry), m_id(id), m_capture(nullptr), m_wakes(std::move(wakes)) {}

UnitSession::~UnitSession() = default;

void UnitSession::SetObservers(bool set) {
    m_registry.SetSystemObserver(m_id, set ? this : nullptr);
    m_registry.SetConnectionStateObserver(m_id, set ? this : nullptr);
    m_registry.SetSendFailureObserver(m_id, set ? this : nullptr);
    m_attached = set;
}

void UnitSession::Attach() { SetObservers(true); }

void UnitSession::Detach() {
    if (m_attached && !m_registryGone) SetObservers(false);
}

void UnitSession::Close() {
    if (m_registryGone) return;
    m_registry.CloseSystem(m_id);
    Detach();
}

namespace {

std::int64_t NowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

}  // namespace

void UnitSession::OnSystemData(std::string* text) {
    // Called as the read returns: one clock read per block (not per joined one) dates it for the
    // stamps.
    if (m_pending.Add(text, &NowMs) && m_wakes.received) m_wakes.received();
}

void UnitSession::OnConnectionStateChanged(bool connected) {
    // Before the wake: the front end finds the cut when it handles the change.
    if (m_cutAtStateChanges) m_pending.Cut();
    if (m_wakes.connectionChanged) m_wakes.connectionChanged(connected);
}

void UnitSession::OnSendFailed(SendFailure reason) {
    if (m_wakes.notWritten) m_wakes.notWritten(reason);
}

void UnitSession::OnLineWritten() {
    if (m_wakes.written) m_wakes.written();
}

UnitSession::Taken UnitSession::TakeReceived(std::size_t maxBytes, const Show& show) {
    Taken taken;
    PendingBatch::Arrivals arrivalsMs;
    PendingBatch::Blocks blocks = m_pending.Take(&arrivalsMs, maxBytes);
    if (blocks.empty()) return taken;
    if (!show(blocks, arrivalsMs)) {
        taken.shown = false;
        return taken;
    }
    if (m_capture != nullptr && m_capture->IsOn() &&
        !m_capture->Append(blocks, arrivalsMs, taken.captureReason)) {
        taken.captureEnded = true;
    }
    if (m_watch) m_watch(blocks);
    taken.bytes = TotalBytes(blocks);
    m_bytesReceived += taken.bytes;
    // The reader pauses once its bound of bytes is handed over and not released.
    if (m_releaseOnTake) Release(taken.bytes);
    m_pending.GiveBack(std::move(blocks.front()));
    return taken;
}

void UnitSession::Release(std::size_t bytes) {
    if (!m_registryGone && bytes > 0) m_registry.ReleaseReceived(m_id, bytes);
}

void UnitSession::RestOrWakeAgain() {
    if (!m_pending.Rest() && m_wakes.received) m_wakes.received();
}

void UnitSession::Send(LineLedger::Source source, std::string bytes) {
    if (m_registryGone) return;
    m_registry.SendToSystem(m_id, bytes.data(), static_cast<int>(bytes.size()));
    // Its report, even one made at once, is handled later on this thread.
    m_lines.Queued(source, std::move(bytes));
}
