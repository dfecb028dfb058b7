/*
 * Keeps the process-wide list of unit models behind a mutex; callers get a copy, so a later
 * replacement cannot disturb a loop already running over it.
 */
#include "usb/UnitModels.h"

#include <iterator>
#include <mutex>

namespace {
std::mutex modelsMutex;
std::vector<UnitModel> modelsInForce(std::begin(kUnitModels), std::end(kUnitModels));
}  // namespace

std::vector<UnitModel> UnitModelsInForce() {
    std::lock_guard lock(modelsMutex);
    return modelsInForce;
}

void SetUnitModelsInForce(std::vector<UnitModel> models) {
    if (models.empty()) models.assign(std::begin(kUnitModels), std::end(kUnitModels));
    std::lock_guard lock(modelsMutex);
    modelsInForce = std::move(models);
}
