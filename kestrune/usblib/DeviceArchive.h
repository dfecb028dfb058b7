// Keeps every device handle's object until the process ends, so that a handle kept by a
// caller after its unit went away never points at freed memory. An object is small once its
// resources have been released.
#pragma once

#include <memory>

#include "usblib/UsbHandles.h"

namespace DeviceArchive {
UsbDevice* Keep(std::unique_ptr<UsbDevice> device);
}
