// The registry's bookkeeping, without USB: units here have devices that are never read.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "Recorders.h"
#include "unit/SystemRegistry.h"

namespace {

// Checks the registry's list of units by calling it directly and comparing its answers with the
// fields of the System objects it holds. Each test registers units through Add, then changes their
// state by detaching a node, opening, closing or renaming. The registry is a singleton, so the
// fixture fetches it for each test and destroys it in TearDown, which keeps units of one test out
// of the next. That also settles lifetimes: TearDown runs before the fixture's nodes are
// destroyed, so no registered unit outlives the node it points at.
class SystemRegistryTest : public ::testing::Test {
protected:
    void TearDown() override { SystemRegistry::DestroyInstance(); }

    // Registers a new unit on `device` and returns it (the registry owns it).
    System* Add(const std::string& name, DeviceNode* device) {
        auto* system = new System;
        system->name = name;
        system->device = device;
        // Under a name that is already registered the registry may keep its existing unit and
        // delete this one. The returned pointer is then dangling, so tests that add a name again
        // ignore it.
        registry->AddSystem(system);
        return system;
    }

    SystemRegistry* registry = SystemRegistry::Instance();
    DeviceNode deviceA, deviceB, deviceC;
};

TEST_F(SystemRegistryTest, EmptyRegistryHasNoIds) { EXPECT_TRUE(registry->GetSystemIds().empty()); }

TEST_F(SystemRegistryTest, IdsComeInAscendingUnsignedOrder) {
    const SystemId a = Add("A", &deviceA)->id;
    const SystemId b = Add("B", &deviceB)->id;
    const SystemId c = Add("C", &deviceC)->id;
    std::vector<SystemId> expected{a, b, c};
    // Sorted here because the test relies only on the order of the listing, not on ids rising in
    // the order of registration.
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(registry->GetSystemIds(), expected);
}

// What the unit list shows, in one look: the same as asking unit by unit.
TEST_F(SystemRegistryTest, ListingsAnswerAsTheQueriesOneByOne) {
    EXPECT_TRUE(registry->GetSystemListings().empty());
    Add("A", &deviceA);
    Add("B", &deviceB);
    Add("C", &deviceC);
    // One detached unit among three makes both values of `attached` occur in the listing.
    registry->OnDeviceDetached(&deviceB);
    const std::vector<SystemListing> listings = registry->GetSystemListings();
    const std::vector<SystemId> ids = registry->GetSystemIds();
    // Stops the test before the loop could index past the end of a shorter listing.
    ASSERT_EQ(listings.size(), ids.size());
    for (std::size_t n = 0; n < ids.size(); ++n) {
        std::string name;
        ASSERT_TRUE(registry->GetSystemName(ids[n], name));
        EXPECT_EQ(listings[n].id, ids[n]);
        EXPECT_EQ(listings[n].name, name);
        EXPECT_EQ(listings[n].attached, registry->IsSystemAttached(ids[n]));
        // Pins the value itself: the comparison above would also pass if both calls gave the same
        // wrong answer.
        EXPECT_EQ(listings[n].attached, name != "B");
    }
}

TEST_F(SystemRegistryTest, RegisteredUnitAnswersQueries) {
    const SystemId id = Add("PBX-1", &deviceA)->id;
    std::string name;
    EXPECT_TRUE(registry->GetSystemName(id, name));
    EXPECT_EQ(name, "PBX-1");
    EXPECT_TRUE(registry->IsSystemAttached(id));
    EXPECT_FALSE(registry->IsSystemOpen(id));
}

TEST_F(SystemRegistryTest, UnregisteredIdIsNeverAnError) {
    System* known = Add("PBX-1", &deviceA);
    RecordingSystemObserver dataObserver;
    RecordingStateObserver stateObserver;
    // Only one unit is registered, so any id other than its own is unknown.
    const SystemId unknown = known->id + 1;

    // The preset text shows that a failed lookup leaves the output string as it was.
    std::string name = "untouched";
    EXPECT_FALSE(registry->GetSystemName(unknown, name));
    EXPECT_EQ(name, "untouched");
    EXPECT_FALSE(registry->IsSystemOpen(unknown));
    EXPECT_FALSE(registry->IsSystemAttached(unknown));
    registry->SetSystemObserver(unknown, &dataObserver);
    registry->SetConnectionStateObserver(unknown, &stateObserver);
    EXPECT_EQ(registry->OpenSystem(unknown), OpenResult::NotRegistered);
    registry->SendToSystem(unknown, "x", 1);
    registry->CloseSystem(unknown);

    // The calls above must not have landed on the one unit that does exist.
    EXPECT_EQ(known->systemObserver, nullptr);
    EXPECT_EQ(known->connectionStateObserver, nullptr);
    EXPECT_FALSE(known->open);
    EXPECT_EQ(registry->GetSystemIds(), std::vector<SystemId>{known->id});
}

TEST_F(SystemRegistryTest, SecondUnitUnderAnAttachedNameStaysInvisible) {
    System* first = Add("PBX-1", &deviceA);
    const SystemId id = first->id;
    Add("PBX-1", &deviceB);  // deleted by the registry
    EXPECT_EQ(registry->GetSystemIds(), std::vector<SystemId>{id});
    // The first unit keeps its own node; the newcomer's deviceB must not replace it while the
    // first is attached.
    EXPECT_EQ(first->device, &deviceA);
    EXPECT_TRUE(first->attached);
}

TEST_F(SystemRegistryTest, NamesMatchByLengthAndBytes) {
    using namespace std::string_literals;
    Add("PBX"s, &deviceA);
    // The s suffix keeps the embedded null, so this name has four characters. A comparison as C
    // strings would stop at the null and merge it with "PBX", leaving two entries instead of
    // three.
    Add("PBX\0"s, &deviceB);
    Add("PBx"s, &deviceC);
    EXPECT_EQ(registry->GetSystemIds().size(), 3u);
}

TEST_F(SystemRegistryTest, DetachedUnitThatNoTerminalHasOpenTakesTheNewDeviceQuietly) {
    System* unit = Add("PBX-1", &deviceA);
    registry->OnDeviceDetached(&deviceA);
    ASSERT_FALSE(registry->IsSystemAttached(unit->id));

    Add("PBX-1", &deviceB);
    EXPECT_EQ(registry->GetSystemIds(), std::vector<SystemId>{unit->id});
    EXPECT_TRUE(registry->IsSystemAttached(unit->id));
    EXPECT_EQ(unit->device, &deviceB);
    // The new node is recorded on the unit only. Its connection gets a device when the unit is
    // open, and here it is not.
    EXPECT_EQ(unit->connection.device, nullptr);
    EXPECT_FALSE(unit->connection.readerStarted);
}

TEST_F(SystemRegistryTest, DetachMarksEveryUnitOnTheNodeAndTellsItsObserver) {
    System* unit = Add("PBX-1", &deviceA);
    System* other = Add("PBX-2", &deviceB);
    RecordingStateObserver observer;
    registry->SetConnectionStateObserver(unit->id, &observer);
    // Set by hand because the unit was never opened. It lets the test see that a detach clears the
    // connection's pointer as well as the unit's.
    unit->connection.device = &deviceA;

    registry->OnDeviceDetached(&deviceA);

    EXPECT_FALSE(registry->IsSystemAttached(unit->id));
    EXPECT_EQ(unit->device, nullptr);
    EXPECT_EQ(unit->connection.device, nullptr);
    // A single report, from the removal: no reader runs here whose end would add a second one.
    EXPECT_EQ(observer.States(), std::vector<bool>{false});
    EXPECT_TRUE(registry->IsSystemAttached(other->id));
    EXPECT_EQ(other->device, &deviceB);
}

TEST_F(SystemRegistryTest, DetachOfANodeNoUnitUsesChangesNothing) {
    System* unit = Add("PBX-1", &deviceA);
    System* detached = Add("PBX-2", &deviceB);
    registry->OnDeviceDetached(&deviceB);
    RecordingStateObserver observer;
    // Attached after the detach, so whatever it records would be a repeated report.
    registry->SetConnectionStateObserver(detached->id, &observer);

    // The null entry matters because a detached unit's device is null too: a bare pointer
    // comparison would match PBX-2 and report its loss again.
    const DeviceNode* unused[] = {&deviceC, nullptr};
    for (const DeviceNode* node : unused) {
        SCOPED_TRACE(node == nullptr ? "no node" : "another node");
        registry->OnDeviceDetached(node);
        EXPECT_TRUE(registry->IsSystemAttached(unit->id));
        EXPECT_EQ(unit->device, &deviceA);
        EXPECT_TRUE(observer.States().empty());
    }
}

TEST_F(SystemRegistryTest, OpenOfADetachedUnitMarksItOpenWithoutAReader) {
    System* unit = Add("PBX-1", &deviceA);
    registry->OnDeviceDetached(&deviceA);
    // Opening succeeds without a device; the open mark is what later entitles the unit to a reader
    // when it returns.
    EXPECT_EQ(registry->OpenSystem(unit->id), OpenResult::Opened);
    EXPECT_TRUE(registry->IsSystemOpen(unit->id));
    EXPECT_FALSE(unit->connection.readerStarted);
    registry->CloseSystem(unit->id);
    EXPECT_FALSE(registry->IsSystemOpen(unit->id));
}

TEST_F(SystemRegistryTest, CloseClearsTheStateObserverButKeepsTheSystemObserver) {
    System* unit = Add("PBX-1", &deviceA);
    RecordingSystemObserver dataObserver;
    RecordingStateObserver stateObserver;
    registry->SetSystemObserver(unit->id, &dataObserver);
    registry->SetConnectionStateObserver(unit->id, &stateObserver);
    // The unit was never opened, yet closing it clears the state observer all the same.
    registry->CloseSystem(unit->id);
    EXPECT_EQ(unit->systemObserver, &dataObserver);
    EXPECT_EQ(unit->connectionStateObserver, nullptr);
}

TEST_F(SystemRegistryTest, RenameKeepsTheIdAndOnlyTakesAnAbsentClosedUnitToAFreeName) {
    System* away = Add("A @ site", &deviceA);
    System* present = Add("B @ site", &deviceB);
    System* open = Add("C @ site", &deviceC);
    // Leaves one unit for each case: A absent and closed, B present, C absent but soon open.
    registry->OnDeviceDetached(&deviceA);
    registry->OnDeviceDetached(&deviceC);
    ASSERT_EQ(registry->OpenSystem(open->id), OpenResult::Opened);

    EXPECT_FALSE(registry->RenameSystem("A @ site", "B @ site"));  // the name is taken
    EXPECT_FALSE(registry->RenameSystem("B @ site", "D @ site"));  // present
    EXPECT_FALSE(registry->RenameSystem("C @ site", "D @ site"));  // a terminal has it
    EXPECT_FALSE(registry->RenameSystem("X @ site", "D @ site"));  // no such unit
    EXPECT_TRUE(registry->RenameSystem("A @ site", "D @ site"));
    std::string name;
    ASSERT_TRUE(registry->GetSystemName(away->id, name));
    EXPECT_EQ(name, "D @ site");
    EXPECT_EQ(registry->GetSystemIds().size(), 3u);
    // The renamed unit is the one its new name brings back.
    Add("D @ site", &deviceA);
    EXPECT_EQ(registry->GetSystemIds().size(), 3u);
    EXPECT_TRUE(registry->IsSystemAttached(away->id));
    // The unit whose name was refused to another still has it.
    ASSERT_TRUE(registry->GetSystemName(present->id, name));
    EXPECT_EQ(name, "B @ site");
    registry->CloseSystem(open->id);
}

TEST_F(SystemRegistryTest, DestroyedRegistryComesBackEmpty) {
    // Keeps the id by value, since the unit is deleted together with the registry.
    const SystemId id = Add("PBX-1", &deviceA)->id;
    SystemRegistry::DestroyInstance();
    // The fixture's pointer refers to the destroyed registry and must be fetched anew before
    // further use.
    registry = SystemRegistry::Instance();
    EXPECT_TRUE(registry->GetSystemIds().empty());
    EXPECT_FALSE(registry->IsSystemAttached(id));
}

TEST_F(SystemRegistryTest, ReleasedBytesLowerTheBacklogNeverBelowZero) {
    System* unit = Add("PBX-1", &deviceA);
    System* other = Add("PBX-2", &deviceB);
    unit->connection.AddToReceiveBacklog(1000);
    other->connection.AddToReceiveBacklog(50);
    // The steps run in order on one backlog: 1000 less 400 leaves 600, the unknown id changes
    // nothing, 5000 is more than 600 and so gives 0, and one more byte keeps it at 0. A plain
    // unsigned subtraction would wrap round to a huge number in the last two.
    const struct {
        const char* what;
        SystemId id;
        std::size_t bytes;
        std::size_t left;
    } steps[] = {
        {"part", unit->id, 400, 600},
        {"unknown id", unit->id + 1, 600, 600},
        {"more than is left", unit->id, 5000, 0},
        {"nothing left", unit->id, 1, 0},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.what);
        registry->ReleaseReceived(step.id, step.bytes);
        EXPECT_EQ(unit->connection.ReceiveBacklog(), step.left);
        EXPECT_EQ(other->connection.ReceiveBacklog(), 50u);
    }
}

TEST_F(SystemRegistryTest, OpenStartsWithAnEmptyBacklog) {
    System* unit = Add("PBX-1", &deviceA);
    registry->OnDeviceDetached(&deviceA);  // no device: no reader starts
    // Stands for bytes a former terminal never released. If the open kept them, the new terminal
    // would start with a backlog it could not work off.
    unit->connection.AddToReceiveBacklog(1234);
    registry->OpenSystem(unit->id);
    EXPECT_EQ(unit->connection.ReceiveBacklog(), 0u);
}

}  // namespace
