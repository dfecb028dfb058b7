/*
 * One process-wide list under its own mutex takes ownership of the devices; entries are only
 * added, and when the vector grows it moves the owning pointers, not the devices.
 */
#include "usblib/DeviceArchive.h"

#include <mutex>
#include <vector>

namespace {
struct Archive {
    std::mutex mutex;
    std::vector<std::unique_ptr<UsbDevice>> devices;
};

Archive& TheArchive() {
    static Archive archive;
    return archive;
}
}  // namespace

UsbDevice* DeviceArchive::Keep(std::unique_ptr<UsbDevice> device) {
    Archive& archive = TheArchive();
    std::lock_guard lock(archive.mutex);
    archive.devices.push_back(std::move(device));
    return archive.devices.back().get();
}
