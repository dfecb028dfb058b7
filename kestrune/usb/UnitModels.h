// The two unit models the program serves, by vendor and product id (a setting of the build:
// the CMake cache variables KESTRUNE_UNIT1_VENDOR_ID ... KESTRUNE_UNIT2_PRODUCT_ID).
#pragma once

#include <cstdint>

struct UnitModel {
    std::uint16_t vendorId;
    std::uint16_t productId;
};

inline constexpr UnitModel kUnitModels[2] = {
    {KESTRUNE_UNIT1_VENDOR_ID, KESTRUNE_UNIT1_PRODUCT_ID},
    {KESTRUNE_UNIT2_VENDOR_ID, KESTRUNE_UNIT2_PRODUCT_ID},
};
