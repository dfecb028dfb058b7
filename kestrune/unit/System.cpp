#include "unit/System.h"

#include <atomic>

System::System() : id(SystemIdFromAddress(this)) {}

std::string System::GetName() const { return name; }

void System::OnReceive(const char* data, int length) {
    if (systemObserver == nullptr) return;  // nobody listens: the block is dropped
    // The length decides, not a terminator: zero bytes inside the block stay in the text.
    const std::size_t size = length > 0 ? static_cast<std::size_t>(length) : 0;
    // Counted before the hand-over, so that the terminal's release can never come first.
    Link().AddToReceiveBacklog(size);
    systemObserver->OnSystemData(new std::string(data, size));
}

void System::OnConnectionStateChanged(bool connected) {
    ConnectionStateObserver* observer = LoadConnectionStateObserver();
    if (observer != nullptr) observer->OnConnectionStateChanged(connected);
}

ConnectionStateObserver* System::LoadConnectionStateObserver() {
    return std::atomic_ref<ConnectionStateObserver*>(connectionStateObserver)
        .load(std::memory_order_acquire);
}

void System::StoreConnectionStateObserver(ConnectionStateObserver* observer) {
    std::atomic_ref<ConnectionStateObserver*>(connectionStateObserver)
        .store(observer, std::memory_order_release);
}
