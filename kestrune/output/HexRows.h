// The hex view's rows of received bytes: each row the stream offset of its first byte, 16 bytes
// in hex, and the same bytes as Latin-1 text with zero bytes and control codes as '.'. Rows
// begin at offsets that are multiples of 16, however the bytes arrived in blocks; a row that the
// kept bytes begin or end inside is blank where it has no byte.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

inline constexpr std::size_t kHexRowBytes = 16;

// The rows that `size` bytes from stream offset `firstOffset` on take.
std::size_t HexRowCount(std::uint64_t firstOffset, std::size_t size);
// Row `row` (0 the first) of `bytes`, which begin at stream offset `firstOffset`, as Latin-1
// text of HexRowWidth() characters: "00000010  61 62 00 ... 0d 0a  ab.......".
std::string HexRow(std::string_view bytes, std::uint64_t firstOffset, std::size_t row);
std::size_t HexRowWidth();
// Where the byte in column `column` (0 to 15) of a row shows: its first hex digit, its text.
std::size_t HexDigitsColumn(std::size_t column);
std::size_t HexTextColumn(std::size_t column);
// The byte column under character `character` of a row, from the hex or the text part; -1 for
// the offset and the gaps (then `nearest` is the column right of it, 16 past the last).
int HexByteColumnAt(std::size_t character, int& nearest);
// How a byte shows in the text part.
char HexTextOf(unsigned char byte);

// Bytes copied as hex: two digits each, one space between, a line per row of the view.
std::string HexCopy(std::string_view bytes, std::uint64_t firstOffset);
// Bytes copied as text: as received, zero bytes (fill) left out, as the text view shows them.
std::string TextCopy(std::string_view bytes);
