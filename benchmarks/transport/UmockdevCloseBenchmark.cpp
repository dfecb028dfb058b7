// CloseSystem while a read is pending, on the libusb backend against a unit emulated by
// umockdev. Runs under umockdev-wrapper.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "CloseLatencyRuns.h"
#include "EmulatedBus.h"
#include "PollUntil.h"
#include "unit/SystemRegistry.h"
#include "usb/UnitListWindow.h"
#include "usb/UnitModels.h"
#include "usb/UsbDriver.h"
#include "usblib/UsbBackend.h"

namespace {

using Clock = std::chrono::steady_clock;

class QuietObservers final : public SystemObserver, public ConnectionStateObserver {
public:
    // The observer owns the text it is handed and must free it.
    void OnSystemData(std::string* text) override { delete text; }
    void OnConnectionStateChanged(bool) override {}
};

class QuietWindow final : public UnitListWindow {
public:
    void PostSystemsChanged() override {}
};

// Created and set up on first use, then kept until the process ends, so that all repetitions share
// one emulated bus.
EmulatedBus* Bus() {
    static EmulatedBus* bus = [] {
        auto* created = new EmulatedBus;
        created->SetUp();
        return created;
    }();
    return bus;
}

void BM_UmockdevCloseWhileReadPending(benchmark::State& state) {
    // Static, because each repetition enters this function anew with a single iteration. The count
    // moves the wait below through 20, 73, 126, 179, 32 ms and so on, so closes land at different
    // points of a pending read.
    static int close = 0;
    if (!UsbSelectBackend(UsbBackendKind::Libusb)) {
        state.SkipWithError("no libusb backend");
        return;
    }
    QuietWindow window;
    g_pMainDialog = &window;
    EmulatedUsbUnit* unit =
        Bus()->Add({kUnitModels[0].vendorId, kUnitModels[0].productId, "Bench"});
    SystemRegistry* registry = SystemRegistry::Instance();
    UsbDriverContext context;
    StartUsbDriver(context);
    // Registration may come after the driver has started, so wait for it. A time-out shows as an
    // empty registry in the next check.
    PollUntil([&] { return !registry->GetSystemIds().empty(); });
    if (unit == nullptr || registry->GetSystemIds().empty()) {
        state.SkipWithError("the emulated unit did not arrive");
        return;
    }
    const SystemId id = registry->GetSystemIds().front();
    QuietObservers observers;
    for (auto _ : state) {
        registry->SetSystemObserver(id, &observers);
        registry->SetConnectionStateObserver(id, &observers);
        registry->OpenSystem(id);
        std::this_thread::sleep_for(std::chrono::milliseconds(20 + (close++ * 53) % 200));
        // Only the close is timed; opening and the wait before it stay out of the figure.
        const auto start = Clock::now();
        registry->CloseSystem(id);
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
    }
    // The driver stops before the registry it reports to is destroyed, and the unit leaves the bus
    // after both. The window pointer is cleared before the local window goes out of scope.
    StopUsbDriver(context);
    SystemRegistry::DestroyInstance();
    Bus()->Remove(unit);
    g_pMainDialog = nullptr;
}
BENCHMARK(BM_UmockdevCloseWhileReadPending)->Apply(CloseLatencyRuns);

}  // namespace

BENCHMARK_MAIN();
