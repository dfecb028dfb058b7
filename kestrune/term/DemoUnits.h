// The simulated units of --simulate: "Demo PBX 1", "Demo PBX 2", ..., plugged in.
#pragma once

#include <memory>
#include <vector>

#include "demo/DemoUnit.h"

// Selects the simulated backend and plugs in `count` demo units, which last as long as the
// returned list.
std::vector<std::unique_ptr<DemoUnit>> PlugInDemoUnits(int count);
