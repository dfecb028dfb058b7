// One accepted USB device, a node of the driver's device list. The list owns the nodes; units
// and connections only point at them, and the registry compares such pointers by identity.
#pragma once

#include "usblib/UsbLib.h"

struct DeviceNode {
    DeviceNode* next = nullptr;
    UsbDeviceHandle handle = nullptr;
};
