// A unit's name comes from string descriptor 4 of its device.
#pragma once

#include <cstdint>
#include <string>

#include "unit/System.h"

// Sets system.name from string descriptor 4 of system.device, or "USB System" when it cannot
// be read.
void NameSystemFromDevice(System& system);

// The name held by `count` descriptor bytes: count / 2 characters, one per UTF-16LE code unit
// (its Latin-1 character, or '?' for a code unit above 0x00FF); from the first code unit 0 on,
// zero characters.
std::string NameFromDescriptorBytes(const std::uint8_t* bytes, std::uint32_t count);
