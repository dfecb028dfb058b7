// The one process-wide table of known units. It owns every registered System; the windows
// reach units only through it, by SystemId. Its one mutex serialises the user-interface thread
// and the USB library's callback thread. Lock order: this mutex before a connection's mutex.
#pragma once

#include <pthread.h>

#include <cstddef>
#include <map>
#include <string>
#include <vector>

#include "unit/ConnectionStateObserver.h"
#include "unit/SendFailureObserver.h"
#include "unit/System.h"
#include "unit/SystemId.h"
#include "unit/SystemObserver.h"
#include "usb/DeviceNode.h"

class SystemRegistry {
public:
    // Creates the registry on first use; not safe to race with DestroyInstance.
    static SystemRegistry* Instance();
    // Closes and deletes every unit, then the registry.
    static void DestroyInstance();

    SystemRegistry(const SystemRegistry&) = delete;
    SystemRegistry& operator=(const SystemRegistry&) = delete;

    // Takes ownership: registers the unit, or merges it into the registered unit of its name.
    void AddSystem(System* system);
    std::vector<SystemId> GetSystemIds();
    bool GetSystemName(SystemId id, std::string& name);
    bool IsSystemOpen(SystemId id);
    bool IsSystemAttached(SystemId id);
    void SetSystemObserver(SystemId id, SystemObserver* observer);
    void SetConnectionStateObserver(SystemId id, ConnectionStateObserver* observer);
    void OpenSystem(SystemId id);
    // Waits for the unit's reader to end: up to its read time-out.
    void CloseSystem(SystemId id);
    void SendToSystem(SystemId id, const char* data, int length);
    // User-interface thread: the terminal has taken `bytes` of received blocks.
    void ReleaseReceived(SystemId id, std::size_t bytes);
    // Set before OpenSystem; CloseSystem clears it.
    void SetSendFailureObserver(SystemId id, SendFailureObserver* observer);
    void OnDeviceDetached(const DeviceNode* device);

private:
    SystemRegistry();
    ~SystemRegistry();

    System* Find(SystemId id);  // with the mutex held
    static void Close(System& system);

    pthread_mutex_t mutex;
    std::map<SystemId, System*> systems;

    static SystemRegistry* instance;
};
