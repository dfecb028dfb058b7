// The USB layer's problem reports (usb/UsbProblemText.h) worded in the user's language for the
// unit list's message box; in English they read exactly as on stderr. A unit that could not be
// opened is worded here alone, from the unit layer's OpenResult, for the box and for stderr.
#pragma once

#include <QString>
#include <string>

#include "unit/OpenResult.h"
#include "usblib/UsbLib.h"

QString RefusedUnitMessage(const UsbRefusedDevice& device);
QString UnitNotOpenedMessage(const std::string& name, OpenResult result);
// The same in English for stderr: `Unit "NAME" cannot be opened: insufficient resources.`
std::string UnitNotOpenedLine(const std::string& name, OpenResult result);
QString SiteUnreachableMessage(const std::string& site, const std::string& reason);
QString SerialPortProblemMessage(const std::string& path, const std::string& reason);
