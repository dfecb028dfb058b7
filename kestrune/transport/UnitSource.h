// What a transport's source tells the registry and the unit list as its units come and go. A
// source finds the units of one transport and keeps a device for each (a UnitDevice, or for USB
// the layer's own device) with the DeviceNode the registry knows it by: the USB library's
// callbacks (usb/UsbDriver), a site's thread (sites/RemoteSite), the serial ports' thread
// (serial/SerialPorts). It calls these on its own thread, holding neither the registry's mutex
// nor any lock a registry caller may wait for; the registry then calls the units' observers
// with its mutex held (ConnectionStateObserver.h), and the unit list hears of it by a posted
// message (usb/UnitListWindow.h).
#pragma once

#include <string>

struct DeviceNode;

namespace UnitSource {

// A unit on `node` (the source's, kept until Left) is present under `name`: registered, or
// merged into the registered unit of that name, which takes the node and whose open terminal
// reconnects. False when no System could be made: nothing is registered.
bool Arrived(DeviceNode& node, std::string name);
// The unit on `node` has gone: its unit is marked absent and its terminal told. Make the
// device's calls end first (gone), so that the wait for a write in flight ends at once. The
// node may be freed once this returns.
void Left(const DeviceNode& node);
// Tells the unit list that units came or went; once for a batch of changes is enough.
void TellListChanged();

}  // namespace UnitSource
