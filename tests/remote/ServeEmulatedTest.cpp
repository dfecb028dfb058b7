// kestrune-term --serve on the libusb backend: units emulated by umockdev, the program a child
// process that inherits the test's umockdev environment, spoken to with the site protocol.
// Runs under umockdev-wrapper.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

#include "EmulatedBus.h"
#include "PollUntil.h"
#include "SiteClient.h"
#include "usb/UnitModels.h"

namespace {

using remote::Frame;
using remote::FrameType;

// Answers each CR-ended line written to `unit` with "ok LINE", a line end and "> ".
class Responder {
public:
    explicit Responder(EmulatedUsbUnit* unit)
        : m_thread([this, unit] {
              std::size_t answered = 0;
              while (!m_stop) {
                  const std::string written = unit->Written();
                  const std::size_t end = written.find('\r', answered);
                  if (end == std::string::npos) {
                      // Bounded, so that a stop is noticed while the unit is quiet.
                      unit->WaitForWrittenBeyond(written.size(), 100);
                      continue;
                  }
                  unit->QueueData("ok " + written.substr(answered, end - answered) + "\r\n> ");
                  answered = end + 1;
              }
          }) {}
    ~Responder() {
        m_stop = true;
        m_thread.join();
    }

private:
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

TEST(ServeEmulatedTest, ServesALibusbUnitByteForByteAndFollowsItOutAndBack) {
    EmulatedBus* bus = EmulatedBus::instance;
    ASSERT_NE(bus, nullptr);
    const EmulatedUnitSpec config{kUnitModels[0].vendorId, kUnitModels[0].productId, "Office 3"};
    EmulatedUsbUnit* unit = bus->Add(config);
    ASSERT_NE(unit, nullptr);
    SiteClient site({KESTRUNE_TERM_PATH, "--serve"});
    site.Hello();
    const auto number = site.WaitForUnit("Office 3");
    ASSERT_TRUE(number) << site.Errors();
    site.Open(*number);
    {
        Responder responder(unit);
        std::string everyByte;
        for (int value = 0; value < 256; ++value) {
            if (value != '\r') everyByte.push_back(static_cast<char>(value));
        }
        site.Line(*number, everyByte + "\r");
        EXPECT_TRUE(site.WaitForData(*number, "ok " + everyByte + "\r\n> "));
        EXPECT_EQ(unit->Written(), everyByte + "\r");
        EXPECT_TRUE(site.WaitForFrame([&](const Frame& f) {
            return f.type == FrameType::WriteResult && f.unit == *number && f.value == 0;
        }));
    }
    const std::size_t mark = site.FrameCount();
    bus->Remove(unit);
    EXPECT_TRUE(site.WaitForFrame(
        [&](const Frame& f) { return f.type == FrameType::Unit && f.value == 0; }, mark));
    EmulatedUsbUnit* back = bus->Add(config);
    ASSERT_NE(back, nullptr);
    ASSERT_TRUE(site.WaitForFrame(
        [&](const Frame& f) {
            return f.type == FrameType::State && f.unit == *number && f.value == 1;
        },
        mark));
    {
        Responder responder(back);
        site.Line(*number, "after\r");
        EXPECT_TRUE(site.WaitForData(*number, "ok after\r\n> "));
    }
    site.CloseInput();
    EXPECT_EQ(site.Wait(), 0) << site.Errors();
    bus->Remove(back);
}

}  // namespace
