/*
 * Decides whether a device fits a driver's match table: vendor and product are compared exactly,
 * so a 0 there is no wildcard, and the class fields go through a helper that lets 0 pass.
 */
#include "usblib/MatchTable.h"

#include <algorithm>

namespace {
bool FieldMatches(std::uint8_t wanted, std::uint8_t actual) {
    return wanted == 0 || wanted == actual;
}
}  // namespace

bool Matches(const UsbMatchEntry& entry, const UsbDeviceIdentity& device) {
    return entry.vendorId == device.vendorId && entry.productId == device.productId &&
           FieldMatches(entry.deviceClass, device.deviceClass) &&
           FieldMatches(entry.deviceSubClass, device.deviceSubClass) &&
           FieldMatches(entry.interfaceClass, device.interfaceClass) &&
           FieldMatches(entry.interfaceSubClass, device.interfaceSubClass) &&
           FieldMatches(entry.interfaceProtocol, device.interfaceProtocol);
}

bool MatchesAny(const std::vector<UsbMatchEntry>& table, const UsbDeviceIdentity& device) {
    // Stops at the first matching entry; an empty table matches no device.
    return std::any_of(table.begin(), table.end(),
                       [&](const UsbMatchEntry& entry) { return Matches(entry, device); });
}
