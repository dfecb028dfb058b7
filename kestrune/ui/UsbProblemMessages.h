// The USB layer's problem reports (usb/UsbProblemText.h) worded in the user's language for the
// unit list's message box; in English they read exactly as on stderr.
#pragma once

#include <QString>
#include <string>

#include "usblib/UsbLib.h"

QString RefusedUnitMessage(const UsbRefusedDevice& device);
QString UnitNotOpenedMessage(const std::string& name, UsbStatus status);
QString SiteUnreachableMessage(const std::string& site, const std::string& reason);
QString SerialPortProblemMessage(const std::string& path, const std::string& reason);
