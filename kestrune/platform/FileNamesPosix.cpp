/*
 * Refuses only the slash, which would lead into another folder.
 */
#include "platform/FileNames.h"

namespace Platform {

bool FileNameRefuses(char c) { return c == '/'; }

}  // namespace Platform
