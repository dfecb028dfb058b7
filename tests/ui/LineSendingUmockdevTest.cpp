// A command file sent from a terminal window, paced by the unit's echo, on the libusb backend to
// a unit emulated by umockdev. Runs under umockdev-wrapper.
#include <QComboBox>
#include <QFile>
#include <QFileDialog>
#include <QTemporaryDir>
#include <QTest>
#include <atomic>
#include <thread>

#include "EmulatedBus.h"
#include "KestruneFixture.h"
#include "support/ChooseFile.h"
#include "ui/SendLinesDialog.h"
#include "usb/UnitModels.h"
#include "usblib/UsbBackend.h"

namespace {

// Sends a command file from a terminal window to an emulated unit and checks what the unit took.
// The test adds the unit, starts the program and connects to it, then sets a thread echoing each
// finished line back, because the send is set to wait for the echo. TearDown ends that thread
// before the unit is removed, since the thread reads m_unit. The test thread and the echo thread
// share m_echoing, which is atomic, and the unit itself.
class LineSendingUmockdevTest : public KestruneFixture {
protected:
    void SetUp() override {
        ASSERT_TRUE(UsbSelectBackend(UsbBackendKind::Libusb));
        ASSERT_NE(EmulatedBus::instance, nullptr);
        ASSERT_TRUE(m_folder.isValid());
    }

    void TearDown() override {
        // The flag goes first, as the loop ends only on it. A std::thread destroyed while joinable
        // would end the whole process.
        m_echoing = false;
        if (m_echo.joinable()) {
            m_echo.join();
        }
        KestruneFixture::TearDown();
        // Still null when SetUp failed or the test stopped before adding its unit, as TearDown
        // runs then too.
        if (m_unit != nullptr) {
            EmulatedBus::instance->Remove(m_unit);
        }
        UsbSelectBackend(UsbBackendKind::Simulated);
    }

    // Echoes every line the unit takes, as a console does, on a thread of its own.
    void StartEcho() {
        // Set before the thread starts, or the loop could find it false and end at once.
        m_echoing = true;
        m_echo = std::thread([this] {
            std::size_t answered = 0;
            while (m_echoing) {
                if (!m_unit->WaitForWrittenBeyond(answered, 100)) {
                    continue;
                }
                const std::string written = m_unit->Written();
                std::size_t end = 0;
                // Only lines ended by CR are echoed. With "ab\rcd" written, "ab\r\n" goes back,
                // answered becomes 3 and "cd" waits for its CR.
                while ((end = written.find('\r', answered)) != std::string::npos) {
                    m_unit->QueueData(written.substr(answered, end - answered) + "\r\n");
                    answered = end + 1;
                }
            }
        });
    }

    QTemporaryDir m_folder;
    EmulatedUsbUnit* m_unit = nullptr;
    std::thread m_echo;
    std::atomic<bool> m_echoing{false};
};

TEST_F(LineSendingUmockdevTest, AFileOfFiveHundredLinesReachesTheUnitByteForByteWithEchoPacing) {
    m_unit = EmulatedBus::instance->Add(
        {kUnitModels[0].vendorId, kUnitModels[0].productId, "Emulated PBX"});
    ASSERT_NE(m_unit, nullptr);
    StartProgram(1);
    DeviceTerminal* terminal = ConnectTo("Emulated PBX");
    ASSERT_NE(terminal, nullptr);
    StartEcho();

    // Every byte but NUL, CR and LF, in lines of many lengths (up to several packets each).
    std::string file;
    std::string expected;
    for (int i = 0; i < 500; ++i) {
        std::string line = "line " + std::to_string(i) + " ";
        for (int k = 0; k < (i * 7) % 150; ++k) {
            // Yields 1 to 255, so NUL never occurs. CR and LF do and are left out below: i = 12, k
            // = 0 gives 13.
            const auto byte = static_cast<char>(1 + (i + k * 13) % 255);
            if (byte != '\r' && byte != '\n') {
                line.push_back(byte);
            }
        }
        // The file mixes CR LF and LF ends, yet the unit must get a single CR for either.
        file += line + (i % 2 == 0 ? "\r\n" : "\n");
        expected += line + "\r";
    }
    const QString path = m_folder.filePath(QStringLiteral("commands.txt"));
    {
        QFile out(path);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(file.data(), static_cast<qint64>(file.size()));
    }

    OnNextModal<SendLinesDialog>([](SendLinesDialog& question) {
        auto* wait = question.findChild<QComboBox*>(QStringLiteral("wait"));
        wait->setCurrentIndex(1);  // the unit's echo
        question.accept();
    });
    OnNextModal<QFileDialog>(
        [path](QFileDialog& dialog) { EXPECT_TRUE(ChooseFile(dialog, path)); });
    QTest::mouseClick(terminal->Item<QPushButton>(IDC_SEND_FILE), Qt::LeftButton);
    ASSERT_TRUE(HandleEventsUntil(
        [&] { return Output(terminal)->toPlainText().contains("[Kestrune] Sent 500 lines."); },
        std::chrono::seconds(120)));
    EXPECT_EQ(m_unit->Written(), expected);
}

}  // namespace
