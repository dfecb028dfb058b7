// One known telephone-system unit: its name and identity, whether a terminal has it open and
// whether its device is present, the observers that reach the terminal, and its connection.
// Plain data: the registry and the arrival callback read and write the fields directly.
#pragma once

#include <string>

#include "unit/ConnectionStateObserver.h"
#include "unit/ReceiveObserver.h"
#include "unit/SendFailureObserver.h"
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
    SendFailureObserver* sendFailureObserver = nullptr;
    USBConnection connection;

    ConnectionStateObserver* LoadConnectionStateObserver();
    void StoreConnectionStateObserver(ConnectionStateObserver* observer);
};
