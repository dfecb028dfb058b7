/*
 * Tests one unit object by itself, with no registry and no USB device. Blocks and connection
 * states are passed straight into the unit's callbacks on the test's thread, and recorders show
 * what came through to the observers. The cases cover the starting state, the id derived from the
 * address, the copying of blocks and the count of bytes handed on.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "Recorders.h"
#include "unit/System.h"

namespace {

TEST(SystemTest, NewSystemIsAttachedClosedUnnamedAndKeyedByItsAddress) {
    System system;
    EXPECT_EQ(system.GetName(), "");
    EXPECT_FALSE(system.open);
    EXPECT_TRUE(system.attached);
    EXPECT_EQ(system.device, nullptr);
    EXPECT_EQ(system.systemObserver, nullptr);
    EXPECT_EQ(system.connectionStateObserver, nullptr);
    EXPECT_EQ(system.id, SystemIdFromAddress(&system));
    EXPECT_EQ(system.id, static_cast<SystemId>(reinterpret_cast<std::uintptr_t>(&system)));
}

// Both objects have to be alive at the same time, because a freed address can be handed out again
// and would give the same id.
TEST(SystemTest, TwoLiveSystemsNeverShareAnId) {
    auto first = std::make_unique<System>();
    auto second = std::make_unique<System>();
    EXPECT_NE(first->id, second->id);
}

TEST(SystemIdTest, AddressIsWidenedWithSignExtension) {
    // The highest addresses are negative as signed integers: their high bits stay set.
    const auto* high = reinterpret_cast<const void*>(~std::uintptr_t{0xF});
    EXPECT_EQ(SystemIdFromAddress(high), ~SystemId{0xF});
    EXPECT_EQ(SystemIdFromAddress(nullptr), SystemId{0});
}

TEST(SystemTest, ReceivedBlockReachesTheObserverWithExactlyItsBytes) {
    struct Case {
        const char* what;
        std::string buffer;
        int length;
        std::string expected;
    };
    const Case cases[] = {
        {"empty block", std::string(1, '\0'), 0, ""},
        {"plain text", "hello", 5, "hello"},
        {"zero bytes inside", std::string("ab\0c\0", 6), 6, std::string("ab\0c\0", 6)},
        {"length shorter than the buffer", "abcdef", 3, "abc"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RecordingSystemObserver observer;
        System system;
        system.systemObserver = &observer;
        system.OnReceive(c.buffer.data(), c.length);
        // An empty block is handed on as well: length 0 still gives one call with an empty string.
        // This has to stop the test on failure, since the next line reads the first element.
        ASSERT_EQ(observer.BlockCount(), 1u);
        EXPECT_EQ(observer.Blocks()[0], c.expected);
    }
}

TEST(SystemTest, EachBlockIsAFreshCopyThatOutlivesTheReadBuffer) {
    RecordingSystemObserver observer;
    System system;
    system.systemObserver = &observer;
    std::string buffer = "first";
    system.OnReceive(buffer.data(), 5);
    // The new text has the same length and overwrites the old in place. A unit that handed on a
    // view of the buffer instead of a copy could show "other" twice.
    buffer = "other";
    system.OnReceive(buffer.data(), 5);
    EXPECT_EQ(observer.Blocks(), (std::vector<std::string>{"first", "other"}));
}

TEST(SystemTest, BlockWithoutSystemObserverIsDropped) {
    System system;
    system.OnReceive("lost", 4);  // nothing to call; the sanitizers see any leak
    EXPECT_EQ(system.systemObserver, nullptr);
}

// Four changes are sent, but the first comes before an observer is set and the last after it is
// removed, so only the middle two are recorded.
TEST(SystemTest, ConnectionStateIsForwardedOnlyWhileAnObserverIsSet) {
    RecordingStateObserver observer;
    System system;
    system.OnConnectionStateChanged(false);
    system.StoreConnectionStateObserver(&observer);
    system.OnConnectionStateChanged(true);
    system.OnConnectionStateChanged(false);
    system.StoreConnectionStateObserver(nullptr);
    system.OnConnectionStateChanged(true);
    EXPECT_EQ(observer.States(), (std::vector<bool>{true, false}));
}

TEST(SystemTest, BacklogGrowsOnlyByBlocksHandedToAnObserver) {
    RecordingSystemObserver observer;
    System system;
    // With no observer nobody would ever release these 7 bytes, so they must not be counted. The
    // later blocks add 3 + 2 = 5, and the recorder does not release them.
    system.OnReceive("dropped", 7);
    EXPECT_EQ(system.connection.ReceiveBacklog(), 0u);
    system.systemObserver = &observer;
    system.OnReceive("abc", 3);
    system.OnReceive("de", 2);
    EXPECT_EQ(system.connection.ReceiveBacklog(), 5u);
}

}  // namespace
