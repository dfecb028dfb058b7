/*
 * Connects the USB library to the program's registry of units. StartUsbDriver builds the match and
 * event tables in the context, starts the library and waits for a first arrival; from then on the
 * attach and detach callbacks keep the context's device list and the registry in step and tell the
 * window of each change. The context is shared between the starting thread and the callbacks, with
 * the list guarded by its mutex. StopUsbDriver must end the callbacks before it closes the event
 * and the mutex they use.
 */
#include "usb/UsbDriver.h"

#include <new>

#include "diagnostics/Log.h"
#include "transport/UnitSource.h"
#include "unit/System.h"
#include "unit/SystemRegistry.h"
#include "usb/SystemNaming.h"
#include "usb/UnitListWindow.h"
#include "usb/UnitModels.h"
#include "usb/UsbProblemText.h"

namespace {

using Diagnostics::Log;
using Diagnostics::LogCategory;

// The program says it under its own name; the window decides how often to show it.
void ReportRefused(const UsbRefusedDevice& device, void* /*userData*/) {
    if (g_pMainDialog != nullptr) g_pMainDialog->PostRefusedUnit(device);
}

// Takes over the node, whose `next` must be null because it becomes the end of the list. Walking
// by the address of each link lets an empty list and a filled one be handled alike.
void AppendDevice(UsbDriverContext& context, DeviceNode* node) {
    UsbMutexLock(context.deviceListMutex);
    DeviceNode** tail = &context.deviceList;
    while (*tail != nullptr) tail = &(*tail)->next;
    *tail = node;
    UsbMutexUnlock(context.deviceListMutex);
}

// Unlinks and returns the first node that carries `handle`, or null.
DeviceNode* UnlinkDevice(UsbDriverContext& context, UsbDeviceHandle handle) {
    // The caller owns the returned node and must delete it. Only the unlinking needs the lock,
    // since no other walk of the list can reach the node afterwards.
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

bool StartUsbDriver(UsbDriverContext& context, std::uint32_t firstUnitWaitSeconds) {
    // These fields are overwritten, not released, so the context must hold no open handles and no
    // nodes when it is started.
    context.attachEvent = nullptr;
    context.deviceListMutex = nullptr;
    context.deviceList = nullptr;
    context.driverHandle = nullptr;
    context.startFailure.clear();

    if (UsbEventCreate(&context.attachEvent) != kUsbSuccess) {
        context.attachEvent = nullptr;
        context.startFailure = "no event could be created";
        return false;
    }
    if (UsbMutexCreate(&context.deviceListMutex) != kUsbSuccess) {
        context.deviceListMutex = nullptr;
        context.startFailure = "no mutex could be created";
        return false;
    }
    context.matchTable.clear();
    for (const UnitModel& model : UnitModelsInForce()) {
        UsbMatchEntry entry{};
        entry.vendorId = model.vendorId;
        entry.productId = model.productId;
        context.matchTable.push_back(entry);
    }
    // The library gets the context's own address as user data, so the context must stay in place
    // until StopUsbDriver has run.
    context.eventTable =
        UsbEventTable{&DeviceAttachCallback, &DeviceDetachCallback, nullptr, &context};
    // Set before UsbInit, so that a unit refused while the library is still starting is reported
    // too.
    UsbSetRefusalCallback(&ReportRefused, nullptr);
    const UsbStatus started = UsbInit(&context.driverHandle, context.matchTable.data(),
                                      static_cast<std::uint32_t>(context.matchTable.size()),
                                      &context.eventTable, kUsbAcceptControl);
    if (started != kUsbSuccess) {
        // Left null, so that StopUsbDriver closes the event and the mutex but does not stop a
        // library that never ran.
        context.driverHandle = nullptr;
        context.startFailure = UsbInitFailureReason();
        if (context.startFailure.empty()) context.startFailure = UsbStatusText(started);
        Log(LogCategory::Usb, "USB library start failed: %s", context.startFailure.c_str());
        return false;
    }
    Log(LogCategory::Usb, "USB library started for %s",
        FormatUnitModels(UnitModelsInForce()).c_str());
    // A false result here leaves `startFailure` empty and the library running, which is how a
    // caller tells "no unit yet" from a failed start. With a wait of 0 the absence of a unit is
    // not logged.
    const bool arrived = UsbEventWait(context.attachEvent, firstUnitWaitSeconds) == kUsbSuccess;
    if (!arrived && firstUnitWaitSeconds > 0) {
        Log(LogCategory::Usb, "no unit within %u s", firstUnitWaitSeconds);
    }
    return arrived;
}

void StopUsbDriver(UsbDriverContext& context) {
    // The library goes first because its callbacks use the event and the mutex closed below. Each
    // handle is nulled once closed, which makes a second call do nothing. The device list is left
    // to the context's destructor.
    if (context.driverHandle != nullptr) {
        UsbUninit(context.driverHandle);
        context.driverHandle = nullptr;
        UsbSetRefusalCallback(nullptr, nullptr);
        Log(LogCategory::Usb, "USB library stopped");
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
    // Returning true accepts the device and false declines it, so each false path leaves before a
    // node has entered the list.
    auto& context = *static_cast<UsbDriverContext*>(userData);
    if (description == nullptr) return false;
    const UsbStatus selected = UsbSetInterface(device, description->interfaceNumber, 0);
    if (selected != kUsbSuccess) {
        // A unit pulled out while it arrives is no problem of the user's.
        if (selected != kUsbDeviceGone) {
            ReportRefused({description->vendorId, description->productId, description->busNumber,
                           description->deviceAddress, selected},
                          nullptr);
        }
        return false;
    }

    auto* node = new (std::nothrow) DeviceNode{nullptr, device};
    if (node == nullptr) return false;
    AppendDevice(context, node);
    // Wakes StartUsbDriver before the unit is named and registered, so its true result does not
    // promise that the registry holds the unit yet.
    UsbEventSignal(context.attachEvent);

    auto* system = new (std::nothrow) System;
    // If memory for the System runs out, the device is still accepted: its node is already in the
    // list, and the detach callback will free it.
    if (system != nullptr) {
        system->device = node;
        // Named before it is added, so the registry is never handed a unit without this step done.
        // The System is not touched here after AddSystem.
        NameSystemFromDevice(*system);
        Log(LogCategory::Usb, "arrival %s named \"%s\"",
            UnitLocationText(description->vendorId, description->productId, description->busNumber,
                             description->deviceAddress)
                .c_str(),
            PrintableUnitName(system->name).c_str());
        SystemRegistry::Instance()->AddSystem(system);
    }
    UnitSource::TellListChanged();
    return true;
}

void DeviceDetachCallback(UsbDeviceHandle device, void* userData) {
    auto& context = *static_cast<UsbDriverContext*>(userData);
    // The list's mutex is released before the registry's is taken: they are never held together.
    DeviceNode* node = UnlinkDevice(context, device);
    Log(LogCategory::Usb, "removal of %s device", node != nullptr ? "an accepted" : "an unknown");
    if (node != nullptr) {
        // Must come before the delete, because units may still point at this node and Left is
        // given the node itself.
        UnitSource::Left(*node);
        delete node;
    }
    UnitSource::TellListChanged();
}
