// kestrune-term --serve on the libusb backend: units emulated by umockdev, the program a child
// process that inherits the test's umockdev environment, spoken to with the site protocol.
// Runs under umockdev-wrapper.
#include <gtest/gtest.h>

#include <string>

#include "EmulatedBus.h"
#include "LineResponder.h"
#include "PollUntil.h"
#include "SiteClient.h"
#include "usb/UnitModels.h"

namespace {

using Remote::Frame;
using Remote::FrameType;

TEST(ServeEmulatedTest, ServesALibusbUnitByteForByteAndFollowsItOutAndBack) {
    EmulatedBus* bus = EmulatedBus::instance;
    ASSERT_NE(bus, nullptr);
    // The same description is used for both arrivals, so the unit that comes back can be matched
    // to the one that left.
    const EmulatedUnitSpec config{kUnitModels[0].vendorId, kUnitModels[0].productId, "Office 3"};
    EmulatedUsbUnit* unit = bus->Add(config);
    ASSERT_NE(unit, nullptr);
    SiteClient site({KESTRUNE_TERM_PATH, "--serve"});
    site.Hello();
    const auto number = site.WaitForUnit("Office 3");
    ASSERT_TRUE(number) << site.Errors();
    site.Open(*number);
    {
        // The inner scope ends the responder before the unit it answers for is removed from the
        // bus.
        LineResponder responder(unit);
        std::string everyByte;
        for (int value = 0; value < 256; ++value) {
            // CR is left out because it ends a line. The other 255 values go out as one line,
            // closed by a single CR.
            if (value != '\r') everyByte.push_back(static_cast<char>(value));
        }
        site.Line(*number, everyByte + "\r");
        EXPECT_TRUE(site.WaitForData(*number, "ok " + everyByte + "\r\n> "));
        EXPECT_EQ(unit->Written(), everyByte + "\r");
        EXPECT_TRUE(site.WaitForFrame([&](const Frame& f) {
            return f.type == FrameType::WriteResult && f.unit == *number && f.value == 0;
        }));
    }
    // The mark is taken before the unit is removed, so the waits below skip older frames. Without
    // it the State frame of the first opening could pass for the return.
    const std::size_t mark = site.FrameCount();
    bus->Remove(unit);
    EXPECT_TRUE(site.WaitForFrame(
        [&](const Frame& f) { return f.type == FrameType::Unit && f.value == 0; }, mark));
    EmulatedUsbUnit* back = bus->Add(config);
    ASSERT_NE(back, nullptr);
    // No second Open is sent: the site has to reopen the unit itself and report it under the old
    // number before the next line goes out.
    ASSERT_TRUE(site.WaitForFrame(
        [&](const Frame& f) {
            return f.type == FrameType::State && f.unit == *number && f.value == 1;
        },
        mark));
    {
        LineResponder responder(back);
        site.Line(*number, "after\r");
        EXPECT_TRUE(site.WaitForData(*number, "ok after\r\n> "));
    }
    // Closing the input is the orderly end of a session and gives status 0. The unit stays on the
    // bus until the child has exited.
    site.CloseInput();
    EXPECT_EQ(site.Wait(), 0) << site.Errors();
    bus->Remove(back);
}

}  // namespace
