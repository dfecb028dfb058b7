// The state of the USB library as the program drives it: the arrival event, the list of
// accepted devices with its mutex, the match and event tables, and the driver handle.
#pragma once

#include <string>
#include <vector>

#include "usb/DeviceNode.h"
#include "usblib/UsbLib.h"

struct UsbDriverContext {
    UsbDriverContext() = default;
    // Stops the library if it still runs and frees the nodes of the devices still present.
    // Destroy the registry first: its units may still point at those nodes.
    ~UsbDriverContext();
    UsbDriverContext(const UsbDriverContext&) = delete;
    UsbDriverContext& operator=(const UsbDriverContext&) = delete;

    UsbEventHandle attachEvent = nullptr;      // signalled by every accepted arrival
    UsbMutexHandle deviceListMutex = nullptr;  // guards deviceList
    DeviceNode* deviceList = nullptr;          // accepted devices that are present, oldest first
    std::vector<UsbMatchEntry> matchTable;     // one entry per unit model in force
    UsbEventTable eventTable = {};
    UsbDriverHandle driverHandle = nullptr;
    std::string startFailure;  // why the library did not start; empty when it did
};
