/*
 * Nothing to undo, since kOpenNoWait is 0 here; always succeeds.
 */
#include "platform/OpenFlags.h"

namespace Platform {

bool EndNoWait(int) { return true; }

}  // namespace Platform
