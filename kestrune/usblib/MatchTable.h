// Which devices a driver hears about.
#pragma once

#include <cstdint>
#include <vector>

#include "usblib/UsbLib.h"

struct UsbDeviceIdentity {
    std::uint16_t vendorId = 0;
    std::uint16_t productId = 0;
    std::uint8_t deviceClass = 0;
    std::uint8_t deviceSubClass = 0;
    std::uint8_t interfaceClass = 0;
    std::uint8_t interfaceSubClass = 0;
    std::uint8_t interfaceProtocol = 0;
};

// Vendor and product ids must be equal; a class, subclass or protocol of 0 in the entry means any.
bool Matches(const UsbMatchEntry& entry, const UsbDeviceIdentity& device);
bool MatchesAny(const std::vector<UsbMatchEntry>& table, const UsbDeviceIdentity& device);
