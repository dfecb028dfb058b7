// Start and stop of the USB library, and its arrival and removal callbacks, which feed the
// registry and tell the unit list window that the set of units has changed.
#pragma once

#include "usb/UsbDriverContext.h"
#include "usblib/UsbLib.h"

// True only when the library started and a unit arrived within 10 seconds; units that arrive
// later are handled all the same.
bool StartUsbDriver(UsbDriverContext& context);
// No callback runs once this has returned. Safe to call again.
void StopUsbDriver(UsbDriverContext& context);

// Called on the library's thread; userData is the UsbDriverContext.
bool DeviceAttachCallback(UsbDeviceHandle device, const UsbDeviceDescription* description,
                          void* userData);
void DeviceDetachCallback(UsbDeviceHandle device, void* userData);
