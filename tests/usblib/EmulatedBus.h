// The one umockdev testbed of a test process, as a GoogleTest environment: it must exist before
// anything asks whether the process runs in a mock environment.
#pragma once

#include <gtest/gtest.h>
#include <umockdev.h>

#include <list>
#include <memory>

#include "EmulatedUsbUnit.h"

class EmulatedBus : public ::testing::Environment {
public:
    static EmulatedBus* instance;

    void SetUp() override;
    void TearDown() override;

    // Plugs in a new emulated unit; nullptr (and a test failure) when umockdev refuses it.
    EmulatedUsbUnit* Add(const EmulatedUnitSpec& spec);
    // Pulls it out: the "remove" uevent first, then the device.
    void Remove(EmulatedUsbUnit* unit);
    // Takes every permission off the unit's device node, as when no udev rule grants access.
    // Root passes permission bits: see AccessChecks.
    bool DenyAccess(EmulatedUsbUnit* unit);

private:
    UMockdevTestbed* m_testbed = nullptr;
    std::list<std::unique_ptr<EmulatedUsbUnit>> m_units;
    int m_nextDeviceNumber = 2;
};
