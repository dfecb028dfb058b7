#include <cstring>

#include "platform/FileNames.h"

namespace Platform {

// '\\' and '/' leave the folder, ':' names a drive or a stream.
bool FileNameRefuses(char c) { return c != '\0' && std::strchr("\\/:*?\"<>|", c) != nullptr; }

}  // namespace Platform
