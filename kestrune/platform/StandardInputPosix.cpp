/*
 * Watches and reads descriptor 0 itself with nothing kept between calls, so m_state stays null and
 * read's errno reaches the caller.
 */
#include <unistd.h>

#include "platform/StandardInput.h"

namespace Platform {

struct StandardInput::State {};

StandardInput::StandardInput() = default;
StandardInput::~StandardInput() = default;

Waitable StandardInput::Watch() { return Waitable{STDIN_FILENO}; }

long StandardInput::Read(char* buffer, std::size_t size) {
    return static_cast<long>(::read(STDIN_FILENO, buffer, size));
}

}  // namespace Platform
