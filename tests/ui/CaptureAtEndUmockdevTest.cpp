// Capture at the end of a terminal or of the program on the libusb backend, to a unit emulated by
// umockdev that streams without pause: the user closes the terminal, presses Exit, or SIGTERM
// ends the program at a random point of the stream. Runs under umockdev-wrapper.
#include <QPointer>
#include <memory>
#include <random>
#include <string>
#include <tuple>

#include "CaptureAtEnd.h"
#include "EmulatedBus.h"
#include "ui/SignalExit.h"
#include "usb/UnitModels.h"
#include "usblib/UsbBackend.h"

namespace {

// More than the unit hands over before any of the endings takes effect.
const std::string& StreamBytes() {
    static const std::string bytes = StreamOfLines(2'000'000);
    return bytes;
}

class CaptureAtEndUmockdevTest : public CaptureAtEndFixture {
protected:
    // Instead of the simulated unit and its terminal: the backend is libusb, and the test body
    // adds the emulated unit and opens its terminal.
    void SetUp() override {
        ASSERT_TRUE(UsbSelectBackend(UsbBackendKind::Libusb));
        ASSERT_NE(EmulatedBus::instance, nullptr);
        ASSERT_TRUE(m_folder.isValid());
    }

    void TearDown() override {
        KestruneFixture::TearDown();
        if (m_emulatedUnit != nullptr) {
            EmulatedBus::instance->Remove(m_emulatedUnit);
        }
        UsbSelectBackend(UsbBackendKind::Simulated);
    }

    EmulatedUsbUnit* m_emulatedUnit = nullptr;
};

TEST_P(CaptureAtEndUmockdevTest, TheFileHoldsEveryByteTheUnitHandedOver) {
    const auto [ending, seed] = GetParam();
    m_emulatedUnit = EmulatedBus::instance->Add(
        {kUnitModels[0].vendorId, kUnitModels[0].productId, "Emulated PBX"});
    ASSERT_NE(m_emulatedUnit, nullptr);
    StartProgram(1);
    DeviceTerminal* terminal = ConnectTo("Emulated PBX");
    ASSERT_NE(terminal, nullptr);

    const QString path = PathOf("capture.txt");
    ASSERT_NO_FATAL_FAILURE(StartCapture(terminal, path));

    // The whole stream waits in the unit, so nearly every read is filled the moment it is
    // submitted, and the stop's cancel nearly always finds a read that holds bytes libusb has not
    // reaped yet (libusb then lets it complete with them). Such bytes are off the unit: the
    // witness is the unit's count of bytes put into reads, and the file must hold all of them.
    const std::string& stream = StreamBytes();
    for (std::size_t offset = 0; offset < stream.size(); offset += 4096) {
        m_emulatedUnit->QueueData(stream.substr(offset, 4096));
    }
    std::mt19937 random(static_cast<unsigned>(seed));
    const std::size_t stopAt = std::uniform_int_distribution<std::size_t>(1, 60'000)(random);
    ASSERT_TRUE(HandleEventsUntil([&] { return m_emulatedUnit->DeliveredBytes() >= stopAt; },
                                  std::chrono::seconds(60)));

    QPointer<DeviceTerminal> watched = terminal;
    std::unique_ptr<SignalExit> signalExit;
    ASSERT_NO_FATAL_FAILURE(End(ending, terminal, signalExit));
    if (IsSkipped()) return;
    if (ending == Ending::Close) {
        ASSERT_TRUE(HandleEventsUntil([&] { return watched.isNull(); }));
    } else {
        m_dialog.reset();  // the terminals, and their capture files, end with the unit list
    }
    signalExit.reset();

    // Every reader has stopped by now, so the unit's count is final.
    const std::size_t delivered = m_emulatedUnit->DeliveredBytes();
    ASSERT_LT(delivered, stream.size()) << "the stream ended before the stop";
    const std::string expected = InTextMode(stream.substr(0, delivered));
    const std::string stored = FileBytes(path);
    EXPECT_EQ(stored.size(), expected.size()) << delivered << " bytes handed over";
    EXPECT_TRUE(stored == expected) << "the capture differs from the bytes handed over";
}

INSTANTIATE_TEST_SUITE_P(RandomStops, CaptureAtEndUmockdevTest,
                         ::testing::Combine(::testing::Values(Ending::Close, Ending::Exit,
                                                              Ending::Terminate),
                                            ::testing::Range(1, 4)),
                         EndingName);

}  // namespace
