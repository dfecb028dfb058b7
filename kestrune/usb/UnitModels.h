// The unit models the program serves, by vendor and product id. The build names two (the CMake
// cache variables KESTRUNE_UNIT1_VENDOR_ID ... KESTRUNE_UNIT2_PRODUCT_ID); the user may name
// any number instead at run time (--ids, or the settings file), which replaces the build's.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct UnitModel {
    std::uint16_t vendorId;
    std::uint16_t productId;
    friend bool operator==(const UnitModel&, const UnitModel&) = default;
};

inline constexpr UnitModel kUnitModels[2] = {
    {KESTRUNE_UNIT1_VENDOR_ID, KESTRUNE_UNIT1_PRODUCT_ID},
    {KESTRUNE_UNIT2_VENDOR_ID, KESTRUNE_UNIT2_PRODUCT_ID},
};

// The models in force: the build's until SetUnitModelsInForce. Any thread.
std::vector<UnitModel> UnitModelsInForce();
// Call before the USB library starts; an empty list restores the build's models.
void SetUnitModelsInForce(std::vector<UnitModel> models);

// Reads "VID:PID[,VID:PID...]", each id 1 to 4 hex digits with an optional 0x. On failure
// returns false and says why in `error`; `models` is then unchanged.
bool ParseUnitModels(std::string_view text, std::vector<UnitModel>& models, std::string& error);
// "1209:0001": four lower-case hex digits each, as lsusb and sysfs spell them.
std::string FormatUnitModel(const UnitModel& model);
std::string FormatUnitModels(const std::vector<UnitModel>& models);  // comma-separated

// The udev rule that gives the user at the seat access to units of these models.
std::string UdevRuleText(const std::vector<UnitModel>& models);
