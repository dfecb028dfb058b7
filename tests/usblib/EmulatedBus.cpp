/*
 * Holds the testbed of the process and owns the units plugged into it. GoogleTest calls SetUp
 * before the first test and TearDown after the last; between them, Add and Remove change what
 * clients see on the bus, while a removed unit's object stays in the list.
 */
#include "EmulatedBus.h"

#include <sys/stat.h>

#include <string>

EmulatedBus* EmulatedBus::instance = nullptr;

namespace {
const auto* const registered = ::testing::AddGlobalTestEnvironment(new EmulatedBus);
}  // namespace

void EmulatedBus::SetUp() {
    m_testbed = umockdev_testbed_new();
    instance = this;
}

void EmulatedBus::TearDown() {
    m_units.clear();
    g_clear_object(&m_testbed);
}

EmulatedUsbUnit* EmulatedBus::Add(const EmulatedUnitSpec& spec) {
    // Units stay alive until the end: umockdev's thread may still answer a closing client.
    m_units.push_back(std::make_unique<EmulatedUsbUnit>(spec, m_nextDeviceNumber++));
    EmulatedUsbUnit* unit = m_units.back().get();
    GError* error = nullptr;
    // The ioctl handler goes in before the device, because adding the device announces it and a
    // client may open the node at once.
    if (!umockdev_testbed_attach_ioctl(m_testbed, unit->DeviceNode().c_str(), unit->Handler(),
                                       &error) ||
        !umockdev_testbed_add_from_string(m_testbed, unit->DeviceRecord().c_str(), &error)) {
        ADD_FAILURE() << "umockdev: " << (error != nullptr ? error->message : "unknown error");
        g_clear_error(&error);
        return nullptr;
    }
    return unit;
}

void EmulatedBus::Remove(EmulatedUsbUnit* unit) {
    unit->MarkGone();
    umockdev_testbed_uevent(m_testbed, unit->SysfsPath().c_str(), "remove");
    umockdev_testbed_remove_device(m_testbed, unit->SysfsPath().c_str());
}

bool EmulatedBus::DenyAccess(EmulatedUsbUnit* unit) {
    gchar* root = umockdev_testbed_get_root_dir(m_testbed);
    // The unit knows its node as clients see it; on disk it lies below the testbed's root.
    const std::string node = std::string(root) + unit->DeviceNode();
    g_free(root);
    return chmod(node.c_str(), 0) == 0;
}
