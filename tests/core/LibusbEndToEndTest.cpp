// The whole transport on the libusb backend: units emulated by umockdev (libusb's real Linux
// backend, udev hot-plug and usbdevfs requests) are found by the USB driver, registered under
// their names, opened, read from and written to, pulled out and plugged in again.
// Runs under umockdev-wrapper.
#include <gtest/gtest.h>

#include <list>
#include <optional>
#include <string>

#include "EmulatedBus.h"
#include "Recorders.h"
#include "unit/SystemRegistry.h"
#include "usb/UnitListWindow.h"
#include "usb/UnitModels.h"
#include "usb/UsbDriver.h"
#include "usblib/UsbBackend.h"

namespace {

// Puts the driver and the registry on the emulated bus, with recorders in place of the window and
// the terminal. The bus is not the fixture's own, so the fixture keeps a list of the units it
// added and takes the remaining ones off again, then leaves the simulated backend selected.
class LibusbEndToEndTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(UsbSelectBackend(UsbBackendKind::Libusb));
        bus = EmulatedBus::instance;
        ASSERT_NE(bus, nullptr);
        g_pMainDialog = &window;
        registry = SystemRegistry::Instance();
    }

    void TearDown() override {
        // Stopping the library ends every read, so no close below waits for a time-out.
        StopUsbDriver(context);
        SystemRegistry::DestroyInstance();
        for (EmulatedUsbUnit* unit : present) bus->Remove(unit);
        g_pMainDialog = nullptr;
        UsbSelectBackend(UsbBackendKind::Simulated);
    }

    EmulatedUsbUnit* AddUnit(const std::string& name, std::uint16_t maxPacketSize = 64) {
        // The emulated unit is of the first model the driver serves.
        EmulatedUsbUnit* unit =
            bus->Add({kUnitModels[0].vendorId, kUnitModels[0].productId, name, maxPacketSize});
        // A failed addition is returned as null but not listed, so TearDown meets real units
        // alone.
        if (unit != nullptr) present.push_back(unit);
        return unit;
    }

    // Adds a unit, starts the driver and waits for the unit's registration, whose id goes to
    // `id`; nullptr when a step failed.
    EmulatedUsbUnit* StartWithUnit(const std::string& name, SystemId& id,
                                   std::uint16_t maxPacketSize = 64) {
        // The unit is on the bus before the driver starts, so it is found as already present and
        // not by hot-plug. If a later step fails, it is still listed and TearDown removes it.
        EmulatedUsbUnit* unit = AddUnit(name, maxPacketSize);
        if (unit == nullptr || !StartUsbDriver(context)) return nullptr;
        const std::optional<SystemId> found = WaitForSystem(name);
        if (!found) return nullptr;
        id = *found;
        return unit;
    }

    void RemoveUnit(EmulatedUsbUnit* unit) {
        // Off the list first, so that TearDown does not remove the unit a second time.
        present.remove(unit);
        bus->Remove(unit);
    }

    std::optional<SystemId> WaitForSystem(const std::string& name) {
        std::optional<SystemId> found;
        // The ids are fetched anew on each poll, since the registration happens while the test
        // waits. If polling gives up, the result stays empty.
        PollUntil([&] {
            for (const SystemId id : registry->GetSystemIds()) {
                std::string registeredName;
                if (registry->GetSystemName(id, registeredName) && registeredName == name) {
                    found = id;
                    return true;
                }
            }
            return false;
        });
        return found;
    }

    void Open(SystemId id) {
        // Both observers are in place before the open, or the first data or state change could be
        // missed.
        registry->SetSystemObserver(id, &data);
        registry->SetConnectionStateObserver(id, &state);
        registry->OpenSystem(id);
    }

    EmulatedBus* bus = nullptr;
    std::list<EmulatedUsbUnit*> present;
    RecordingUnitListWindow window;
    RecordingSystemObserver data;
    RecordingStateObserver state;
    UsbDriverContext context;
    SystemRegistry* registry = nullptr;
};

