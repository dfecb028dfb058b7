// Names a unit from the bytes its name descriptor read returned, and holds the name against the
// naming rule: count / 2 characters, the Latin-1 character of each UTF-16LE code unit ('?' for
// one above 0x00FF) up to the first code unit 0, zero characters from there on. The input is the
// descriptor text as read; it sits in a buffer of exactly its size, so a read beyond the count is
// caught by AddressSanitizer.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "usb/SystemNaming.h"

namespace {

std::string NameByTheRule(const std::uint8_t* bytes, std::size_t count) {
    std::string name;
    bool zeroSeen = false;
    for (std::size_t unit = 0; unit < count / 2; ++unit) {
        const std::uint8_t low = bytes[2 * unit];
        const std::uint8_t high = bytes[2 * unit + 1];
        zeroSeen = zeroSeen || (low == 0 && high == 0);
        name.push_back(zeroSeen ? '\0' : high != 0 ? '?' : static_cast<char>(low));
    }
    return name;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The library reports a 32-bit count; inputs are far shorter.
    const auto count = static_cast<std::uint32_t>(size);
    if (NameFromDescriptorBytes(data, count) != NameByTheRule(data, size)) {
        std::fprintf(stderr, "unit_naming_fuzzer: the name breaks the naming rule\n");
        std::abort();
    }
    return 0;
}
