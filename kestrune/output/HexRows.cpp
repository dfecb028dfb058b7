/*
 * Lays out the rows of a hex view and finds which byte lies under a character, both from the same
 * column constants. Stream offsets, not places in the block, decide where a row begins, so
 * HexRowCount, HexRow and the line breaks of HexCopy agree on the rows.
 */
#include "output/HexRows.h"

#include <array>

namespace {

constexpr std::size_t kOffsetDigits = 8;
constexpr std::size_t kGap = 2;
constexpr std::array<char, 16> kDigits = {'0', '1', '2', '3', '4', '5', '6', '7',
                                          '8', '9', 'a', 'b', 'c', 'd', 'e', 'f'};

// The hex part: "xx " per byte and one more space after the eighth.
constexpr std::size_t kHexStart = kOffsetDigits + kGap;
constexpr std::size_t kHexWidth = kHexRowBytes * 3 + 1;
// The hex part already ends in a space, so the gap adds one less: 10 + 49 + 2 - 1 = 60.
constexpr std::size_t kTextStart = kHexStart + kHexWidth + kGap - 1;

}  // namespace

std::size_t HexRowCount(std::uint64_t firstOffset, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    // Counts the rows touched: ten bytes from offset 10 end at 19 and so take rows 0 and 1.
    const std::uint64_t firstRow = firstOffset / kHexRowBytes;
    const std::uint64_t lastRow = (firstOffset + size - 1) / kHexRowBytes;
    return static_cast<std::size_t>(lastRow - firstRow + 1);
}

std::size_t HexRowWidth() { return kTextStart + kHexRowBytes; }

std::size_t HexDigitsColumn(std::size_t column) {
    // Column 7 starts at character 31 and column 8 at 35, past the extra space.
    return kHexStart + column * 3 + (column >= kHexRowBytes / 2 ? 1 : 0);
}

std::size_t HexTextColumn(std::size_t column) { return kTextStart + column; }

int HexByteColumnAt(std::size_t character, int& nearest) {
    if (character >= kTextStart) {
        const std::size_t column = character - kTextStart;
        nearest = static_cast<int>(column < kHexRowBytes ? column : kHexRowBytes);
        return column < kHexRowBytes ? static_cast<int>(column) : -1;
    }
    // Character 34 lies before column 8's digits, so it gives -1 with nearest 8; 58 and 59 pass
    // every column and give 16.
    for (std::size_t column = 0; column < kHexRowBytes; ++column) {
        const std::size_t at = HexDigitsColumn(column);
        if (character < at) {
            nearest = static_cast<int>(column);
            return -1;
        }
        if (character < at + 2) {
            nearest = static_cast<int>(column);
            return static_cast<int>(column);
        }
    }
    nearest = static_cast<int>(kHexRowBytes);
    return -1;
}

char HexTextOf(unsigned char byte) {
    // C0 and C1 control codes and DEL have no picture of their own.
    return byte < 0x20 || (byte >= 0x7f && byte < 0xa0) ? '.' : static_cast<char>(byte);
}

std::string HexRow(std::string_view bytes, std::uint64_t firstOffset, std::size_t row) {
    std::string line(HexRowWidth(), ' ');
    const std::uint64_t rowOffset = (firstOffset / kHexRowBytes + row) * kHexRowBytes;
    // Filled from the right, lowest digit first.
    for (std::size_t i = 0; i < kOffsetDigits; ++i) {
        line[kOffsetDigits - 1 - i] = kDigits[(rowOffset >> (4 * i)) & 0xf];
    }
    for (std::size_t column = 0; column < kHexRowBytes; ++column) {
        const std::uint64_t offset = rowOffset + column;
        // The first test keeps the unsigned subtraction from wrapping. With firstOffset 18, row 0
        // starts at 16 and its first two columns stay blank.
        if (offset < firstOffset || offset - firstOffset >= bytes.size()) {
            continue;
        }
        const auto byte = static_cast<unsigned char>(bytes[offset - firstOffset]);
        line[HexDigitsColumn(column)] = kDigits[byte >> 4];
        line[HexDigitsColumn(column) + 1] = kDigits[byte & 0xf];
        line[HexTextColumn(column)] = HexTextOf(byte);
    }
    return line;
}

std::string HexCopy(std::string_view bytes, std::uint64_t firstOffset) {
    std::string copied;
    copied.reserve(bytes.size() * 3);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (i > 0) {
            // The separator goes before a byte, so none ends the copy; from offset 14 the line
            // breaks after two bytes.
            copied += (firstOffset + i) % kHexRowBytes == 0 ? '\n' : ' ';
        }
        const auto byte = static_cast<unsigned char>(bytes[i]);
        copied += kDigits[byte >> 4];
        copied += kDigits[byte & 0xf];
    }
    return copied;
}

std::string TextCopy(std::string_view bytes) {
    std::string copied;
    copied.reserve(bytes.size());
    for (const char byte : bytes) {
        if (byte != '\0') {
            copied += byte;
        }
    }
    return copied;
}
