#include "transport/UnitSource.h"

#include <new>
#include <utility>

#include "unit/System.h"
#include "unit/SystemRegistry.h"
#include "usb/UnitListWindow.h"

namespace UnitSource {

bool Arrived(DeviceNode& node, std::string name) {
    auto* system = new (std::nothrow) System;
    if (system == nullptr) return false;
    system->device = &node;
    system->name = std::move(name);
    SystemRegistry::Instance()->AddSystem(system);
    return true;
}

void Left(const DeviceNode& node) { SystemRegistry::Instance()->OnDeviceDetached(&node); }

void TellListChanged() {
    if (g_pMainDialog != nullptr) g_pMainDialog->PostSystemsChanged();
}

}  // namespace UnitSource
