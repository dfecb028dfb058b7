/*
 * Keeps the configured serial ports in step with the units listed, by looking at each path at
 * intervals on a thread of its own. A path that can be opened becomes a device and a node given to
 * UnitSource; one that vanishes, changes or hangs up is withdrawn. The ports' state belongs to
 * that thread while it runs, and m_mutex guards the stop flag and the count of looks.
 */
#include "serial/SerialPorts.h"

#include <sys/stat.h>

#include <memory>
#include <new>

#include "diagnostics/Log.h"
#include "serial/SerialPortDevice.h"
#include "threads/ThreadName.h"
#include "transport/UnitSource.h"
#include "usb/DeviceNode.h"
#include "usb/UnitListWindow.h"
#include "usblib/DeviceArchive.h"

namespace {

using Diagnostics::Log;
using Diagnostics::LogCategory;

}  // namespace

SerialPorts::~SerialPorts() { Stop(); }

// Does nothing while an earlier thread is unjoined, which also keeps m_ports from being replaced
// under it.
void SerialPorts::Start(const std::vector<SerialPortSetting>& ports) {
    if (m_thread.joinable() || ports.empty()) return;
    m_ports.clear();
    for (const SerialPortSetting& setting : ports)
        m_ports.push_back({setting, nullptr, nullptr, {}});
    {
        std::lock_guard lock(m_mutex);
        m_stopping = false;
    }
    m_thread = std::thread([this] { Run(); });
}

// The flag is set under the lock, so the thread cannot miss it between testing it and going to
// sleep. After the join the thread has taken its units away.
void SerialPorts::Stop() {
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_all();
    if (m_thread.joinable()) m_thread.join();
}

int SerialPorts::Looks() const {
    std::lock_guard lock(m_mutex);
    return m_looks;
}

void SerialPorts::Run() {
    NameThisThread("serial ports");
    std::unique_lock lock(m_mutex);
    while (!m_stopping) {
        // Looking makes system calls, so the lock is let go meanwhile; Stop and Looks need not
        // wait for a pass.
        lock.unlock();
        for (Port& port : m_ports) Look(port);
        lock.lock();
        ++m_looks;
        m_wake.wait_for(lock, kLookInterval, [this] { return m_stopping; });
    }
    lock.unlock();
    for (Port& port : m_ports) Leave(port);
}

void SerialPorts::Look(Port& port) {
    struct stat status {};
    const bool there = ::stat(port.setting.path.c_str(), &status) == 0;
    if (port.device != nullptr) {
        // The path may lead to another port by now (an adapter replugged between two looks).
        if (!there || status.st_rdev != port.device->DeviceNumber() || port.device->HungUp()) {
            // The port is not opened again in this pass; the next look does that if the path is
            // there.
            Leave(port);
        }
        return;
    }
    if (!there) return;
    std::string problem;
    std::unique_ptr<SerialPortDevice> opened = SerialPortDevice::Open(port.setting, problem);
    if (opened == nullptr) {
        Report(port, problem);
        return;
    }
    // A problem that returns after a good open is then reported anew.
    port.lastProblem.clear();
    Arrive(port, static_cast<SerialPortDevice*>(DeviceArchive::Keep(std::move(opened))));
}

// When the unit is refused, port.device stays null, so the next look opens the port and tries
// again.
void SerialPorts::Arrive(Port& port, SerialPortDevice* device) {
    auto* node = new (std::nothrow) DeviceNode{nullptr, device};
    // The registry merges a unit it knows by name.
    if (node == nullptr || !UnitSource::Arrived(*node, port.setting.name)) {
        delete node;
        device->Disconnect();
        device->DropLayerReference();
        return;
    }
    port.device = device;
    port.node = node;
    Log(LogCategory::Usb, "serial port %s: present", port.setting.path.c_str());
    UnitSource::TellListChanged();
}

// The node must outlive the call to Left, and the device's reference is dropped last. A port with
// no device is passed over, so Run can call this for each one at its end.
void SerialPorts::Leave(Port& port) {
    if (port.device == nullptr) return;
    // Gone first, so that a read or write in flight ends at once.
    port.device->Disconnect();
    UnitSource::Left(*port.node);
    delete port.node;
    port.device->DropLayerReference();
    port.device = nullptr;
    port.node = nullptr;
    Log(LogCategory::Usb, "serial port %s: away", port.setting.path.c_str());
    UnitSource::TellListChanged();
}

void SerialPorts::Report(Port& port, const std::string& problem) {
    // A port that stays unusable is looked at again quietly.
    if (problem == port.lastProblem) return;
    port.lastProblem = problem;
    Log(LogCategory::Usb, "serial port %s not opened", port.setting.path.c_str());
    if (g_pMainDialog != nullptr) g_pMainDialog->PostSerialPortProblem(port.setting.path, problem);
}
