/*
 * Sets and removes variables of this process with setenv and unsetenv; a value already there is
 * replaced.
 */
#include <cstdlib>

#include "platform/Environment.h"

namespace Platform {

bool SetEnvironment(const std::string& name, const std::string& value) {
    return ::setenv(name.c_str(), value.c_str(), 1) == 0;
}

bool UnsetEnvironment(const std::string& name) { return ::unsetenv(name.c_str()) == 0; }

}  // namespace Platform
