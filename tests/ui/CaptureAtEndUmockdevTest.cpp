// Capture at the end of a terminal or of the program on the libusb backend, to a unit emulated by
// umockdev that streams without pause: the user closes the terminal, presses Exit, or SIGTERM
// ends the program at a random point of the stream. Runs under umockdev-wrapper.
#include <QFile>
#include <QFileDialog>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>
#include <csignal>
#include <fstream>
#include <iterator>
#include <memory>
#include <random>
#include <string>
#include <tuple>

#include "EmulatedBus.h"
#include "KestruneFixture.h"
#include "support/ChooseFile.h"
#include "ui/SignalExit.h"
#include "usb/UnitModels.h"
#include "usblib/UsbBackend.h"

namespace {

enum class Ending { Close, Exit, Terminate };

const char* NameOf(Ending ending) {
    switch (ending) {
        case Ending::Close:
            return "Close";
        case Ending::Exit:
            return "Exit";
        case Ending::Terminate:
            return "SIGTERM";
    }
    return "?";
}

std::string FileBytes(const QString& path) {
    std::ifstream file(QFile::encodeName(path).constData(), std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// More than the unit hands over before any of the endings takes effect.
const std::string& StreamBytes() {
    static const std::string bytes = [] {
        std::string text;
        for (int line = 0; text.size() < 2'000'000; ++line) {
            text += "line " + std::to_string(line) + " of a stream that is cut short\n";
        }
        return text;
    }();
    return bytes;
}

std::string InTextMode(const std::string& bytes) {
    std::string stored;
    for (const char c : bytes) {
        stored += c == '\n' ? std::string("\r\n") : std::string(1, c);
    }
    return stored;
}

class CaptureAtEndUmockdevTest : public KestruneFixture,
                                 public ::testing::WithParamInterface<std::tuple<Ending, int>> {
protected:
    void SetUp() override {
        ASSERT_TRUE(UsbSelectBackend(UsbBackendKind::Libusb));
        ASSERT_NE(EmulatedBus::instance, nullptr);
        ASSERT_TRUE(m_folder.isValid());
    }

    void TearDown() override {
        KestruneFixture::TearDown();
        if (m_unit != nullptr) {
            EmulatedBus::instance->Remove(m_unit);
        }
        UsbSelectBackend(UsbBackendKind::Simulated);
    }

    QTemporaryDir m_folder;
    EmulatedUsbUnit* m_unit = nullptr;
};

TEST_P(CaptureAtEndUmockdevTest, TheFileHoldsEveryByteTheUnitHandedOver) {
    const auto [ending, seed] = GetParam();
    m_unit = EmulatedBus::instance->Add(
        {kUnitModels[0].vendorId, kUnitModels[0].productId, "Emulated PBX"});
    ASSERT_NE(m_unit, nullptr);
    StartProgram(1);
    DeviceTerminal* terminal = ConnectTo("Emulated PBX");
    ASSERT_NE(terminal, nullptr);

    const QString path = m_folder.filePath(QStringLiteral("capture.txt"));
    bool chosen = false;
    OnNextModal<QFileDialog>([&](QFileDialog& dialog) { chosen = ChooseFile(dialog, path); });
    QTest::mouseClick(CaptureButton(terminal), Qt::LeftButton);
    ASSERT_TRUE(chosen);
    ASSERT_EQ(CaptureButton(terminal)->text(), "Stop Capture");

    // The whole stream waits in the unit, so nearly every read is filled the moment it is
    // submitted, and the stop's cancel nearly always finds a read that holds bytes libusb has not
    // reaped yet (libusb then lets it complete with them). Such bytes are off the unit: the
    // witness is the unit's count of bytes put into reads, and the file must hold all of them.
    const std::string& stream = StreamBytes();
    for (std::size_t offset = 0; offset < stream.size(); offset += 4096) {
        m_unit->QueueData(stream.substr(offset, 4096));
    }
    std::mt19937 random(static_cast<unsigned>(seed));
    const std::size_t stopAt = std::uniform_int_distribution<std::size_t>(1, 60'000)(random);
    ASSERT_TRUE(WaitUntil([&] { return m_unit->DeliveredBytes() >= stopAt; }, 60000));

    QPointer<DeviceTerminal> watched = terminal;
    std::unique_ptr<SignalExit> signalExit;
    switch (ending) {
        case Ending::Close:
            QTest::mouseClick(CloseButton(terminal), Qt::LeftButton);
            ASSERT_TRUE(WaitUntil([&] { return watched.isNull(); }));
            break;
        case Ending::Exit:
            PressExit();
            break;
        case Ending::Terminate:
            signalExit = std::make_unique<SignalExit>([this] { m_dialog->ExitOnRequest(); });
            ASSERT_TRUE(signalExit->Installed());
            std::raise(SIGTERM);
            ASSERT_TRUE(WaitUntil([&] { return !m_dialog->isVisible(); }));
            m_exited = true;
            break;
    }
    if (ending != Ending::Close) {
        m_dialog.reset();  // the terminals, and their capture files, end with the unit list
    }
    signalExit.reset();

    // Every reader has stopped by now, so the unit's count is final.
    const std::size_t delivered = m_unit->DeliveredBytes();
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
                         [](const ::testing::TestParamInfo<std::tuple<Ending, int>>& param) {
                             return std::string(NameOf(std::get<0>(param.param))) + "_" +
                                    std::to_string(std::get<1>(param.param));
                         });

}  // namespace
