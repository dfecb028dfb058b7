/*
 * Keeps one process-wide choice of backend in an atomic and turns it into the start function that
 * UsbInit calls; drivers already started are unaffected by a later choice, because their handles
 * dispatch virtually.
 */
#include "usblib/UsbBackend.h"

#include <atomic>

#include "usblib/BackendEntry.h"

namespace {
constexpr UsbBackendKind kDefaultBackend =
#ifdef KESTRUNE_HAVE_LIBUSB
    UsbBackendKind::Libusb;
#else
    UsbBackendKind::Simulated;
#endif

std::atomic<UsbBackendKind> selectedBackend{kDefaultBackend};
}  // namespace

bool UsbBackendAvailable(UsbBackendKind kind) {
#ifdef KESTRUNE_HAVE_LIBUSB
    return kind == UsbBackendKind::Libusb || kind == UsbBackendKind::Simulated;
#else
    return kind == UsbBackendKind::Simulated;
#endif
}

bool UsbSelectBackend(UsbBackendKind kind) {
    // Checked before the store, so a refused kind leaves the earlier choice in force.
    if (!UsbBackendAvailable(kind)) return false;
    selectedBackend.store(kind);
    return true;
}

UsbBackendKind UsbSelectedBackend() { return selectedBackend.load(); }

UsbInitFunction SelectedInitFunction() {
#ifdef KESTRUNE_HAVE_LIBUSB
    if (selectedBackend.load() == UsbBackendKind::Libusb) return LibusbInit;
#endif
    return SimulatedUsbInit;
}
