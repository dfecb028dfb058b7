// A driver on the simulated backend with a recorder, and ways to get a unit's handle.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "AttachRecorder.h"
#include "usblib/SimulatedUsb.h"
#include "usblib/UsbBackend.h"
#include "usblib/UsbLib.h"

inline constexpr std::uint16_t kTestVendor = 0x1209;
inline constexpr std::uint16_t kTestProduct = 0x0001;
inline constexpr std::uint16_t kOtherTestProduct = 0x0002;

class SimulatedUsbTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(UsbSelectBackend(UsbBackendKind::Simulated));
        SimulatedUsb::Reset();
    }

    void TearDown() override {
        StopDriver();
        SimulatedUsb::Reset();
    }

    UsbStatus StartDriver(std::uint32_t options = kUsbAcceptControl) {
        const UsbMatchEntry matchTable[] = {{kTestVendor, kTestProduct, 0, 0, 0, 0, 0},
                                            {kTestVendor, kOtherTestProduct, 0, 0, 0, 0, 0}};
        const UsbEventTable events = recorder.Table();
        return UsbInit(&driver, matchTable, 2, &events, options);
    }

    void StopDriver() {
        if (driver != nullptr) UsbUninit(driver);
        driver = nullptr;
    }

    static SimulatedUnit::Config UnitConfig(const std::string& name = "Unit",
                                            std::uint32_t maxPacketSize = 64) {
        SimulatedUnit::Config config;
        config.vendorId = kTestVendor;
        config.productId = kTestProduct;
        config.nameDescriptor = SimulatedUnit::Utf16Name(name);
        config.maxPacketSize = maxPacketSize;
        return config;
    }

    // Starts the driver if needed, plugs the unit in and returns the handle its arrival carried.
    UsbDeviceHandle Attach(const std::shared_ptr<SimulatedUnit>& unit) {
        if (driver == nullptr && StartDriver() != kUsbSuccess) return nullptr;
        std::size_t next = recorder.Count();
        unit->PlugIn();
        // Removals of earlier units may still be on their way.
        for (;; ++next) {
            if (!recorder.WaitForReports(next + 1)) return nullptr;
            const AttachRecorder::Report report = recorder.Reports()[next];
            if (report.kind == AttachRecorder::Kind::Attach) return report.device;
        }
    }

    UsbDriverHandle driver = nullptr;
    AttachRecorder recorder;
};
