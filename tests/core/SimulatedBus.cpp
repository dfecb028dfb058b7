/*
 * Turns the simulated backend's attach callback into a blocking call: PlugIn plugs a unit in and
 * waits, while OnAttach queues the handle and wakes it. The mutex guards the queue between the
 * two. A failed setup leaves the driver null, which Started reports and the destructor checks.
 */
#include "SimulatedBus.h"

#include <chrono>

#include "usb/UnitModels.h"
#include "usblib/UsbBackend.h"

SimulatedBus::SimulatedBus() {
    // The backend has to be chosen before UsbInit sets the driver up on it.
    UsbSelectBackend(UsbBackendKind::Simulated);
    m_match.vendorId = kUnitModels[0].vendorId;
    m_match.productId = kUnitModels[0].productId;
    m_events = UsbEventTable{&SimulatedBus::OnAttach, &SimulatedBus::OnDetach, nullptr, this};
    if (UsbInit(&m_driver, &m_match, 1, &m_events, kUsbAcceptControl) != kUsbSuccess)
        m_driver = nullptr;
}

SimulatedBus::~SimulatedBus() {
    if (m_driver != nullptr) UsbUninit(m_driver);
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
    std::unique_lock lock(m_mutex);
    // Drops handles left over from earlier arrivals, which would otherwise be returned for this
    // unit.
    m_arrivals.clear();
    // OnAttach takes this mutex, so holding it across the plug-in would block the arrival. The
    // predicate below also catches a handle queued before the wait begins.
    lock.unlock();
    unit.PlugIn();
    lock.lock();
    if (!m_arrived.wait_for(lock, std::chrono::seconds(10), [&] { return !m_arrivals.empty(); })) {
        return nullptr;
    }
    const UsbDeviceHandle device = m_arrivals.front();
    m_arrivals.pop_front();
    return device;
}

bool SimulatedBus::OnAttach(UsbDeviceHandle device, const UsbDeviceDescription*, void* userData) {
    auto* bus = static_cast<SimulatedBus*>(userData);
    {
        std::lock_guard lock(bus->m_mutex);
        bus->m_arrivals.push_back(device);
    }
    bus->m_arrived.notify_all();
    return true;
}

void SimulatedBus::OnDetach(UsbDeviceHandle, void*) {}
