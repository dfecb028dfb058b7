// The diagnostics of the USB and unit layers: on standard error with --verbose. The USB lines
// are always watched, for UsbStart.
#pragma once

// Call once, before the USB library starts.
void SetUpTermLog(bool verbose);
