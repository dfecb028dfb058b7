// The demo units as both programs set them up: their names ("Demo PBX 1", "Demo PBX 2", ...),
// how many --simulate may ask for, which unit model each one is, and plugging them in.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "demo/DemoUnit.h"

inline constexpr int kDefaultDemoUnits = 2;  // --simulate without a number
inline constexpr int kMaxDemoUnits = 16;

// The N of --simulate=N: plain decimal digits from 1 to kMaxDemoUnits; nothing otherwise.
std::optional<int> ReadDemoUnitCount(std::string_view text);
// What both command lines say when ReadDemoUnitCount refuses.
std::string DemoUnitCountError();

// "Demo PBX <number>"; the first unit is number 1.
std::string DemoUnitName(int number);

// The demo unit made `index`th (from 0) in a program's run, not plugged in yet. The first two
// unit models in force take turns, so that a demo shows both.
std::unique_ptr<DemoUnit> MakeDemoUnit(const std::string& name, std::size_t index);

// Selects the simulated USB backend and plugs in "Demo PBX 1" to "Demo PBX <count>", which last
// as long as the returned list. A count outside 1..kMaxDemoUnits changes nothing and gives an
// empty list.
std::vector<std::unique_ptr<DemoUnit>> PlugInDemoUnits(int count);
