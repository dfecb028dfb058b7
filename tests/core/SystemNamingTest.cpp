/*
 * Checks how the bytes of a string descriptor become a unit's name. One table of cases is run
 * twice: straight through the conversion function, and through a simulated unit that is plugged
 * in, named and pulled out again. An entry in the table therefore has to hold on both paths. The
 * remaining tests cover the byte count, over-long names and the fallback name.
 */
#include <gtest/gtest.h>

#include <string>

#include "SimulatedBus.h"
#include "usb/SystemNaming.h"

namespace {

using namespace std::string_literals;

struct NamingCase {
    std::string what;
    std::string descriptor;  // the bytes the library stores
    std::string expected;
};

// The s suffix keeps the embedded zero bytes, which a plain literal would lose at the first one.
// Two bytes make one character: 10 bytes give 5, and 3 bytes give 1 unit plus a dropped byte only
// if they are not paired, so "P\0B\0X" with 5 bytes gives "PB". After a zero unit the length
// stays: 5 units give "AB" and three zeros.
const NamingCase kNamingCases[] = {
    {"five ASCII letters in 10 bytes", "P\0B\0X\0-\0A\0"s, "PBX-A"},
    {"an odd count drops the last byte", "P\0B\0X"s, "PB"},
    {"code unit 0 at position 2 fills with zeros", "A\0B\0\0\0C\0D\0"s, "AB\0\0\0"s},
    {"code unit 0 first gives only zeros", "\0\0A\0"s, "\0\0"s},
    {"a code unit above 0x00FF shows as ?", "A\0\x41\x04Z\0"s, "A?Z"},
    {"a code unit with low byte 0 is not the end", "A\0\0\x01Z\0"s, "A?Z"},
    {"two CJK characters are two ?", "\xE5\x65\x2C\x67"s, "??"},
    {"Latin-1 passes through", "\xE9\0\xFC\0"s, "\xE9\xFC"s},
    {"a count of 0 gives an empty name", ""s, ""},
    {"one byte gives an empty name", "A"s, ""},
};

TEST(NameFromDescriptorBytesTest, Latin1CharactersOfUtf16CodeUnitsUpToTheFirstZero) {
    for (const NamingCase& c : kNamingCases) {
        SCOPED_TRACE(c.what);
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(c.descriptor.data());
        EXPECT_EQ(NameFromDescriptorBytes(bytes, static_cast<std::uint32_t>(c.descriptor.size())),
                  c.expected);
    }
}

TEST(NameFromDescriptorBytesTest, ReadsNothingBeyondTheCount) {
    const std::string bytes = "A\0B\0C\0"s;
    // The buffer holds 6 bytes but the count says 4, so "C" must not show up in the name.
    EXPECT_EQ(NameFromDescriptorBytes(reinterpret_cast<const std::uint8_t*>(bytes.data()), 4),
              "AB");
}

class NameSystemFromDeviceTest : public ::testing::Test {
protected:
    // Each call uses a fresh unit and pulls it out at the end, so the next case starts with none
    // plugged in. The name is read while the unit is still present.
    std::string NameOf(std::optional<std::string> descriptor) {
        auto unit = SimulatedBus::MakeUnit(std::move(descriptor));
        DeviceNode node;
        node.handle = bus.PlugIn(*unit);
        // EXPECT is used because GoogleTest's ASSERT macros return without a value and cannot
        // stand in a function that returns a string.
        EXPECT_NE(node.handle, nullptr);
        System system;
        system.device = &node;
        NameSystemFromDevice(system);
        unit->PullOut();
        return system.name;
    }

    SimulatedBus bus;
};

TEST_F(NameSystemFromDeviceTest, NamesTheSystemFromStringDescriptor4) {
    ASSERT_TRUE(bus.Started());
    for (const NamingCase& c : kNamingCases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(NameOf(c.descriptor), c.expected);
    }
}

TEST_F(NameSystemFromDeviceTest, LongDescriptorIsCutAtTheBuffer) {
    ASSERT_TRUE(bus.Started());
    const std::string longName(40, 'N');
    // Of the 40 characters 32 are kept, which are 64 descriptor bytes.
    EXPECT_EQ(NameOf(SimulatedUnit::Utf16Name(longName)), std::string(32, 'N'));
}

TEST_F(NameSystemFromDeviceTest, UnreadableDescriptorNamesTheUnitUsbSystem) {
    ASSERT_TRUE(bus.Started());
    EXPECT_EQ(NameOf(std::nullopt), "USB System");
}

TEST(NameSystemFromDeviceWithoutDeviceTest, SystemWithoutDeviceIsNamedUsbSystem) {
    System system;
    NameSystemFromDevice(system);
    EXPECT_EQ(system.name, "USB System");
}

}  // namespace
