// Steps of a test with one demo unit in the registry, for tests of what reaches a front end and in
// which order.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <vector>

#include "PollUntil.h"
#include "unit/SystemRegistry.h"
#include "usb/USBConnection.h"
#include "usblib/SimulatedUsb.h"

// The id of the registry's one unit, once it is there and attached; none within a minute.
inline std::optional<SystemId> WaitForTheOneUnit(SystemRegistry& registry) {
    std::optional<SystemId> id;
    PollUntil(
        [&] {
            const std::vector<SystemId> ids = registry.GetSystemIds();
            if (ids.size() != 1 || !registry.IsSystemAttached(ids.front())) return false;
            id = ids.front();
            return true;
        },
        std::chrono::seconds(60));
    return id;
}

// While the front end's loop is held: the last bytes of the unit's connection and its end, then
// the unit pulled out and plugged in again with "NEW CONNECTION" as its first bytes, all of it
// waiting behind a wake the held loop cannot take yet. The new reader has taken those bytes and
// waits for more when it returns.
inline testing::AssertionResult UnitComesBackBehindAHeldLoop(SimulatedUnit& unit,
                                                             SystemRegistry& registry,
                                                             SystemId id) {
    using namespace std::chrono_literals;
    // The reader ends after these, on its own thread, so that the down comes after them.
    unit.QueueData("tail of the old connection|");
    unit.QueueStatus(kUsbDeviceGone);
    if (!PollUntil([] { return USBConnection::RunningReaders() == 0; }, 60s)) {
        return testing::AssertionFailure() << "the old reader did not end";
    }
    unit.PullOut();
    if (!PollUntil([&] { return !registry.IsSystemAttached(id); }, 60s)) {
        return testing::AssertionFailure() << "the unit stayed attached";
    }
    unit.QueueData("NEW CONNECTION");
    unit.PlugIn();
    if (!PollUntil([&] { return registry.IsSystemAttached(id); }, 60s)) {
        return testing::AssertionFailure() << "the unit did not come back";
    }
    if (!unit.WaitForPendingReads(1, 60000)) {
        return testing::AssertionFailure() << "the new reader took nothing";
    }
    return testing::AssertionSuccess();
}
