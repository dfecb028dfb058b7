// The bounded hand-off from a unit's reader to its terminal: a terminal that does not take what
// it was handed holds the reader back at the bound, nothing is lost or reordered, and a stop
// wakes a reader that waits for room.
#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <mutex>
#include <string>

#include "Recorders.h"
#include "SimulatedBus.h"
#include "unit/System.h"

namespace {

using namespace std::chrono_literals;

constexpr std::uint32_t kPacketSize = 64;
constexpr std::size_t kBound = USBConnection::kReceiveBacklogBound;

char StreamByte(std::uint64_t position) { return static_cast<char>(position % 251); }

// A terminal that keeps every block it is handed and takes none until told.
class HoldingTerminal final : public SystemObserver {
public:
    void OnSystemData(std::string* text) override {
        std::lock_guard lock(m_mutex);
        m_received += *text;
        delete text;
    }
    std::string Received() const {
        std::lock_guard lock(m_mutex);
        return m_received;
    }
    std::size_t Count() const {
        std::lock_guard lock(m_mutex);
        return m_received.size();
    }

private:
    mutable std::mutex m_mutex;
    std::string m_received;
};

class ReceiveBacklogTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(bus.Started());
        unit = SimulatedBus::MakeUnit(SimulatedUnit::Utf16Name("Flood"), kPacketSize);
        // An unlimited source: a full packet of the numbered stream on every read.
        unit->SetReadSource([this](char* buffer, std::uint32_t capacity) {
            std::uint64_t next = produced.load();
            for (std::uint32_t i = 0; i < capacity; ++i) buffer[i] = StreamByte(next + i);
            produced.store(next + capacity);
            return std::optional<std::uint32_t>(capacity);
        });
        node.handle = bus.PlugIn(*unit);
        ASSERT_NE(node.handle, nullptr);
        system.device = &node;
        system.systemObserver = &terminal;
        system.StoreConnectionStateObserver(&state);
        system.connection.device = &node;
        system.connection.SetReceiveObserver(&system);
        system.connection.connectionStateObserver = &system;
    }

    void TearDown() override { system.connection.Stop(); }

    // The reader waits for room with the backlog at its bound.
    bool ReaderHeldAtTheBound() {
        return PollUntil([&] {
            return system.connection.ReaderWaitsForRoom() &&
                   system.connection.ReceiveBacklog() >= kBound;
        });
    }

    SimulatedBus bus;
    std::shared_ptr<SimulatedUnit> unit;
    std::atomic<std::uint64_t> produced{0};
    DeviceNode node;
    HoldingTerminal terminal;
    RecordingStateObserver state;
    System system;
};

TEST_F(ReceiveBacklogTest, ReaderStopsAtTheBoundResumesOnReleaseAndDeliversEveryByteOnceInOrder) {
    ASSERT_EQ(system.connection.Start(), 0);
    std::size_t released = 0;
    for (int round = 0; round < 4; ++round) {
        SCOPED_TRACE(round);
        ASSERT_TRUE(ReaderHeldAtTheBound());
        const std::size_t held = terminal.Count() - released;
        // Held back within one packet of the bound; nothing read is still in flight.
        EXPECT_GE(held, kBound);
        EXPECT_LT(held, kBound + kPacketSize);
        EXPECT_EQ(system.connection.ReceiveBacklog(), held);
        EXPECT_EQ(produced.load(), terminal.Count());
        // The terminal takes what it holds: the reader reads on.
        system.connection.ReleaseReceived(held);
        released += held;
    }
    ASSERT_TRUE(ReaderHeldAtTheBound());
    system.connection.Stop();

    const std::string received = terminal.Received();
    ASSERT_EQ(received.size(), produced.load());
    std::size_t faults = 0;
    for (std::size_t i = 0; i < received.size(); ++i)
        if (received[i] != StreamByte(i)) ++faults;
    EXPECT_EQ(faults, 0u);
}

TEST_F(ReceiveBacklogTest, PartialReleaseLetsTheReaderFillOnlyWhatWasTaken) {
    ASSERT_EQ(system.connection.Start(), 0);
    ASSERT_TRUE(ReaderHeldAtTheBound());
    const std::size_t before = terminal.Count();
    system.connection.ReleaseReceived(10 * kPacketSize);
    ASSERT_TRUE(PollUntil([&] { return terminal.Count() > before; }));
    ASSERT_TRUE(ReaderHeldAtTheBound());
    EXPECT_LT(system.connection.ReceiveBacklog(), kBound + kPacketSize);
    EXPECT_LE(terminal.Count() - before, 10 * kPacketSize + kPacketSize);
}

TEST_F(ReceiveBacklogTest, StopWakesAReaderThatWaitsForRoom) {
    ASSERT_EQ(system.connection.Start(), 0);
    ASSERT_TRUE(ReaderHeldAtTheBound());
    auto stopped = std::async(std::launch::async, [&] { system.connection.Stop(); });
    // Only a bound against hanging.
    ASSERT_EQ(stopped.wait_for(10s), std::future_status::ready);
    EXPECT_FALSE(system.connection.readerStarted);
    EXPECT_EQ(state.States(), std::vector<bool>{false});
}

}  // namespace
