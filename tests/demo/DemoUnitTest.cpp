// A demo unit as a terminal reads it, packet by packet, from the simulated USB backend.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

#include "PollUntil.h"
#include "demo/DemoConsole.h"
#include "demo/DemoUnit.h"
#include "protocol/UnitProtocol.h"
#include "usb/UnitModels.h"
#include "usblib/SimulatedUsb.h"
#include "usblib/UsbBackend.h"
#include "usblib/UsbLib.h"

namespace {

// The handle of the unit that arrived last.
class Arrival {
public:
    // The table carries this object's address as its user pointer, so the Arrival has to outlive
    // the driver it is given to.
    UsbEventTable Table() { return UsbEventTable{&OnAttach, &OnDetach, nullptr, this}; }
    UsbDeviceHandle Device() const {
        const std::lock_guard lock(m_mutex);
        return m_device;
    }

private:
    // Static because the table takes plain function pointers; `user` leads back to the object. The
    // lock pairs with the one in Device(), which the test calls while it waits.
    static bool OnAttach(UsbDeviceHandle device, const UsbDeviceDescription*, void* user) {
        auto* self = static_cast<Arrival*>(user);
        const std::lock_guard lock(self->m_mutex);
        self->m_device = device;
        return true;
    }
    static void OnDetach(UsbDeviceHandle, void*) {}

    mutable std::mutex m_mutex;
    // Null until a unit has arrived, which is what the test polls for.
    UsbDeviceHandle m_device = nullptr;
};

// Cuts at each CR LF and drops it: "a\r\n\r\nb" gives "a" and an empty line, without "b".
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t end = text.find("\r\n"); end != std::string::npos;
         end = text.find("\r\n", start)) {
        lines.push_back(text.substr(start, end - start));
        start = end + 2;
    }
    return lines;  // the unfinished last line is left out
}

TEST(DemoUnitTest, TheStatusLineGoesBetweenStreamedLinesNeverInsideOne) {
    ASSERT_TRUE(UsbSelectBackend(UsbBackendKind::Simulated));
    SimulatedUsb::Reset();
    // Shared with the DemoConsole further down, whose banner must match the unit's byte for byte.
    const std::string name = "Demo PBX 1";
    {
        // Due every few milliseconds: many reads have the chance to cut into a line.
        DemoUnit unit(name, 0, std::chrono::milliseconds(2));
        unit.SetStreamRate(DemoUnit::kStreamUnlimited);
        // The match table has to name the model the unit was made with; a unit made with index 0
        // has the first model in force.
        const UnitModel model = UnitModelsInForce().front();
        const UsbMatchEntry match[] = {{model.vendorId, model.productId, 0, 0, 0, 0, 0}};
        Arrival arrival;
        const UsbEventTable events = arrival.Table();
        UsbDriverHandle driver = nullptr;
        ASSERT_EQ(UsbInit(&driver, match, 1, &events, kUsbAcceptControl), kUsbSuccess);
        unit.PlugIn();
        ASSERT_TRUE(PollUntil([&] { return arrival.Device() != nullptr; }));

        std::string text;
        char packet[64];
        const auto count = [&](const char* what) {
            int found = 0;
            for (std::size_t at = text.find(what); at != std::string::npos;
                 at = text.find(what, at + 1)) {
                ++found;
            }
            return found;
        };
        // Reads until both kinds have turned up five times, counting over the whole text because a
        // marker may be split between two packets.
        for (int reads = 0; count("\r\n*** ") < 5 || count("STREAM ") < 5; ++reads) {
            // Ends the test with a message if one of the two kinds never comes, where the loop
            // would otherwise run for ever.
            ASSERT_LT(reads, 1'000'000) << "no status line or no stream";
            std::uint32_t transferred = 0;
            ASSERT_EQ(UsbTransfer(arrival.Device(), UnitProtocol::kReadPipe, true, 0, packet,
                                  sizeof packet, &transferred, nullptr, 1000),
                      kUsbSuccess);
            // A read may bring fewer than 64 bytes; the rest of the packet buffer is left from
            // earlier reads.
            text.append(packet, transferred);
        }
        // The driver goes before the unit and the Arrival it reports to, both of which end with
        // this block.
        UsbUninit(driver);

        const std::string banner = DemoConsole(name).Banner();
        ASSERT_TRUE(text.starts_with(banner));
        const std::string prompt = "PBX> ";
        int statusLines = 0;
        int streamedLines = 0;
        for (std::string line : Lines(text.substr(banner.size()))) {
            // A status line ends with a prompt and no line break, so the next streamed line
            // follows on the same line: "PBX> STREAM 00000004 ..." is compared from "STREAM" on.
            if (line.starts_with(prompt)) line.erase(0, prompt.size());
            // A status line opens with CR LF, which leaves an empty line when the line before it
            // was already finished.
            if (line.empty()) continue;
            if (line.starts_with("*** ")) {
                EXPECT_TRUE(line.ends_with(" ***")) << line;
                ++statusLines;
                continue;
            }
            // Only streamed lines advance the number, so a line lost, doubled or out of order
            // around a status line fails as surely as a cut one.
            ++streamedLines;
            char expected[96];
            std::snprintf(expected, sizeof expected,
                          "STREAM %08d ABCDEFGHIJKLMNOPQRSTUVWXYZ 0123456789 abcdefghijklmnop",
                          streamedLines);
            ASSERT_EQ(line, expected) << "a streamed line was cut";
        }
        EXPECT_GE(statusLines, 5);
        EXPECT_GE(streamedLines, 5);
    }
    // Comes after the inner block, when the unit has already been destroyed.
    SimulatedUsb::Reset();
}

}  // namespace
