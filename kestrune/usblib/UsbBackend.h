// Which backend the USB library layer's calls go to.
#pragma once

enum class UsbBackendKind { Libusb, Simulated };

// Chooses the backend for the next UsbInit and for every call made with its handles.
// Call before UsbInit. Returns false (and changes nothing) when that backend was not built.
// Default: libusb when it was built, the simulated backend otherwise.
bool UsbSelectBackend(UsbBackendKind kind);
UsbBackendKind UsbSelectedBackend();
bool UsbBackendAvailable(UsbBackendKind kind);
