// The fixed USB facts of a telephone-system unit, shared by the connection, the naming code and
// the simulated and emulated units, so that all of them speak to the same pipes.
#pragma once

#include <cstdint>

namespace UnitProtocol {
// Bulk pipe the unit's text is read from (endpoint 1, device to host).
inline constexpr std::uint8_t kReadPipe = 0x81;
// Bulk pipe lines are written to (endpoint 2, host to device).
inline constexpr std::uint8_t kWritePipe = 0x02;
// String descriptor that holds the unit's name; the indexes the device descriptor announces are
// not used.
inline constexpr std::uint8_t kNameDescriptorIndex = 4;
}  // namespace UnitProtocol
