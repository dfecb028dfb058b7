#include "sites/PrintableText.h"

namespace {

// The length of the UTF-8 sequence that starts at `at`, or 0 when none does (overlong forms,
// surrogates and code points above U+10FFFF included, so that a terminal decodes what we check).
std::size_t SequenceLength(std::string_view text, std::size_t at) {
    const auto lead = static_cast<unsigned char>(text[at]);
    std::size_t length = 0;
    unsigned low = 0x80;
    unsigned high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0) low = 0xA0;
        if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;
    } else {
        return 0;
    }
    if (at + length > text.size()) return 0;
    for (std::size_t i = 1; i < length; ++i) {
        const auto next = static_cast<unsigned char>(text[at + i]);
        if (next < (i == 1 ? low : 0x80) || next > (i == 1 ? high : 0xBF)) return 0;
    }
    // C1 controls are two bytes in UTF-8.
    if (lead == 0xC2 && static_cast<unsigned char>(text[at + 1]) < 0xA0) return 0;
    return length;
}

}  // namespace

std::string PrintableText(std::string_view text, std::size_t mostBytes) {
    std::string shown;
    std::size_t at = 0;
    while (at < text.size()) {
        const auto byte = static_cast<unsigned char>(text[at]);
        std::size_t length = 1;
        if (byte >= 0x80) length = SequenceLength(text, at);
        const bool plain = byte >= 0x20 && byte != 0x7F && length > 0;
        if (shown.size() + (plain ? length : 1) > mostBytes) {
            shown += "...";
            break;
        }
        if (plain) {
            shown.append(text.substr(at, length));
        } else {
            shown += '?';
            length = 1;
        }
        at += length;
    }
    return shown;
}
