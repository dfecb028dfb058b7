// The USB driver on the simulated backend, with the registry and a unit list window double.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

#include "Recorders.h"
#include "unit/SystemRegistry.h"
#include "usb/UsbDriver.h"
#include "usblib/SimulatedUsb.h"

class DriverFixture : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // A unit of the given model (0 or 1) that reports `name` as string descriptor 4.
    static std::shared_ptr<SimulatedUnit> MakeUnit(const std::string& name, int model = 0);
    static std::shared_ptr<SimulatedUnit> MakeUnit(const SimulatedUnit::Config& config);
    static SimulatedUnit::Config UnitConfig(std::optional<std::string> nameDescriptor,
                                            int model = 0);

    // The id of the unit registered under `name`, once it is; nullopt if it never is.
    std::optional<SystemId> WaitForSystem(const std::string& name);
    std::optional<SystemId> FindSystem(const std::string& name);
    // Waits until the unit list window has been told `count` times in all.
    bool WaitForPosts(int count);
    // Opens the unit the way the unit list window does.
    void Open(SystemId id, SystemObserver* data, ConnectionStateObserver* state);

    RecordingUnitListWindow window;
    UsbDriverContext context;
    SystemRegistry* registry = nullptr;
};
