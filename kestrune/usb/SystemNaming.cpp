#include "usb/SystemNaming.h"

#include <memory>
#include <new>

#include "protocol/UnitProtocol.h"

namespace {

using UnitProtocol::kNameDescriptorIndex;
constexpr std::uint32_t kNameBufferSize = 64;
constexpr char kUnreadableName[] = "USB System";

}  // namespace

std::string NameFromDescriptorBytes(const std::uint8_t* bytes, std::uint32_t count) {
    std::string name(count / 2, '\0');
    for (std::size_t i = 0; i < name.size(); ++i) {
        const std::uint8_t low = bytes[2 * i];
        const std::uint8_t high = bytes[2 * i + 1];
        if (low == 0 && high == 0) break;  // the rest stays zero characters
        // A character outside Latin-1 has no byte of its own: it reads as '?', not as an
        // unrelated Latin-1 character.
        name[i] = high == 0 ? static_cast<char>(low) : '?';
    }
    return name;
}

void NameSystemFromDevice(System& system) {
    std::unique_ptr<std::uint8_t[]> buffer(new (std::nothrow) std::uint8_t[kNameBufferSize]);
    std::uint32_t count = 0;
    const UsbDeviceHandle handle = system.device != nullptr ? system.device->handle : nullptr;
    if (buffer == nullptr || handle == nullptr ||
        UsbGetStringDescriptor(handle, kNameDescriptorIndex, buffer.get(), kNameBufferSize, 0,
                               &count) != kUsbSuccess) {
        system.name = kUnreadableName;
        return;
    }
    // Never read past the buffer, whatever count the library reports.
    if (count > kNameBufferSize) count = kNameBufferSize;
    system.name = NameFromDescriptorBytes(buffer.get(), count);
}