TEST_F(LibusbEndToEndTest, UnitsPresentAtStartAndAddedLaterAreListedUnderTheirNames) {
    ASSERT_NE(AddUnit("PBX Present"), nullptr);
    EXPECT_TRUE(StartUsbDriver(context));
    const auto early = WaitForSystem("PBX Present");
    ASSERT_TRUE(early);
    EXPECT_TRUE(registry->IsSystemAttached(*early));

    ASSERT_NE(AddUnit("PBX Later"), nullptr);
    const auto later = WaitForSystem("PBX Later");
    ASSERT_TRUE(later);
    EXPECT_TRUE(registry->IsSystemAttached(*later));
    // One post for each of the two units. The wait allows for a post that comes after the registry
    // already shows the name.
    EXPECT_TRUE(PollUntil([&] { return window.Posts() == 2; }));
}

// Follows one id through opening, traffic both ways, removal and return. The returning unit takes
// over the existing entry, so its data reaches the same observer without a second OpenSystem.
TEST_F(LibusbEndToEndTest, OpenUnitTalksGoesAwayAndComesBackUnderTheSameName) {
    SystemId id = 0;
    EmulatedUsbUnit* unit = StartWithUnit("PBX Talker", id);
    ASSERT_NE(unit, nullptr);

    Open(id);
    unit->QueueData("Welcome\r\n");
    ASSERT_TRUE(PollUntil([&] { return data.Text() == "Welcome\r\n"; }));
    // The length covers the three letters and the CR, not the terminating NUL.
    registry->SendToSystem(id, "dir\r", 4);
    EXPECT_TRUE(PollUntil([&] { return unit->Written() == "dir\r"; }));

    // Removal of the open unit ends its reader: told once by the removal, once by the reader.
    RemoveUnit(unit);
    ASSERT_TRUE(PollUntil([&] { return state.Count() == 2; }));
    EXPECT_EQ(state.States(), (std::vector<bool>{false, false}));
    EXPECT_FALSE(registry->IsSystemAttached(id));
    // Attached and open are separate states: the removal ends the first and leaves the second as
    // it was.
    EXPECT_TRUE(registry->IsSystemOpen(id));

    EmulatedUsbUnit* again = AddUnit("PBX Talker");
    ASSERT_NE(again, nullptr);
    ASSERT_TRUE(PollUntil([&] { return state.Count() == 3; }));
    EXPECT_EQ(state.States().back(), true);
    EXPECT_TRUE(registry->IsSystemAttached(id));
    // A single id shows that the return did not register a second entry.
    EXPECT_EQ(registry->GetSystemIds(), std::vector<SystemId>{id});
    again->QueueData("back");
    // The recorder adds up everything it is handed, so the greeting from before the removal still
    // stands in front.
    ASSERT_TRUE(PollUntil([&] { return data.Text() == "Welcome\r\nback"; }));
    registry->SendToSystem(id, "ver\r", 4);
    EXPECT_TRUE(PollUntil([&] { return again->Written() == "ver\r"; }));
}

TEST_F(LibusbEndToEndTest, ReaderWaitsThroughTimeOutsAndCloseEndsIt) {
    SystemId id = 0;
    EmulatedUsbUnit* unit = StartWithUnit("PBX Quiet", id);
    ASSERT_NE(unit, nullptr);

    Open(id);
    // The first read times out after a second; data queued after it is still read.
    ASSERT_TRUE(PollUntil([&] { return unit->DiscardedReads() >= 1; }));
    // Waits for the read that follows the timed-out one, so the data meets a reader that really
    // went on.
    ASSERT_TRUE(unit->WaitForPendingRead(10000));
    unit->QueueData("late");
    ASSERT_TRUE(PollUntil([&] { return data.Text() == "late"; }));
    registry->CloseSystem(id);
    EXPECT_FALSE(registry->IsSystemOpen(id));
    // Neither a time-out nor a requested close counts as a lost connection, so the state observer
    // hears nothing.
    EXPECT_TRUE(state.States().empty());
}

