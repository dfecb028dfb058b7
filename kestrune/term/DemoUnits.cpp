/*
 * Selects the simulated backend before creating any unit, then plugs in units numbered from 1,
 * alternating 0 and 1 as their second argument.
 */
#include "term/DemoUnits.h"

#include <string>

#include "usblib/UsbBackend.h"

std::vector<std::unique_ptr<DemoUnit>> PlugInDemoUnits(int count) {
    UsbSelectBackend(UsbBackendKind::Simulated);
    std::vector<std::unique_ptr<DemoUnit>> units;
    for (int i = 0; i < count; ++i) {
        units.push_back(std::make_unique<DemoUnit>("Demo PBX " + std::to_string(i + 1), i % 2));
        units.back()->PlugIn();
    }
    return units;
}
