// A unit's name comes from string descriptor 4 of its device.
#pragma once

#include <cstdint>
#include <string>

#include "unit/System.h"

// Sets system.name from string descriptor 4 of system.device, or "USB System" when it cannot
// be read.
void NameSystemFromDevice(System& system);

// The name held by `count` descriptor bytes: count / 2 characters, each the low byte of one
// UTF-16LE code unit; from the first code unit 0 on, zero characters.
std::string NameFromDescriptorBytes(const std::uint8_t* bytes, std::uint32_t count);
