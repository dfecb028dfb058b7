// How the free functions reach a backend's start call.
#pragma once

#include "usblib/UsbHandles.h"

using UsbInitFunction = UsbStatus (*)(UsbDriver** driver, const UsbMatchEntry* matchTable,
                                      std::uint32_t matchCount, const UsbEventTable* events,
                                      std::uint32_t options);

// The start call of the backend UsbSelectBackend chose.
UsbInitFunction SelectedInitFunction();

UsbStatus SimulatedUsbInit(UsbDriver** driver, const UsbMatchEntry* matchTable,
                           std::uint32_t matchCount, const UsbEventTable* events,
                           std::uint32_t options);
#ifdef KESTRUNE_HAVE_LIBUSB
UsbStatus LibusbInit(UsbDriver** driver, const UsbMatchEntry* matchTable, std::uint32_t matchCount,
                     const UsbEventTable* events, std::uint32_t options);
#endif
