/*
 * Supplies the hint text that sends Linux users to udev.
 */
#include "platform/UnitAccess.h"

namespace Platform {

const char* UnitAccessHint() { return "see the udev rule in the README"; }

}  // namespace Platform
