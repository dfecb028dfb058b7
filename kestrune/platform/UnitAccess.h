// Where the README tells a user whose units are not seen how to give them access: the udev rule
// on Linux, the WinUSB driver on Windows.
#pragma once

namespace Platform {

// "see the udev rule in the README", or its Windows counterpart.
const char* UnitAccessHint();

}  // namespace Platform
