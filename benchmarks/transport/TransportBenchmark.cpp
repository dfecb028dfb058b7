// The transport's receive path, the latency of closing a unit, and how long a registry call can
// be held while a unit accepts nothing, on the simulated backend.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <memory>
#include <string>
#include <thread>

#include "CloseLatencyRuns.h"
#include "PollUntil.h"
#include "unit/SystemRegistry.h"
#include "usb/UnitModels.h"
#include "usb/UsbDriver.h"
#include "usblib/SimulatedUsb.h"
#include "usblib/UsbBackend.h"

namespace {

using Clock = std::chrono::steady_clock;

class CountingObserver final : public SystemObserver {
public:
    void OnSystemData(std::string* text) override {
        bytes.fetch_add(text->size(), std::memory_order_relaxed);
        blocks.fetch_add(1, std::memory_order_relaxed);
        delete text;
    }
    std::atomic<std::uint64_t> blocks{0};
    std::atomic<std::uint64_t> bytes{0};
};

class QuietStateObserver final : public ConnectionStateObserver {
public:
    void OnConnectionStateChanged(bool) override {}
};

// One unit on the simulated bus, found by the USB driver and registered, ready to open.
class UnitOnBus {
public:
    UnitOnBus(std::uint32_t packetSize, SimulatedUnit::ReadSource source) {
        UsbSelectBackend(UsbBackendKind::Simulated);
        SimulatedUnit::Config config;
        config.vendorId = kUnitModels[0].vendorId;
        config.productId = kUnitModels[0].productId;
        config.nameDescriptor = SimulatedUnit::Utf16Name("Bench");
        config.maxPacketSize = packetSize;
        unit = SimulatedUsb::CreateUnit(config);
        if (source) unit->SetReadSource(std::move(source));
        unit->PlugIn();
        registry = SystemRegistry::Instance();
        // The arrival event comes before the unit is registered: wait for the registration.
        started = StartUsbDriver(m_context) &&
                  PollUntil([this] { return !registry->GetSystemIds().empty(); });
        if (started) id = registry->GetSystemIds().front();
    }
    ~UnitOnBus() {
        StopUsbDriver(m_context);
        SystemRegistry::DestroyInstance();
        SimulatedUsb::Reset();
    }

    void Open() {
        registry->SetSystemObserver(id, &observer);
        registry->SetConnectionStateObserver(id, &state);
        registry->OpenSystem(id);
    }
    void Close() { registry->CloseSystem(id); }

    bool started = false;
    SystemId id = 0;
    CountingObserver observer;
    QuietStateObserver state;
    std::shared_ptr<SimulatedUnit> unit;
    SystemRegistry* registry = nullptr;

private:
    UsbDriverContext m_context;
};

// A unit that always has a full packet ready: blocks and bytes per second from the reader
// thread through System::OnReceive to a SystemObserver.
void BM_ReceivePath(benchmark::State& state) {
    const auto packetSize = static_cast<std::uint32_t>(state.range(0));
    UnitOnBus bus(packetSize, [](char* buffer, std::uint32_t capacity) {
        std::memset(buffer, 'x', capacity);
        return std::optional<std::uint32_t>(capacity);
    });
    if (!bus.started) {
        state.SkipWithError("the simulated unit did not arrive");
        return;
    }
    bus.Open();
    std::uint64_t blocks = 0;
    std::uint64_t bytes = 0;
    std::uint64_t released = 0;
    for (auto _ : state) {
        const std::uint64_t blocksBefore = bus.observer.blocks.load();
        const std::uint64_t bytesBefore = bus.observer.bytes.load();
        const auto start = Clock::now();
        // The terminal takes what it was handed every millisecond, as a window thread would.
        while (Clock::now() - start < std::chrono::milliseconds(200)) {
            const std::uint64_t taken = bus.observer.bytes.load();
            bus.registry->ReleaseReceived(bus.id, taken - released);
            released = taken;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        const std::uint64_t blocksAfter = bus.observer.blocks.load();
        const std::uint64_t bytesAfter = bus.observer.bytes.load();
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
        blocks += blocksAfter - blocksBefore;
        bytes += bytesAfter - bytesBefore;
    }
    bus.Close();
    state.SetItemsProcessed(static_cast<std::int64_t>(blocks));
    state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
}
BENCHMARK(BM_ReceivePath)
    ->Arg(64)
    ->Arg(512)
    ->Iterations(10)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// CloseSystem while a read is pending, at a different point of the read time-out each time.
void BM_CloseWhileReadPending(benchmark::State& state) {
    static int close = 0;
    UnitOnBus bus(64, {});
    if (!bus.started) {
        state.SkipWithError("the simulated unit did not arrive");
        return;
    }
    for (auto _ : state) {
        bus.Open();
        std::this_thread::sleep_for(std::chrono::milliseconds(20 + (close++ * 53) % 200));
        const auto start = Clock::now();
        bus.Close();
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
    }
}
BENCHMARK(BM_CloseWhileReadPending)->Apply(CloseLatencyRuns);

// A unit that accepts nothing while three lines are sent: the longest time any registry call
// (the sends, and the queries a unit list makes meanwhile) holds its caller, as iteration time;
// the close that follows (which aborts the write in flight) as a counter.
void BM_RegistryCallsWhileUnitAcceptsNothing(benchmark::State& state) {
    UnitOnBus bus(64, {});
    if (!bus.started) {
        state.SkipWithError("the simulated unit did not arrive");
        return;
    }
    bus.unit->SetRefuseWrites(true);
    double closeSeconds = 0;
    for (auto _ : state) {
        bus.Open();
        Clock::duration longest{};
        const auto timed = [&](auto call) {
            const auto start = Clock::now();
            call();
            longest = std::max(longest, Clock::now() - start);
        };
        for (const char* line : {"first\r", "second\r", "third\r"}) {
            timed([&] { bus.registry->SendToSystem(bus.id, line, 6); });
            timed([&] { bus.registry->GetSystemIds(); });
        }
        // What the unit list and the other terminals do meanwhile.
        const auto until = Clock::now() + std::chrono::milliseconds(300);
        while (Clock::now() < until) {
            std::string name;
            timed([&] { bus.registry->GetSystemIds(); });
            timed([&] { bus.registry->GetSystemName(bus.id, name); });
            timed([&] { bus.registry->IsSystemOpen(bus.id); });
            timed([&] { bus.registry->IsSystemAttached(bus.id); });
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        const auto closeStart = Clock::now();
        bus.Close();
        closeSeconds = std::max(closeSeconds,
                                std::chrono::duration<double>(Clock::now() - closeStart).count());
        state.SetIterationTime(std::chrono::duration<double>(longest).count());
    }
    state.counters["close_ms"] = closeSeconds * 1000;
}
BENCHMARK(BM_RegistryCallsWhileUnitAcceptsNothing)
    ->Iterations(1)
    ->Repetitions(5)
    ->ComputeStatistics("max",
                        [](const std::vector<double>& v) {
                            return *std::max_element(v.begin(), v.end());
                        })
    ->ReportAggregatesOnly(true)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
