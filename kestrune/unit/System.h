// One known telephone-system unit: its name and identity, whether a terminal has it open and
// whether its device is present, the observers that reach the terminal, and its connection.
// Plain data: the registry and the transports' sources (the arrival callback, a site, the serial
// ports) read and write the fields directly; the connection is reached through Link().
#pragma once

#include <string>

#include "unit/Connection.h"
#include "unit/ConnectionStateObserver.h"
#include "unit/ReceiveObserver.h"
#include "unit/SystemId.h"
#include "unit/SystemObserver.h"
#include "usb/DeviceNode.h"
#include "usb/USBConnection.h"

class System final : public ReceiveObserver, public ConnectionStateObserver {
public:
    System();
    System(const System&) = delete;
    System& operator=(const System&) = delete;

    std::string GetName() const;

    // Hands a heap copy of the block to the system observer, which then owns it.
    void OnReceive(const char* data, int length) override;
    // Forwards the reader's end to the terminal, if one still listens.
    void OnConnectionStateChanged(bool connected) override;

    DeviceNode* device = nullptr;  // not owned; the driver's device list owns it
    std::string name;
    SystemId id;
    bool open = false;
    bool attached = true;
    SystemObserver* systemObserver = nullptr;
    // Read by the reader thread while CloseSystem may clear it: access it atomically
    // (LoadConnectionStateObserver / StoreConnectionStateObserver) wherever a reader may run.
    ConnectionStateObserver* connectionStateObserver = nullptr;
    USBConnection connection;

    // The unit's transport as the registry drives it.
    Connection& Link() { return connection; }

    ConnectionStateObserver* LoadConnectionStateObserver();
    void StoreConnectionStateObserver(ConnectionStateObserver* observer);
};
