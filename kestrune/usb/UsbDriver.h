// The USB transport's source (transport/UnitSource.h): start and stop of the USB library, and
// its arrival and removal callbacks, which feed the registry and tell the unit list window that
// the set of units has changed. Its devices are the USB library layer's own (usblib/).
#pragma once

#include <cstdint>

#include "usb/UsbDriverContext.h"
#include "usblib/UsbLib.h"

inline constexpr std::uint32_t kFirstUnitWaitSeconds = 10;

// True only when the library started and a unit arrived within `firstUnitWaitSeconds` (0: only
// looks); units that arrive later are handled all the same.
bool StartUsbDriver(UsbDriverContext& context,
                    std::uint32_t firstUnitWaitSeconds = kFirstUnitWaitSeconds);
// No callback runs once this has returned. Safe to call again.
void StopUsbDriver(UsbDriverContext& context);

// Called on the library's thread; userData is the UsbDriverContext.
bool DeviceAttachCallback(UsbDeviceHandle device, const UsbDeviceDescription* description,
                          void* userData);
void DeviceDetachCallback(UsbDeviceHandle device, void* userData);
