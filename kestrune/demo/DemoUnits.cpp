/*
 * Reads the unit count of --simulate and builds that many simulated units, each one plugged in as
 * soon as it is made and owned by the returned list.
 */
#include "demo/DemoUnits.h"

#include "cli/PlainNumber.h"
#include "usblib/UsbBackend.h"

std::optional<int> ReadDemoUnitCount(std::string_view text) {
    long long count = 0;
    if (!ReadPlainNumber(text, 1, kMaxDemoUnits, count)) return std::nullopt;
    return static_cast<int>(count);
}

std::string DemoUnitCountError() {
    return "--simulate takes a number of units from 1 to " + std::to_string(kMaxDemoUnits);
}

std::string DemoUnitName(int number) { return "Demo PBX " + std::to_string(number); }

std::unique_ptr<DemoUnit> MakeDemoUnit(const std::string& name, std::size_t index) {
    return std::make_unique<DemoUnit>(name, static_cast<int>(index % 2));
}

std::vector<std::unique_ptr<DemoUnit>> PlugInDemoUnits(int count) {
    std::vector<std::unique_ptr<DemoUnit>> units;
    // Checked before the backend is selected, so a refused count leaves the choice of backend
    // alone.
    if (count < 1 || count > kMaxDemoUnits) return units;
    UsbSelectBackend(UsbBackendKind::Simulated);
    for (int number = 1; number <= count; ++number) {
        // units.size() is read before the push, so unit 3 gets index 2 and model 0.
        units.push_back(MakeDemoUnit(DemoUnitName(number), units.size()));
        units.back()->PlugIn();
    }
    return units;
}
