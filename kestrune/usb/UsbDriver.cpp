#include "usb/UsbDriver.h"

#include <iterator>
#include <new>

#include "unit/System.h"
#include "unit/SystemRegistry.h"
#include "usb/SystemNaming.h"
#include "usb/UnitListWindow.h"
#include "usb/UnitModels.h"

namespace {

constexpr std::uint32_t kFirstUnitWaitSeconds = 10;

void PostSystemsChanged() {
    if (g_pMainDialog != nullptr) g_pMainDialog->PostSystemsChanged();
}

void AppendDevice(UsbDriverContext& context, DeviceNode* node) {
    UsbMutexLock(context.deviceListMutex);
    DeviceNode** tail = &context.deviceList;
    while (*tail != nullptr) tail = &(*tail)->next;
    *tail = node;
    UsbMutexUnlock(context.deviceListMutex);
}

// Unlinks and returns the first node that carries `handle`, or null.
DeviceNode* UnlinkDevice(UsbDriverContext& context, UsbDeviceHandle handle) {
    UsbMutexLock(context.deviceListMutex);
    DeviceNode* found = nullptr;
    for (DeviceNode** link = &context.deviceList; *link != nullptr; link = &(*link)->next) {
        if ((*link)->handle == handle) {
            found = *link;
            *link = found->next;
            found->next = nullptr;
            break;
        }
    }
    UsbMutexUnlock(context.deviceListMutex);
    return found;
}

}  // namespace

bool StartUsbDriver(UsbDriverContext& context) {
    context.attachEvent = nullptr;
    context.deviceListMutex = nullptr;
    context.deviceList = nullptr;
    context.driverHandle = nullptr;

    if (UsbEventCreate(&context.attachEvent) != kUsbSuccess) {
        context.attachEvent = nullptr;
        return false;
    }
    if (UsbMutexCreate(&context.deviceListMutex) != kUsbSuccess) {
        context.deviceListMutex = nullptr;
        return false;
    }
    for (std::size_t i = 0; i < std::size(context.matchTable); ++i) {
        context.matchTable[i] = UsbMatchEntry{};
        context.matchTable[i].vendorId = kUnitModels[i].vendorId;
        context.matchTable[i].productId = kUnitModels[i].productId;
    }
    context.eventTable =
        UsbEventTable{&DeviceAttachCallback, &DeviceDetachCallback, nullptr, &context};
    if (UsbInit(&context.driverHandle, context.matchTable, std::size(context.matchTable),
                &context.eventTable, kUsbAcceptControl) != kUsbSuccess) {
        context.driverHandle = nullptr;
        return false;
    }
    return UsbEventWait(context.attachEvent, kFirstUnitWaitSeconds) == kUsbSuccess;
}

void StopUsbDriver(UsbDriverContext& context) {
    if (context.driverHandle != nullptr) {
        UsbUninit(context.driverHandle);
        context.driverHandle = nullptr;
    }
    if (context.attachEvent != nullptr) {
        UsbEventClose(context.attachEvent);
        context.attachEvent = nullptr;
    }
    if (context.deviceListMutex != nullptr) {
        UsbMutexClose(context.deviceListMutex);
        context.deviceListMutex = nullptr;
    }
}

bool DeviceAttachCallback(UsbDeviceHandle device, const UsbDeviceDescription* description,
                          void* userData) {
    auto& context = *static_cast<UsbDriverContext*>(userData);
    if (description == nullptr) return false;
    if (UsbSetInterface(device, description->interfaceNumber, 0) != kUsbSuccess) return false;

    auto* node = new (std::nothrow) DeviceNode{nullptr, device};
    if (node == nullptr) return false;
    AppendDevice(context, node);
    UsbEventSignal(context.attachEvent);

    auto* system = new (std::nothrow) System;
    if (system != nullptr) {
        system->device = node;
        NameSystemFromDevice(*system);
        SystemRegistry::Instance()->AddSystem(system);
    }
    PostSystemsChanged();
    return true;
}

void DeviceDetachCallback(UsbDeviceHandle device, void* userData) {
    auto& context = *static_cast<UsbDriverContext*>(userData);
    // The list's mutex is released before the registry's is taken: they are never held together.
    DeviceNode* node = UnlinkDevice(context, device);
    if (node != nullptr) {
        SystemRegistry::Instance()->OnDeviceDetached(node);
        delete node;
    }
    PostSystemsChanged();
}
