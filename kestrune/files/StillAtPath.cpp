/*
 * Passes the question straight on to the platform layer's own check.
 */
#include "files/StillAtPath.h"

#include "platform/FileIdentity.h"

bool StillAtPath(int fd, const std::string& path) { return Platform::StillAtPath(fd, path); }
