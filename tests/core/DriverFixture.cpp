#include "DriverFixture.h"

#include "usb/UnitListWindow.h"
#include "usb/UnitModels.h"
#include "usblib/UsbBackend.h"

void DriverFixture::SetUp() {
    ASSERT_TRUE(UsbSelectBackend(UsbBackendKind::Simulated));
    g_pMainDialog = &window;
    registry = SystemRegistry::Instance();
}

void DriverFixture::TearDown() {
    StopUsbDriver(context);
    SystemRegistry::DestroyInstance();
    SimulatedUsb::Reset();
    g_pMainDialog = nullptr;
}

// The model must be a valid index into kUnitModels.
SimulatedUnit::Config DriverFixture::UnitConfig(std::optional<std::string> nameDescriptor,
                                                int model) {
    SimulatedUnit::Config config;
    config.vendorId = kUnitModels[model].vendorId;
    config.productId = kUnitModels[model].productId;
    config.nameDescriptor = std::move(nameDescriptor);
    return config;
}

std::shared_ptr<SimulatedUnit> DriverFixture::MakeUnit(const std::string& name, int model) {
    return SimulatedUsb::CreateUnit(UnitConfig(SimulatedUnit::Utf16Name(name), model));
}

std::shared_ptr<SimulatedUnit> DriverFixture::MakeUnit(const SimulatedUnit::Config& config) {
    return SimulatedUsb::CreateUnit(config);
}

std::optional<SystemId> DriverFixture::FindSystem(const std::string& name) {
    for (const SystemId id : registry->GetSystemIds()) {
        std::string registeredName;
        // An id whose name can't be fetched is passed over, not treated as a failure of the
        // search.
        if (registry->GetSystemName(id, registeredName) && registeredName == name) return id;
    }
    return std::nullopt;
}

std::optional<SystemId> DriverFixture::WaitForSystem(const std::string& name) {
    std::optional<SystemId> id;
    PollUntil([&] { return (id = FindSystem(name)).has_value(); });
    return id;
}

bool DriverFixture::WaitForPosts(int count) {
    // The second test turns a surplus into a failure: with a count of 2, a third post already seen
    // gives false.
    return PollUntil([&] { return window.Posts() >= count; }) && window.Posts() == count;
}

void DriverFixture::Open(SystemId id, SystemObserver* data, ConnectionStateObserver* state) {
    registry->SetSystemObserver(id, data);
    registry->SetConnectionStateObserver(id, state);
    EXPECT_EQ(registry->OpenSystem(id), OpenResult::Opened);
}
