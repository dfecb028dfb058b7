#include "term/site/PasswordPrompt.h"

#include <algorithm>
#include <cctype>

bool EndsWithPrompt(std::string_view output, const std::vector<std::string>& prompts) {
    while (!output.empty() && (output.back() == ' ' || output.back() == '\t')) {
        output.remove_suffix(1);
    }
    const auto lower = [](char c) {
        return static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    };
    return std::any_of(prompts.begin(), prompts.end(), [&](const std::string& prompt) {
        if (prompt.empty() || prompt.size() > output.size()) return false;
        const std::string_view end = output.substr(output.size() - prompt.size());
        return std::equal(end.begin(), end.end(), prompt.begin(), prompt.end(),
                          [&](char a, char b) { return lower(a) == lower(b); });
    });
}
