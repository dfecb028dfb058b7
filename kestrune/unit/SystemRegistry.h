// The one process-wide table of known units. It owns every registered System; the windows
// reach units only through it, by SystemId. Its one mutex serialises the threads that use it:
// the program's main thread (windows, or kestrune-term's loop), the USB library's callback
// thread and the other transports' sources (a site's thread, the serial ports' thread). It
// drives each unit's transport through its Connection (System::Link). Lock order: this mutex
// before a connection's mutex; observers are called with it held (AddSystem, OnDeviceDetached),
// so they must return at once and must not call the registry (the mutex is not recursive).
#pragma once

#include <pthread.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "unit/ConnectionStateObserver.h"
#include "unit/OpenResult.h"
#include "unit/SendFailureObserver.h"
#include "unit/System.h"
#include "unit/SystemId.h"
#include "unit/SystemObserver.h"
#include "usb/DeviceNode.h"

// One registered unit as a list shows it.
struct SystemListing {
    SystemId id = 0;
    std::string name;
    bool attached = false;
    bool open = false;
};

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
    // A site's unit renamed at the site: the entry named `from` takes the name `to` and keeps its
    // id, so that a rename replaces an entry instead of adding one. Only an entry that is neither
    // attached nor open is renamed, and only to a name no entry has; false otherwise.
    bool RenameSystem(const std::string& from, const std::string& to);
    std::vector<SystemId> GetSystemIds();
    // Every unit, in id order, under one lock: a list of thousands that asked per unit would
    // queue behind each arrival once per question.
    std::vector<SystemListing> GetSystemListings();
    bool GetSystemName(SystemId id, std::string& name);
    bool IsSystemOpen(SystemId id);
    bool IsSystemAttached(SystemId id);
    // The USB vendor and product ids of the unit's device while it is attached; false for a unit
    // away, or one whose device has none (a site's, a serial port's).
    bool GetSystemModel(SystemId id, std::uint16_t& vendorId, std::uint16_t& productId);
    void SetSystemObserver(SystemId id, SystemObserver* observer);
    void SetConnectionStateObserver(SystemId id, ConnectionStateObserver* observer);
    // Told about every line to the unit that is not written; cleared by CloseSystem.
    void SetSendFailureObserver(SystemId id, SendFailureObserver* observer);
    // Starts the unit's reader with an empty receive backlog. Opened when it runs, and for a
    // unit that is not attached, which is open then and read once it is back (AddSystem).
    // NotRegistered for an id not registered (nothing changes). When the reader thread does not
    // start, NoThreadLeft (the system is out of threads) or Failed, and the unit is left as
    // CloseSystem leaves it, without its device.
    OpenResult OpenSystem(SystemId id);
    // Ends the read and the write in flight, drops the lines not yet written (without report)
    // and returns once the unit's reader has ended; no observer is called after that.
    void CloseSystem(SystemId id);
    // Queues the line for the unit's writer thread and returns at once.
    void SendToSystem(SystemId id, const char* data, int length);
    // The terminal has taken `bytes` of what it was handed: the unit's reader may read on.
    void ReleaseReceived(SystemId id, std::size_t bytes);
    void OnDeviceDetached(const DeviceNode* device);

private:
    SystemRegistry();
    ~SystemRegistry();

    System* Find(SystemId id);  // with the mutex held
    static void Close(System& system);

    // The registry's interface fixes these two names, so they keep them.
    pthread_mutex_t mutex;                // NOLINT(readability-identifier-naming)
    std::map<SystemId, System*> systems;  // NOLINT(readability-identifier-naming)

    static SystemRegistry* m_instance;
};
