#include "usb/UsbDriverContext.h"

#include "usb/UsbDriver.h"

UsbDriverContext::~UsbDriverContext() {
    // No callback runs once the library is stopped, so nothing else touches the list now.
    StopUsbDriver(*this);
    while (deviceList != nullptr) {
        DeviceNode* node = deviceList;
        deviceList = node->next;
        delete node;
    }
}
