// The words for USB problems, shared by the unit list window, stderr and Kestrune --list.
#pragma once

#include <string>

#include "usblib/UsbLib.h"

// "1209:0001 on bus 001 device 004"
std::string UnitLocationText(std::uint16_t vendorId, std::uint16_t productId,
                             std::uint8_t busNumber, std::uint8_t deviceAddress);
// Why a matching unit is not listed and, where the user can fix it, how.
std::string RefusedUnitText(const UsbRefusedDevice& device);
std::string UsbStartFailureText(const std::string& reason);
std::string SiteUnreachableText(const std::string& site, const std::string& reason);
std::string SerialPortProblemText(const std::string& path, const std::string& reason);
// A unit name (Latin-1) as UTF-8 for a console line, each control character shown as "?".
std::string PrintableUnitName(const std::string& latin1);
