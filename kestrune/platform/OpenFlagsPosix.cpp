/*
 * Clears O_NONBLOCK but passes the other status flags back, since F_SETFL sets them together.
 */
#include <fcntl.h>

#include "platform/OpenFlags.h"

namespace Platform {

bool EndNoWait(int fd) {
    const int statusFlags = ::fcntl(fd, F_GETFL);
    return statusFlags >= 0 && ::fcntl(fd, F_SETFL, statusFlags & ~O_NONBLOCK) == 0;
}

}  // namespace Platform
