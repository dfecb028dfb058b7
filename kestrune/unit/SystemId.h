// The key under which the registry knows a unit for as long as the unit lives.
#pragma once

#include <cstdint>

using SystemId = std::uint64_t;

// A System's id is its own address: taken as a signed integer of pointer width, then widened to
// 64 bits with sign extension, so that the value is the same whatever the pointer width.
inline SystemId SystemIdFromAddress(const void* address) {
    const auto signedAddress = reinterpret_cast<std::intptr_t>(address);
    return static_cast<SystemId>(static_cast<std::int64_t>(signedAddress));
}
