/*
 * Starts a USB driver on the simulated backend and turns its attach callbacks into a PlugIn call
 * that blocks until the device handle is known. OnAttach queues the handle under the mutex and
 * wakes the waiter; PlugIn empties that queue, plugs the unit in and takes the first handle that
 * arrives, or gives nullptr after ten seconds. The driver is shut down before the simulation is
 * reset.
 */
#include "SimulatedBus.h"

#include <chrono>

#include "usb/UnitModels.h"
#include "usblib/UsbBackend.h"

SimulatedBus::SimulatedBus() {
    UsbSelectBackend(UsbBackendKind::Simulated);
    match.vendorId = kUnitModels[0].vendorId;
    match.productId = kUnitModels[0].productId;
    events = UsbEventTable{&SimulatedBus::OnAttach, &SimulatedBus::OnDetach, nullptr, this};
    if (UsbInit(&driver, &match, 1, &events, kUsbAcceptControl) != kUsbSuccess) driver = nullptr;
}

SimulatedBus::~SimulatedBus() {
    if (driver != nullptr) UsbUninit(driver);
    SimulatedUsb::Reset();
}

std::shared_ptr<SimulatedUnit> SimulatedBus::MakeUnit(std::optional<std::string> nameDescriptor,
                                                      std::uint32_t maxPacketSize) {
    SimulatedUnit::Config config;
    config.vendorId = kUnitModels[0].vendorId;
    config.productId = kUnitModels[0].productId;
    config.nameDescriptor = std::move(nameDescriptor);
    config.maxPacketSize = maxPacketSize;
    return SimulatedUsb::CreateUnit(config);
}

UsbDeviceHandle SimulatedBus::PlugIn(SimulatedUnit& unit) {
    std::unique_lock lock(mutex);
    arrivals.clear();
    // Unlocked while the unit is plugged in, because OnAttach takes the same mutex and could not
    // deliver the handle otherwise.
    lock.unlock();
    unit.PlugIn();
    lock.lock();
    if (!arrived.wait_for(lock, std::chrono::seconds(10), [&] { return !arrivals.empty(); })) {
        return nullptr;
    }
    const UsbDeviceHandle device = arrivals.front();
    arrivals.pop_front();
    return device;
}

bool SimulatedBus::OnAttach(UsbDeviceHandle device, const UsbDeviceDescription*, void* userData) {
    auto* bus = static_cast<SimulatedBus*>(userData);
    {
        std::lock_guard lock(bus->mutex);
        bus->arrivals.push_back(device);
    }
    bus->arrived.notify_all();
    return true;
}

void SimulatedBus::OnDetach(UsbDeviceHandle, void*) {}
