// Capture: the file dialog, the bytes written (every LF as CR LF, nothing else changed, flushed
// after every block), stop and restart, and a file that cannot be opened.
#include <fstream>
#include <iterator>

#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>

#include "KestruneFixture.h"

namespace {

std::string FileBytes(const QString& path) {
    std::ifstream file(QFile::encodeName(path).constData(), std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

class CaptureTest : public KestruneFixture {
protected:
    void SetUp() override {
        KestruneFixture::SetUp();
        ASSERT_TRUE(m_folder.isValid());
        m_unit = PlugInUnit("Alpha");
        StartProgram(1);
        m_terminal = ConnectTo("Alpha");
        ASSERT_NE(m_terminal, nullptr);
    }

    QString PathOf(const char* name) const { return m_folder.filePath(QString::fromLatin1(name)); }

    // Presses the capture button and picks `path` in the file dialog; an empty path cancels it.
    void PressCapture(const QString& path) {
        bool dialogShown = false;
        OnNextModal<QFileDialog>([&](QFileDialog& dialog) {
            dialogShown = true;
            if (path.isEmpty()) {
                dialog.reject();
                return;
            }
            // Typed as a user would: the name field takes a full path, wherever the dialog is.
            auto* name = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
            ASSERT_NE(name, nullptr);
            name->setText(path);
            QMetaObject::invokeMethod(&dialog, "accept");
            if (dialog.isVisible()) {
                ADD_FAILURE() << "the file dialog did not take " << path.toStdString();
                dialog.reject();
            }
        });
        QTest::mouseClick(CaptureButton(m_terminal), Qt::LeftButton);
        EXPECT_TRUE(dialogShown);
    }

    void StopCapture() { QTest::mouseClick(CaptureButton(m_terminal), Qt::LeftButton); }

    // Sends a block from the unit and waits until the terminal has handled it.
    void Receive(const std::string& block) {
        const std::string marker = "<" + std::to_string(++m_blocks) + ">";
        m_unit->QueueData(block);
        m_unit->QueueData(marker);  // a block of its own: text after a zero byte is not shown
        ASSERT_TRUE(WaitUntil([&] { return Output(m_terminal)->GetWindowText().contains(QString::fromStdString(marker)); }));
    }

    QTemporaryDir m_folder;
    std::shared_ptr<SimulatedUnit> m_unit;
    DeviceTerminal* m_terminal = nullptr;
    int m_blocks = 0;
};

TEST_F(CaptureTest, EachBlockIsStoredWithLineFeedsAsCrLfAndFlushedAtOnce) {
    PressCapture(PathOf("capture.txt"));
    EXPECT_EQ(CaptureButton(m_terminal)->text(), "Stop Capture");

    const struct {
        std::string block;
        std::string stored;
    } cases[] = {
        {"a\nb", "a\r\nb<1>"},
        {"a\r\nb", "a\r\r\nb<2>"},
        {std::string("\0x\0\r", 4), std::string("\0x\0\r<3>", 7)},
        {"\n\n", "\r\n\r\n<4>"},
        {"\xff\x80", "\xff\x80<5>"},
    };
    std::string expected;
    for (const auto& c : cases) {
        Receive(c.block);
        expected += c.stored;
        // Read while capture is still on: each block is in the file before the next arrives.
        EXPECT_EQ(FileBytes(PathOf("capture.txt")), expected);
    }
}

TEST_F(CaptureTest, ABlockWithAZeroByteShowsUpToItAndIsCapturedWhole) {
    PressCapture(PathOf("zero.txt"));
    m_unit->QueueData(std::string("ab\0cd", 5));
    ASSERT_TRUE(WaitUntil([&] { return FileBytes(PathOf("zero.txt")).size() == 5; }));
    EXPECT_EQ(FileBytes(PathOf("zero.txt")), std::string("ab\0cd", 5));
    EXPECT_EQ(Output(m_terminal)->GetWindowText(), "ab");
}

TEST_F(CaptureTest, AnExistingFileIsEmptiedFirst) {
    {
        std::ofstream old(QFile::encodeName(PathOf("old.txt")).constData());
        old << "previous contents";
    }
    PressCapture(PathOf("old.txt"));
    EXPECT_EQ(FileBytes(PathOf("old.txt")), "");
    Receive("new");
    EXPECT_EQ(FileBytes(PathOf("old.txt")), "new<1>");
}

TEST_F(CaptureTest, CancellingTheDialogChangesNothing) {
    PressCapture(QString());
    EXPECT_EQ(CaptureButton(m_terminal)->text(), "Capture");
    PressCapture(PathOf("after-cancel.txt"));  // still off: the button asks for a file again
    EXPECT_EQ(CaptureButton(m_terminal)->text(), "Stop Capture");
}

TEST_F(CaptureTest, StopClosesTheFileAndARestartTakesOnlyLaterBlocks) {
    PressCapture(PathOf("first.txt"));
    Receive("one");
    StopCapture();
    EXPECT_EQ(CaptureButton(m_terminal)->text(), "Start capture");
    Receive("two");
    PressCapture(PathOf("second.txt"));
    EXPECT_EQ(CaptureButton(m_terminal)->text(), "Stop Capture");
    Receive("three");

    EXPECT_EQ(FileBytes(PathOf("first.txt")), "one<1>");
    EXPECT_EQ(FileBytes(PathOf("second.txt")), "three<3>");
}

TEST_F(CaptureTest, CaptureGoesOnAcrossADisconnectionAndEndsCompleteAtClose) {
    PressCapture(PathOf("across.txt"));
    Receive("before");
    m_unit->PullOut();
    ASSERT_TRUE(WaitUntil([&] { return m_terminal->windowTitle().endsWith(" disconnected!"); }));
    EXPECT_TRUE(CaptureButton(m_terminal)->isEnabled());
    m_unit->PlugIn();
    ASSERT_TRUE(WaitUntil([&] { return !m_terminal->windowTitle().endsWith(" disconnected!"); }));
    Receive("after");

    QPointer<DeviceTerminal> terminal = m_terminal;
    QTest::mouseClick(CloseButton(m_terminal), Qt::LeftButton);
    ASSERT_TRUE(WaitUntil([&] { return terminal.isNull(); }));
    EXPECT_EQ(FileBytes(PathOf("across.txt")), "before<1>after<2>");
}

// A file that cannot be opened must not be reported as capturing while nothing is written.
TEST_F(CaptureTest, AFileThatCannotBeOpenedLeavesCaptureOffAndSaysWhy) {
    const QString path = PathOf("no-such-folder/capture.txt");
    QString message;
    OnNextModal<QMessageBox>([&](QMessageBox& box) {
        message = box.text();
        box.done(QMessageBox::Ok);
    });
    PressCapture(path);

    EXPECT_TRUE(message.contains(path)) << message.toStdString();
    EXPECT_TRUE(message.contains(QString::fromLocal8Bit(std::strerror(ENOENT)))) << message.toStdString();
    EXPECT_EQ(CaptureButton(m_terminal)->text(), "Capture");
    Receive("lost?");
    PressCapture(PathOf("works.txt"));  // capture was off, so the button opens the dialog again
    EXPECT_EQ(CaptureButton(m_terminal)->text(), "Stop Capture");
}

}  // namespace
