// Writing a whole buffer to a descriptor (standard output, the screen, a log file).
#pragma once

#include <string_view>

// Writes all of `bytes` to `fd`, retrying short writes and interruptions.
bool WriteAll(int fd, std::string_view bytes);
