// Units plugged in and pulled out thousands of times while a second thread opens, writes to and
// closes them and their readers deliver a numbered stream: every block a unit delivers reaches
// its terminal once and in order, and every write reaches the unit whole and in order.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <charconv>
#include <cstdio>
#include <random>
#include <string>
#include <thread>

#include "DriverFixture.h"

namespace {

using namespace std::chrono_literals;

constexpr int kUnits = 2;
constexpr int kPlugCycles = 2500;  // per unit
constexpr std::size_t kBlockSize = 12;

// A block is the sequence number in ten digits, a separator and a check letter.
std::string Block(std::uint32_t sequence) {
    char text[kBlockSize + 1];
    std::snprintf(text, sizeof text, "%010u:%c", sequence, static_cast<char>('a' + sequence % 26));
    return std::string(text, kBlockSize);
}

// The terminal of one unit: checks each block against the one expected next.
class StreamChecker final : public SystemObserver {
public:
    void OnSystemData(std::string* text) override {
        if (*text != Block(m_expected)) m_faults.fetch_add(1);
        ++m_expected;
        delete text;
    }
    std::uint32_t Received() const { return m_expected; }
    int Faults() const { return m_faults.load(); }

private:
    std::uint32_t m_expected = 0;  // only touched by the unit's reader, one reader at a time
    std::atomic<int> m_faults{0};
};

class CountingStateObserver final : public ConnectionStateObserver {
public:
    void OnConnectionStateChanged(bool connected) override {
        (connected ? ups : downs).fetch_add(1);
    }
    std::atomic<int> ups{0};
    std::atomic<int> downs{0};
};

struct StressUnit {
    std::shared_ptr<SimulatedUnit> unit;
    std::string name;
    SystemId id = 0;
    std::atomic<std::uint32_t> produced{0};
    StreamChecker stream;
    CountingStateObserver state;
    std::uint32_t nextMessage = 0;
};

class StressTest : public DriverFixture {
protected:
    void SetUp() override {
        DriverFixture::SetUp();
        for (int i = 0; i < kUnits; ++i) {
            StressUnit& u = units[static_cast<std::size_t>(i)];
            u.name = "Stress-" + std::to_string(i);
            u.unit = MakeUnit(u.name, i % 2);
            u.unit->SetReadSource([&u](char* buffer, std::uint32_t capacity) {
                if (capacity < kBlockSize) return std::optional<std::uint32_t>(0);
                const std::string block = Block(u.produced.fetch_add(1));
                block.copy(buffer, kBlockSize);
                // A real unit does not answer at once; this also leaves the other threads room.
                std::this_thread::sleep_for(20us);
                return std::optional<std::uint32_t>(kBlockSize);
            });
            u.unit->PlugIn();
        }
        ASSERT_TRUE(StartUsbDriver(context));
        for (StressUnit& u : units) {
            const auto id = WaitForSystem(u.name);
            ASSERT_TRUE(id);
            u.id = *id;
        }
    }

    void PlugAndPull() {
        std::mt19937 random(1);
        for (int cycle = 0; cycle < kPlugCycles * kUnits; ++cycle) {
            SimulatedUnit& unit = *units[static_cast<std::size_t>(cycle % kUnits)].unit;
            unit.PullOut();
            std::this_thread::sleep_for(std::chrono::microseconds(random() % 300));
            unit.PlugIn();
            std::this_thread::sleep_for(std::chrono::microseconds(random() % 300));
        }
    }

    // Does what a user does in the unit list and the terminals, as fast as possible.
    void UseTerminals(const std::atomic<bool>& plugging) {
        std::mt19937 random(2);
        while (plugging.load()) {
            StressUnit& u = units[random() % kUnits];
            std::this_thread::sleep_for(std::chrono::microseconds(random() % 100));
            if (!registry->IsSystemOpen(u.id)) {
                if (!registry->IsSystemAttached(u.id)) continue;
                Open(u.id, &u.stream, &u.state);
                ++opens;
            } else if (random() % 4 == 0) {
                registry->CloseSystem(u.id);
            } else {
                const std::string message = "W" + std::to_string(u.nextMessage++) + "\r";
                registry->SendToSystem(u.id, message.data(), static_cast<int>(message.size()));
            }
        }
    }

    // The written messages of one unit, in order, must be whole and strictly increasing.
    static bool WritesAreWholeAndInOrder(const std::string& written, std::uint32_t sent) {
        long previous = -1;
        std::size_t position = 0;
        while (position < written.size()) {
            const std::size_t end = written.find('\r', position);
            if (written[position] != 'W' || end == std::string::npos) return false;
            long number = 0;
            const auto [stop, error] =
                std::from_chars(written.data() + position + 1, written.data() + end, number);
            if (error != std::errc{} || stop != written.data() + end || number <= previous ||
                number >= static_cast<long>(sent)) {
                return false;
            }
            previous = number;
            position = end + 1;
        }
        return true;
    }

    std::array<StressUnit, kUnits> units;
    int opens = 0;
};

TEST_F(StressTest, EveryDeliveredByteReachesItsTerminalOnceAndInOrder) {
    std::atomic<bool> plugging{true};
    std::thread terminals([&] { UseTerminals(plugging); });
    PlugAndPull();
    plugging = false;
    terminals.join();

    // Arrivals and removals are handled in order: once a unit plugged in last is listed,
    // every earlier one has been handled.
    auto marker = MakeUnit("Marker");
    marker->PlugIn();
    ASSERT_TRUE(WaitForSystem("Marker"));
    for (StressUnit& u : units) registry->CloseSystem(u.id);
    StopUsbDriver(context);

    EXPECT_GT(opens, 0);
    RecordProperty("opens", opens);
    for (StressUnit& u : units) {
        SCOPED_TRACE(u.name);
        EXPECT_TRUE(registry->IsSystemAttached(u.id));
        EXPECT_GT(u.produced.load(), 0u);
        EXPECT_EQ(u.stream.Received(), u.produced.load());
        EXPECT_EQ(u.stream.Faults(), 0);
        EXPECT_TRUE(WritesAreWholeAndInOrder(u.unit->Written(), u.nextMessage));
        EXPECT_GT(u.state.downs.load(), 0);
        RecordProperty(u.name + "_blocks", static_cast<int>(u.produced.load()));
        RecordProperty(u.name + "_returns_while_open", u.state.ups.load());
        RecordProperty(u.name + "_writes", static_cast<int>(u.nextMessage));
    }
    // A unit pulled out while it is being named cannot be read: it is listed as "USB System".
    for (const SystemId id : registry->GetSystemIds()) {
        std::string name;
        registry->GetSystemName(id, name);
        const bool known = name == "Marker" || name == "USB System" ||
                           std::any_of(units.begin(), units.end(),
                                       [&](const StressUnit& u) { return u.id == id; });
        EXPECT_TRUE(known) << name;
    }
}

}  // namespace
