// Text that came from outside (a site's reason, ssh's last words, a settings file's line) made
// fit for a message, a terminal or a log: control bytes (a zero byte among them) and bytes that
// are not UTF-8 show as "?", and a text longer than the bound is cut with "...".
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

std::string PrintableText(std::string_view text, std::size_t mostBytes = 200);