TEST_F(LibusbEndToEndTest, CloseEndsThePendingReadAndLaterDataGoesToTheNextTerminal) {
    SystemId id = 0;
    EmulatedUsbUnit* unit = StartWithUnit("PBX Closing", id);
    ASSERT_NE(unit, nullptr);
    // Nothing is queued during these rounds. A read left over from one of them could swallow the
    // data queued later, which the next terminal would then miss.
    for (int round = 0; round < 5; ++round) {
        Open(id);
        registry->CloseSystem(id);  // the stop aborts the read the reader has pending
        EXPECT_FALSE(registry->IsSystemOpen(id));
    }
    unit->QueueData("for the next one");
    RecordingSystemObserver next;
    registry->SetSystemObserver(id, &next);
    registry->SetConnectionStateObserver(id, &state);
    registry->OpenSystem(id);
    ASSERT_TRUE(PollUntil([&] { return next.Text() == "for the next one"; }));
    // This observer belonged to the closed rounds, so no block may reach it.
    EXPECT_EQ(data.BlockCount(), 0u);
    EXPECT_TRUE(state.States().empty());
}

TEST_F(LibusbEndToEndTest, StalledReadPipeIsClearedOnceAndTheUnitReadsOn) {
    SystemId id = 0;
    EmulatedUsbUnit* unit = StartWithUnit("PBX Halted Once", id);
    ASSERT_NE(unit, nullptr);
    // With true the halt ends when it is cleared; with false, as in the next test, it outlasts the
    // request.
    unit->HaltReadEndpoint(true);
    Open(id);
    // The text is queued after the clear request was seen, so its arrival proves that reading
    // resumed on the cleared pipe.
    ASSERT_TRUE(PollUntil([&] { return unit->ClearHaltRequests() == 1; }));
    unit->QueueData("after the halt");
    ASSERT_TRUE(PollUntil([&] { return data.Text() == "after the halt"; }));
    EXPECT_EQ(unit->ClearHaltRequests(), 1);
    EXPECT_TRUE(state.States().empty());
}

// Clearing is tried once. The stalls that follow end the reader, which reports false, but the
// entry stays open because the end of a reader is not a close.
TEST_F(LibusbEndToEndTest, ReadPipeThatStaysHaltedEndsTheReaderAsNotConnected) {
    SystemId id = 0;
    EmulatedUsbUnit* unit = StartWithUnit("PBX Halted", id);
    ASSERT_NE(unit, nullptr);
    unit->HaltReadEndpoint(false);
    Open(id);
    ASSERT_TRUE(PollUntil([&] { return state.Count() == 1; }));
    EXPECT_EQ(state.States(), std::vector<bool>{false});
    EXPECT_EQ(unit->ClearHaltRequests(), 1);
    EXPECT_EQ(data.BlockCount(), 0u);
    EXPECT_TRUE(registry->IsSystemOpen(id));
}

TEST_F(LibusbEndToEndTest, ReadPipeWithPacketSizeZeroEndsTheReaderAtOnce) {
    SystemId id = 0;
    // The last argument is the packet size of 0. The reader gives up with one false notice and
    // leaves the queued data unread.
    EmulatedUsbUnit* unit = StartWithUnit("PBX Zero", id, 0);
    ASSERT_NE(unit, nullptr);
    unit->QueueData("never read");
    Open(id);
    ASSERT_TRUE(PollUntil([&] { return state.Count() == 1; }));
    EXPECT_EQ(state.States(), std::vector<bool>{false});
    EXPECT_EQ(data.BlockCount(), 0u);
}

TEST_F(LibusbEndToEndTest, EmptyReadsHandNothingToTheTerminal) {
    SystemId id = 0;
    EmulatedUsbUnit* unit = StartWithUnit("PBX Empty", id);
    ASSERT_NE(unit, nullptr);
    // All three are queued before the open, so the reader meets the empty ones first. The single
    // block "text" at the end shows that they were dropped and not passed on as empty blocks.
    unit->QueueData("");
    unit->QueueData("");
    unit->QueueData("text");
    Open(id);
    ASSERT_TRUE(PollUntil([&] { return data.BlockCount() > 0; }));
    EXPECT_EQ(data.Blocks(), std::vector<std::string>{"text"});
}

}  // namespace
