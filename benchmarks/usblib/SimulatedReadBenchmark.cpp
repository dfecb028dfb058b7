// Reads per second through the layer from a simulated unit that always has a full packet
// ready: the cost the simulated backend adds to every block the transport receives.
#include <benchmark/benchmark.h>

#include <condition_variable>
#include <cstring>
#include <mutex>
#include <vector>

#include "protocol/UnitProtocol.h"
#include "usblib/SimulatedUsb.h"
#include "usblib/UsbBackend.h"
#include "usblib/UsbLib.h"

namespace {

using UnitProtocol::kReadPipe;

// Carries the device handle from the attach callback to the benchmark. The mutex guards `device`,
// and a handle other than null means that the unit has arrived.
struct Arrival {
    std::mutex mutex;
    std::condition_variable arrived;
    UsbDeviceHandle device = nullptr;
};

// `user` is the Arrival whose address was put in the event table.
bool OnAttach(UsbDeviceHandle device, const UsbDeviceDescription*, void* user) {
    auto* arrival = static_cast<Arrival*>(user);
    std::lock_guard lock(arrival->mutex);
    arrival->device = device;
    arrival->arrived.notify_all();
    return true;
}

void OnDetach(UsbDeviceHandle, void*) {}

void BM_SimulatedRead(benchmark::State& state) {
    const auto packetSize = static_cast<std::uint32_t>(state.range(0));
    UsbSelectBackend(UsbBackendKind::Simulated);
    SimulatedUnit::Config config;
    config.vendorId = 0x1209;
    config.productId = 0x0001;
    config.maxPacketSize = packetSize;
    auto unit = SimulatedUsb::CreateUnit(config);
    // Every read is filled to its capacity, so the source never makes the reader wait. The cost of
    // the memset is part of the measured time.
    unit->SetReadSource([](char* buffer, std::uint32_t capacity) -> std::optional<std::uint32_t> {
        std::memset(buffer, 'x', capacity);
        return capacity;
    });
    // The event table holds this local's address, so the driver has to be shut down before the
    // function returns, as UsbUninit does at the end.
    Arrival arrival;
    const UsbMatchEntry match{config.vendorId, config.productId, 0, 0, 0, 0, 0};
    const UsbEventTable events{OnAttach, OnDetach, nullptr, &arrival};
    UsbDriverHandle driver = nullptr;
    if (UsbInit(&driver, &match, 1, &events, kUsbAcceptControl) != kUsbSuccess) {
        state.SkipWithError("UsbInit failed");
        return;
    }
    {
        // The lock is held across PlugIn and released by the wait, so the attach callback has to
        // come on another thread: on this one it would lock the mutex twice. The condition also
        // covers a spurious wake-up.
        std::unique_lock lock(arrival.mutex);
        unit->PlugIn();
        arrival.arrived.wait(lock, [&] { return arrival.device != nullptr; });
    }

    std::vector<char> buffer(packetSize + 1);
    std::uint64_t bytes = 0;
    for (auto _ : state) {
        // Reset for each transfer, so that one reporting no bytes adds nothing to the total.
        std::uint32_t count = 0;
        UsbTransfer(arrival.device, kReadPipe, true, 0, buffer.data(), packetSize, &count, nullptr,
                    1000);
        bytes += count;
    }
    // One transfer is one item: 1000 iterations of full 64-byte packets give 1000 items and 64000
    // bytes.
    state.SetItemsProcessed(state.iterations());
    state.SetBytesProcessed(static_cast<std::int64_t>(bytes));

    UsbUninit(driver);
    SimulatedUsb::Reset();
}
BENCHMARK(BM_SimulatedRead)->Arg(64)->Arg(512);

}  // namespace

BENCHMARK_MAIN();
