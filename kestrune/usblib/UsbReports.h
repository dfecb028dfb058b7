// What the backends tell the layer's reporting: refused devices and why a start failed.
#pragma once

#include <string>

#include "usblib/UsbLib.h"

void ReportRefusedDevice(const UsbRefusedDevice& device);
void SetInitFailureReason(std::string reason);
