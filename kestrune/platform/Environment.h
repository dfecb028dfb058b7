// Setting and removing environment variables (setenv, unsetenv; _putenv_s on Windows).
#pragma once

#include <string>

namespace Platform {

bool SetEnvironment(const std::string& name, const std::string& value);
bool UnsetEnvironment(const std::string& name);

}  // namespace Platform
