/*
 * Supplies the hint text that sends Windows users to WinUSB.
 */
#include "platform/UnitAccess.h"

namespace Platform {

const char* UnitAccessHint() { return "see the WinUSB driver in the README's Windows section"; }

}  // namespace Platform
