// libusb results as statuses of the layer. Every libusb error has a status of its own, so that
// a run of one error can be told from a change of error.
#pragma once

#include <libusb.h>

#include "usblib/UsbLib.h"

UsbStatus StatusFromLibusbError(int error);
// `removed`: the device was marked gone, which is why its transfer was cancelled.
UsbStatus StatusFromTransfer(libusb_transfer_status status, bool removed);
