#include "unit/SystemRegistry.h"

#include <cerrno>

#include "diagnostics/Log.h"
#include "threads/PthreadLock.h"
#include "usblib/UsbLib.h"

namespace {

// A reader thread that did not start (Connection::Start's error).
OpenResult ResultFromThreadStart(int error) {
    return error == EAGAIN ? OpenResult::NoThreadLeft : OpenResult::Failed;
}

// For the log only; the programs word the result for their users themselves.
const char* LogText(OpenResult result) {
    return result == OpenResult::NoThreadLeft ? "insufficient resources" : "operation failed";
}

}  // namespace

SystemRegistry* SystemRegistry::m_instance = nullptr;

SystemRegistry* SystemRegistry::Instance() {
    if (m_instance == nullptr) m_instance = new SystemRegistry;
    return m_instance;
}

void SystemRegistry::DestroyInstance() {
    delete m_instance;
    m_instance = nullptr;
}

SystemRegistry::SystemRegistry() { pthread_mutex_init(&mutex, nullptr); }

SystemRegistry::~SystemRegistry() {
    {
        PthreadLock lock(mutex);
        for (auto& [id, system] : systems) {
            // No reader thread may outlive the connection it reads for.
            Close(*system);
            delete system;
        }
        systems.clear();
    }
    pthread_mutex_destroy(&mutex);
}

System* SystemRegistry::Find(SystemId id) {
    const auto found = systems.find(id);
    return found != systems.end() ? found->second : nullptr;
}

void SystemRegistry::Close(System& system) {
    // Cleared first, so that the closing terminal is not told about the reader's end.
    system.StoreConnectionStateObserver(nullptr);
    system.open = false;
    system.Link().Stop();
    system.Link().DropQueuedWrites();
}

void SystemRegistry::AddSystem(System* system) {
    if (system == nullptr) return;
    PthreadLock lock(mutex);
    for (auto& [id, registered] : systems) {
        if (registered->name != system->name) continue;
        if (!registered->attached) {
            registered->device = system->device;
            ConnectionStateObserver* observer = registered->connectionStateObserver;
            // Only a unit that a terminal has open reads again; an observer set by a terminal
            // that has not opened the unit yet is left to OpenSystem.
            if (registered->open && observer != nullptr) {
                Connection& link = registered->Link();
                link.SetDevice(registered->device);
                // The new reader waits until the terminal has been told: the news of the
                // unit's return comes before the first bytes it reads.
                const int started = link.StartHeld();
                // Without a reader the terminal stays disconnected; the next arrival tries again.
                if (started == 0) {
                    observer->OnConnectionStateChanged(true);
                    link.LetRead();
                } else {
                    Diagnostics::Log(Diagnostics::LogCategory::Unit,
                                     "unit %016llx is back, but its reader did not start (%s)",
                                     static_cast<unsigned long long>(id),
                                     LogText(ResultFromThreadStart(started)));
                }
            }
            registered->attached = true;
        }
        // A second unit under a registered name that is attached stays invisible.
        delete system;
        return;
    }
    systems.emplace(system->id, system);
}

bool SystemRegistry::RenameSystem(const std::string& from, const std::string& to) {
    PthreadLock lock(mutex);
    System* renamed = nullptr;
    for (auto& [id, system] : systems) {
        if (system->name == to) return false;
        if (system->name == from) renamed = system;
    }
    if (renamed == nullptr || renamed->attached || renamed->open) return false;
    renamed->name = to;
    return true;
}

std::vector<SystemId> SystemRegistry::GetSystemIds() {
    PthreadLock lock(mutex);
    std::vector<SystemId> ids;
    ids.reserve(systems.size());
    for (const auto& [id, system] : systems) ids.push_back(id);
    return ids;
}

std::vector<SystemListing> SystemRegistry::GetSystemListings() {
    PthreadLock lock(mutex);
    std::vector<SystemListing> listings;
    listings.reserve(systems.size());
    for (const auto& [id, system] : systems)
        listings.push_back({id, system->name, system->attached, system->open});
    return listings;
}

bool SystemRegistry::GetSystemName(SystemId id, std::string& name) {
    PthreadLock lock(mutex);
    const System* system = Find(id);
    if (system == nullptr) return false;
    name = system->name;
    return true;
}

