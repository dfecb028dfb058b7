/*
 * Builds the English sentences and location texts for USB, site and serial port problems, and
 * makes unit names fit for a UTF-8 console. The functions keep no state and only return strings,
 * so they can be called from any thread.
 */
#include "usb/UsbProblemText.h"

#include <cstdio>

std::string UnitLocationText(std::uint16_t vendorId, std::uint16_t productId,
                             std::uint8_t busNumber, std::uint8_t deviceAddress) {
    // The longest result, "ffff:ffff on bus 255 device 255", takes 31 characters and the closing
    // zero, so nothing is cut off.
    char text[64];
    std::snprintf(text, sizeof text, "%04x:%04x on bus %03u device %03u", vendorId, productId,
                  busNumber, deviceAddress);
    return text;
}

std::string RefusedUnitText(const UsbRefusedDevice& device) {
    std::string text = "Unit " +
                       UnitLocationText(device.vendorId, device.productId, device.busNumber,
                                        device.deviceAddress) +
                       " cannot be opened: " + UsbStatusText(device.status) + ".";
    // Only these two statuses have a remedy the user can apply; any other ends after its status
    // text.
    if (device.status == kUsbAccessDenied) {
        text +=
            " Install the udev rule (Kestrune --udev-rule, see \"No unit listed?\" in the "
            "README), make sure you are logged in at this seat, then replug the unit.";
    } else if (device.status == kUsbBusy) {
        text += " Close the other program that uses it, or replug the unit.";
    }
    return text;
}

std::string UsbStartFailureText(const std::string& reason) {
    return "The USB library could not start (" + reason + "), so no unit can be listed.";
}

std::string SiteUnreachableText(const std::string& site, const std::string& reason) {
    return "The site " + site + " cannot be reached: " + reason + " (Kestrune keeps trying)";
}

std::string SerialPortProblemText(const std::string& path, const std::string& reason) {
    return "The serial port " + path + " cannot be opened: " + reason;
}

std::string PrintableUnitName(const std::string& latin1) {
    std::string text;
    for (const char c : latin1) {
        // Plain char may be signed: 0xE9 would then be negative and pass the test for control
        // characters below.
        const auto code = static_cast<unsigned char>(c);
        if (code < 0x20 || (code >= 0x7F && code < 0xA0)) {
            text += '?';
        } else if (code < 0x80) {
            text += c;
        } else {
            // Latin-1 codes equal Unicode code points, so those from 0xA0 up need exactly two
            // UTF-8 bytes: 0xE9 gives 0xC0 | 3 = 0xC3, then 0x80 | 0x29 = 0xA9.
            text += static_cast<char>(0xC0 | (code >> 6));
            text += static_cast<char>(0x80 | (code & 0x3F));
        }
    }
    return text;
}
