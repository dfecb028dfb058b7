// Whether a unit's latest output asks for a password: it ends with one of the prompt texts,
// compared without letter case, with blanks after it allowed.
#pragma once

#include <string>
#include <string_view>
#include <vector>

bool EndsWithPrompt(std::string_view output, const std::vector<std::string>& prompts);
