// A bare driver on the simulated backend that accepts every unit of the first model and hands
// out the device handles, for tests of the connection and the naming without the registry.
#pragma once

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>

#include "usblib/SimulatedUsb.h"
#include "usblib/UsbLib.h"

class SimulatedBus {
public:
    SimulatedBus();
    ~SimulatedBus();
    SimulatedBus(const SimulatedBus&) = delete;
    SimulatedBus& operator=(const SimulatedBus&) = delete;

    bool Started() const { return m_driver != nullptr; }
    // A unit of the first model with the given name (nullopt: the name cannot be read).
    static std::shared_ptr<SimulatedUnit> MakeUnit(std::optional<std::string> nameDescriptor,
                                                   std::uint32_t maxPacketSize = 64);
    // Plugs the unit in and returns the handle it arrives with (null if it never arrives).
    UsbDeviceHandle PlugIn(SimulatedUnit& unit);

private:
    static bool OnAttach(UsbDeviceHandle device, const UsbDeviceDescription* description,
                         void* userData);
    static void OnDetach(UsbDeviceHandle device, void* userData);

    std::mutex m_mutex;
    std::condition_variable m_arrived;
    std::deque<UsbDeviceHandle> m_arrivals;
    UsbMatchEntry m_match{};
    UsbEventTable m_events{};
    UsbDriverHandle m_driver = nullptr;
};