bool SystemRegistry::IsSystemOpen(SystemId id) {
    PthreadLock lock(mutex);
    const System* system = Find(id);
    return system != nullptr && system->open;
}

bool SystemRegistry::IsSystemAttached(SystemId id) {
    PthreadLock lock(mutex);
    const System* system = Find(id);
    return system != nullptr && system->attached;
}

bool SystemRegistry::GetSystemModel(SystemId id, std::uint16_t& vendorId,
                                    std::uint16_t& productId) {
    PthreadLock lock(mutex);
    const System* system = Find(id);
    if (system == nullptr || !system->attached || system->device == nullptr) return false;
    // The description comes from descriptors the layer already holds: nothing waits on the unit.
    UsbDeviceDescription description;
    if (UsbGetDeviceInfo(system->device->handle, &description) != kUsbSuccess ||
        description.vendorId == 0) {
        return false;
    }
    vendorId = description.vendorId;
    productId = description.productId;
    return true;
}

void SystemRegistry::SetSystemObserver(SystemId id, SystemObserver* observer) {
    PthreadLock lock(mutex);
    if (System* system = Find(id)) system->systemObserver = observer;
}

void SystemRegistry::SetConnectionStateObserver(SystemId id, ConnectionStateObserver* observer) {
    PthreadLock lock(mutex);
    if (System* system = Find(id)) system->StoreConnectionStateObserver(observer);
}

void SystemRegistry::SetSendFailureObserver(SystemId id, SendFailureObserver* observer) {
    PthreadLock lock(mutex);
    if (System* system = Find(id)) system->Link().SetSendFailureObserver(observer);
}

OpenResult SystemRegistry::OpenSystem(SystemId id) {
    PthreadLock lock(mutex);
    System* system = Find(id);
    if (system == nullptr) return OpenResult::NotRegistered;
    Connection& link = system->Link();
    link.SetDevice(system->device);
    system->open = true;
    link.ResetReceiveBacklog();
    link.SetReceiveObserver(system);
    link.SetConnectionStateObserver(system);
    if (system->device == nullptr) {
        // Open all the same: AddSystem starts the reader when a unit of this name is back.
        Diagnostics::Log(Diagnostics::LogCategory::Unit, "opened unit %016llx, not attached",
                         static_cast<unsigned long long>(id));
        return OpenResult::Opened;
    }
    const int started = link.Start();
    if (started != 0) {
        // No half-open unit: it is left as CloseSystem leaves it, and without its device, so a
        // line sent to it is reported as not connected.
        Close(*system);
        link.SetDevice(nullptr);
        const OpenResult result = ResultFromThreadStart(started);
        Diagnostics::Log(Diagnostics::LogCategory::Unit, "unit %016llx not opened: %s",
                         static_cast<unsigned long long>(id), LogText(result));
        return result;
    }
    Diagnostics::Log(Diagnostics::LogCategory::Unit, "opened unit %016llx",
                     static_cast<unsigned long long>(id));
    return OpenResult::Opened;
}

void SystemRegistry::CloseSystem(SystemId id) {
    PthreadLock lock(mutex);
    if (System* system = Find(id)) {
        Close(*system);
        Diagnostics::Log(Diagnostics::LogCategory::Unit, "closed unit %016llx",
                         static_cast<unsigned long long>(id));
    }
}

void SystemRegistry::SendToSystem(SystemId id, const char* data, int length) {
    PthreadLock lock(mutex);
    if (System* system = Find(id)) system->Link().Send(data, length);
}

void SystemRegistry::ReleaseReceived(SystemId id, std::size_t bytes) {
    PthreadLock lock(mutex);
    if (System* system = Find(id)) system->Link().ReleaseReceived(bytes);
}

void SystemRegistry::OnDeviceDetached(const DeviceNode* device) {
    if (device == nullptr) return;  // units without a device are not on any node
    PthreadLock lock(mutex);
    for (auto& [id, system] : systems) {
        if (system->device != device) continue;
        system->attached = false;
        // Nothing reads through a device that has gone; a later send writes nothing.
        system->device = nullptr;
        system->Link().SetDevice(nullptr);
        system->Link().FailQueuedWrites();
        if (ConnectionStateObserver* observer = system->connectionStateObserver) {
            observer->OnConnectionStateChanged(false);
        }
    }
}
