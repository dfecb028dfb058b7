#include <cstdlib>

#include "platform/Environment.h"

namespace Platform {

// An empty value removes the variable there, as unsetenv does; an empty one cannot be set.
bool SetEnvironment(const std::string& name, const std::string& value) {
    return ::_putenv_s(name.c_str(), value.c_str()) == 0;
}

bool UnsetEnvironment(const std::string& name) { return ::_putenv_s(name.c_str(), "") == 0; }

}  // namespace Platform
