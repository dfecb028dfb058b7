// Capture: the save dialog and its overwrite question, the bytes written (every LF as CR LF,
// nothing else changed, flushed with every batch), stop and restart, and files that cannot be
// opened or written.
#if __has_include(<sys/mount.h>)
#include <sys/mount.h>
#endif
#include <sys/stat.h>
#include <unistd.h>

#include <QAbstractButton>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QTest>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "CaptureFake.h"
#include "CaptureFixture.h"
#include "TemporaryFolder.h"

namespace {

class CaptureTest : public CaptureFixture {
protected:
    void TearDown() override {
        SetCaptureOpener(nullptr);
        CaptureFixture::TearDown();
    }

    // How the user answers the dialog's question whether to replace an existing file; Refused:
    // the dialog itself refuses the path, keeps open, and the user then cancels it.
    enum class Replace { NotAsked, Confirm, Decline, Refused };

    // Presses the capture button and picks `path` in the file dialog; an empty path cancels it.
    // A declined replacement leaves the dialog open; the user then cancels it.
    void PressCapture(const QString& path, Replace replace = Replace::NotAsked) {
        bool dialogShown = false;
        m_replaceQuestion.clear();
        OnNextModal<QFileDialog>([&](QFileDialog& dialog) {
            dialogShown = true;
            m_dialogTitle = dialog.windowTitle();
            m_acceptText = dialog.labelText(QFileDialog::Accept);
            if (path.isEmpty()) {
                dialog.reject();
                return;
            }
            // Typed as a user would: the name field takes a full path, wherever the dialog is.
            auto* name = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
            ASSERT_NE(name, nullptr);
            name->setText(path);
            if (replace == Replace::Refused) {
                // A question would come with Yes and No, a report with OK.
                OnNextModal<QMessageBox>([&](QMessageBox& box) {
                    if (QAbstractButton* ok = box.button(QMessageBox::Ok)) {
                        m_message = box.text();
                        ok->click();
                    } else {
                        m_replaceQuestion = box.text();
                        box.button(QMessageBox::No)->click();
                    }
                });
            } else if (replace != Replace::NotAsked) {
                OnNextModal<QMessageBox>([&](QMessageBox& box) {
                    m_replaceQuestion = box.text();
                    m_questionFormat = box.textFormat();
                    box.button(replace == Replace::Confirm ? QMessageBox::Yes : QMessageBox::No)
                        ->click();
                });
            }
            QMetaObject::invokeMethod(&dialog, "accept");
            if (dialog.isVisible()) {
                if (replace != Replace::Decline && replace != Replace::Refused) {
                    ADD_FAILURE() << "the file dialog did not take " << path.toStdString();
                }
                dialog.reject();
            }
        });
        QTest::mouseClick(CaptureButton(m_terminal), Qt::LeftButton);
        EXPECT_TRUE(dialogShown);
        if (replace != Replace::NotAsked && replace != Replace::Refused) {
            EXPECT_TRUE(m_replaceQuestion.contains(QFileInfo(path).fileName()))
                << m_replaceQuestion.toStdString();
        }
    }

    // Closes the next message box that has an OK button (a report, not a question), keeping
    // its text in m_message.
    void ExpectMessage() {
        m_message.clear();
        auto* poll = new QTimer;
        auto tries = std::make_shared<int>(0);
        QObject::connect(poll, &QTimer::timeout, [this, poll, tries] {
            auto* box = dynamic_cast<QMessageBox*>(QApplication::activeModalWidget());
            QAbstractButton* ok =
                box != nullptr && box->isVisible() ? box->button(QMessageBox::Ok) : nullptr;
            if (ok != nullptr || ++*tries > 1000) {
                poll->stop();
                poll->deleteLater();
            }
            if (ok != nullptr) {
                m_message = box->text();
                m_messageFormat = box->textFormat();
                ok->click();
            }
        });
        poll->start(10);
    }

    // Sends a block from the unit and waits until the terminal has handled it.
    void Receive(const std::string& block) {
        const std::string marker = "<" + std::to_string(++m_blocks) + ">";
        m_unit->QueueData(block);
        m_unit->QueueData(marker);
        ASSERT_TRUE(HandleEventsUntil([&] {
            return Output(m_terminal)->GetWindowText().contains(QString::fromStdString(marker));
        }));
    }

    QString m_dialogTitle;
    QString m_acceptText;
    QString m_replaceQuestion;
    QString m_message;
    Qt::TextFormat m_questionFormat = Qt::AutoText;
    Qt::TextFormat m_messageFormat = Qt::AutoText;
    int m_blocks = 0;
};

TEST_F(CaptureTest, EachBlockIsStoredWithLineFeedsAsCrLfAndFlushedAtOnce) {
    PressCapture(PathOf("capture.txt"));
    EXPECT_EQ(CaptureButton(m_terminal)->text(), "Stop capture");
    EXPECT_EQ(m_dialogTitle, "Capture to file") << "a save dialog, not an open one";
    EXPECT_EQ(m_acceptText, "Capture");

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

TEST_F(CaptureTest, ABlockWithAZeroByteShowsWithoutItAndIsCapturedWhole) {
    PressCapture(PathOf("zero.txt"));
    m_unit->QueueData(std::string("ab\0cd", 5));
    ASSERT_TRUE(HandleEventsUntil([&] { return FileBytes(PathOf("zero.txt")).size() == 5; }));
    EXPECT_EQ(FileBytes(PathOf("zero.txt")), std::string("ab\0cd", 5));
    EXPECT_EQ(Output(m_terminal)->GetWindowText(), "abcd");
}

TEST_F(CaptureTest, ANewFileIsCreatedWithoutAQuestion) {
    PressCapture(PathOf("new.txt"), Replace::NotAsked);
    EXPECT_EQ(CaptureButton(m_terminal)->text(), "Stop capture");
    Receive("fresh");
    EXPECT_EQ(FileBytes(PathOf("new.txt")), "fresh<1>");
}

TEST_F(CaptureTest, AnExistingFileIsEmptiedOnlyAfterTheUserConfirmsReplacingIt) {
    {
        std::ofstream old(QFile::encodeName(PathOf("old.txt")).constData());
        old << "previous contents";
    }
    PressCapture(PathOf("old.txt"), Replace::Confirm);
    EXPECT_EQ(FileBytes(PathOf("old.txt")), "");
    EXPECT_EQ(CaptureButton(m_terminal)->text(), "Stop capture");
    Receive("new");
    EXPECT_EQ(FileBytes(PathOf("old.txt")), "new<1>");
}

TEST_F(CaptureTest, DecliningToReplaceAFileLeavesItUntouchedAndCaptureOff) {
    {
        std::ofstream old(QFile::encodeName(PathOf("keep.txt")).constData());
        old << "yesterday";
    }
    PressCapture(PathOf("keep.txt"), Replace::Decline);
    EXPECT_EQ(FileBytes(PathOf("keep.txt")), "yesterday");
    EXPECT_EQ(CaptureButton(m_terminal)->text(), "Capture");
    Receive("today");
    EXPECT_EQ(FileBytes(PathOf("keep.txt")), "yesterday");
}

// A full disk or a failing device ends the capture at once, visibly; nothing more is counted
// as captured.
TEST_F(CaptureTest, AFailedWriteOrFlushEndsCaptureAndNamesTheFileAndTheReason) {
    const struct {
        const char* what;
        CaptureFake::Failure failure;
        int error;
    } cases[] = {
        {"no space after 5 bytes", {5, ENOSPC, 0}, ENOSPC},
        {"flush fails", {-1, 0, EIO}, EIO},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto record = std::make_shared<CaptureFake::Written>();
        UseCaptureFake(record, c.failure);
        PressCapture(PathOf("failing.txt"));
        ASSERT_EQ(CaptureButton(m_terminal)->text(), "Stop capture");
        ExpectMessage();
        m_unit->QueueData("0123456789");
        ASSERT_TRUE(HandleEventsUntil([&] { return !m_message.isEmpty(); }));
        EXPECT_TRUE(m_message.contains(PathOf("failing.txt"))) << m_message.toStdString();
        EXPECT_TRUE(m_message.contains(QString::fromLocal8Bit(std::strerror(c.error))))
            << m_message.toStdString();
        EXPECT_EQ(CaptureButton(m_terminal)->text(), "Start capture");
        EXPECT_TRUE(record->closed);
        const std::string kept = record->bytes;
        Receive("after");
        EXPECT_EQ(record->bytes, kept) << "nothing is written once capture has ended";
    }
}

// A named pipe without a reader would block a plain open; a device is no capture file. Both
// are refused at once: a question about replacing them would be pointless.
TEST_F(CaptureTest, APathThatIsNotARegularFileIsRefusedBeforeAnyQuestionWithoutFreezing) {
    if (!kHaveFifos) GTEST_SKIP() << "this system has no FIFOs nor /dev/full";
    const QString pipe = PathOf("pipe");
    ASSERT_TRUE(MakeFifo(QFile::encodeName(pipe).toStdString()));
    const QString linkToDevice = PathOf("link-to-full");
    std::error_code error;
    std::filesystem::create_symlink("/dev/full", QFile::encodeName(linkToDevice).toStdString(),
                                    error);
    ASSERT_FALSE(error) << error.message();
    for (const QString& path : {pipe, QStringLiteral("/dev/full"), linkToDevice}) {
        SCOPED_TRACE(path.toStdString());
        m_message.clear();
        PressCapture(path, Replace::Refused);
        EXPECT_TRUE(m_replaceQuestion.isEmpty()) << m_replaceQuestion.toStdString();
        EXPECT_TRUE(m_message.contains(path)) << m_message.toStdString();
        EXPECT_TRUE(m_message.contains("not a regular file")) << m_message.toStdString();
        EXPECT_EQ(CaptureButton(m_terminal)->text(), "Capture");
    }
    Receive("still alive");
}

TEST_F(CaptureTest, CancellingTheDialogChangesNothing) {
    PressCapture(QString());
    EXPECT_EQ(CaptureButton(m_terminal)->text(), "Capture");
    PressCapture(PathOf("after-cancel.txt"));  // still off: the button asks for a file again
    EXPECT_EQ(CaptureButton(m_terminal)->text(), "Stop capture");
}

TEST_F(CaptureTest, StopClosesTheFileAndARestartTakesOnlyLaterBlocks) {
    PressCapture(PathOf("first.txt"));
    Receive("one");
    StopCapture();
    EXPECT_EQ(CaptureButton(m_terminal)->text(), "Start capture");
    Receive("two");
    PressCapture(PathOf("second.txt"));
    EXPECT_EQ(CaptureButton(m_terminal)->text(), "Stop capture");
    Receive("three");

    EXPECT_EQ(FileBytes(PathOf("first.txt")), "one<1>");
    EXPECT_EQ(FileBytes(PathOf("second.txt")), "three<3>");
}

TEST_F(CaptureTest, CaptureGoesOnAcrossADisconnectionAndEndsCompleteAtClose) {
    PressCapture(PathOf("across.txt"));
    Receive("before");
    m_unit->PullOut();
    ASSERT_TRUE(
        HandleEventsUntil([&] { return m_terminal->windowTitle().endsWith(" disconnected!"); }));
    EXPECT_TRUE(CaptureButton(m_terminal)->isEnabled());
    m_unit->PlugIn();
    ASSERT_TRUE(
        HandleEventsUntil([&] { return !m_terminal->windowTitle().endsWith(" disconnected!"); }));
    Receive("after");

    QPointer<DeviceTerminal> terminal = m_terminal;
    QTest::mouseClick(CloseButton(m_terminal), Qt::LeftButton);
    ASSERT_TRUE(HandleEventsUntil([&] { return terminal.isNull(); }));
    EXPECT_EQ(FileBytes(PathOf("across.txt")), "before<1>after<2>");
}

// A file that cannot be opened must not be reported as capturing while nothing is written.
TEST_F(CaptureTest, AFileThatCannotBeOpenedLeavesCaptureOffAndSaysWhy) {
    const QString path = PathOf("no-such-folder/capture.txt");
    ExpectMessage();
    PressCapture(path);
    const QString message = m_message;

    EXPECT_TRUE(message.contains(path)) << message.toStdString();
    EXPECT_TRUE(message.contains(QString::fromLocal8Bit(std::strerror(ENOENT))))
        << message.toStdString();
    EXPECT_EQ(CaptureButton(m_terminal)->text(), "Capture");
    Receive("lost?");
    PressCapture(PathOf("works.txt"));  // capture was off, so the button opens the dialog again
    EXPECT_EQ(CaptureButton(m_terminal)->text(), "Stop capture");
}

// Written into a file nobody can find any more, the bytes would be lost at its close without a
// word: a capture whose folder is removed (or the file deleted, or its folder moved) ends at the
// next batch, as a failed write does, and says why.
TEST_F(CaptureTest, AFileThatCannotBeFoundAnyMoreEndsCaptureAndSaysWhy) {
    const struct {
        const char* what;
        void (*change)(const QString& folder);
    } cases[] = {
        {"folder removed", [](const QString& folder) { QDir(folder).removeRecursively(); }},
        {"file deleted",
         [](const QString& folder) { QFile::remove(folder + QStringLiteral("/c.txt")); }},
        {"folder moved",
         [](const QString& folder) { QDir().rename(folder, folder + QStringLiteral("-moved")); }},
    };
    int round = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QString folder = PathOf("folder") + QString::number(++round);
        ASSERT_TRUE(QDir().mkdir(folder));
        const QString path = folder + QStringLiteral("/c.txt");
        PressCapture(path);
        ASSERT_EQ(CaptureButton(m_terminal)->text(), "Stop capture");
        Receive("kept");
        EXPECT_EQ(FileBytes(path), "kept<" + std::to_string(m_blocks) + ">");
        c.change(folder);
#ifdef _WIN32
        // Windows refuses to delete a file open without delete sharing, or the folder around
        // it, and may refuse to move that folder: then nothing is lost and capture goes on.
        if (QFileInfo(path).isFile()) {
            const std::string before = FileBytes(path);
            Receive("still");
            EXPECT_EQ(FileBytes(path), before + "still<" + std::to_string(m_blocks) + ">");
            EXPECT_EQ(CaptureButton(m_terminal)->text(), "Stop capture");
            StopCapture();
            continue;
        }
#endif
        ExpectMessage();
        m_unit->QueueData("lost");
        ASSERT_TRUE(HandleEventsUntil([&] { return !m_message.isEmpty(); }));
        EXPECT_TRUE(m_message.contains(path)) << m_message.toStdString();
        EXPECT_TRUE(m_message.contains("the file was deleted or moved away"))
            << m_message.toStdString();
        EXPECT_EQ(CaptureButton(m_terminal)->text(), "Start capture");
    }
}

// A file name is the user's, not markup: one that looks like HTML (large red text, a line break;
// a name holds no "/") is shown as it is written, in the question and in the report.
TEST_F(CaptureTest, AFileNameThatLooksLikeHtmlIsShownAsItIs) {
#ifdef _WIN32
    // Windows allows no < or > in a name; entities read as markup just the same.
    const char* const folder = "&lt;b&gt;&amp;x&#9;/capture.txt";
    const char* const name = "&lt;b&gt;x&amp;.txt";
#else
    const char* const folder = "<b><font color=red size=7>x<br>/capture.txt";
    const char* const name = "<b>x<br>.txt";
#endif
    const QString missing = PathOf(folder);
    ExpectMessage();
    PressCapture(missing);
    EXPECT_TRUE(m_message.contains(missing)) << m_message.toStdString();
    EXPECT_EQ(m_messageFormat, Qt::PlainText);

    const QString existing = PathOf(name);
    {
        std::ofstream old(QFile::encodeName(existing).constData());
        old << "old";
    }
    PressCapture(existing, Replace::Confirm);
    EXPECT_TRUE(m_replaceQuestion.contains('"' + QString::fromLatin1(name) + '"'))
        << m_replaceQuestion.toStdString();
    EXPECT_EQ(m_questionFormat, Qt::PlainText);
}

// The unit sends faster than the window takes blocks: they wait in batches, and every byte
// reaches the capture once and in order; the output field ends with the stream's last text.
TEST_F(CaptureTest, ASourceThatOutrunsTheTerminalArrivesWholeAndInOrder) {
    constexpr std::size_t kTotal = 1000000;
    auto sent = std::make_shared<std::string>();
    for (int line = 0; sent->size() < kTotal; ++line) {
        *sent += "line " + std::to_string(line) + " of a stream that outruns the window\n";
    }
    sent->resize(kTotal);
    PressCapture(PathOf("outrun.txt"));
    auto offset = std::make_shared<std::size_t>(0);
    m_unit->SetReadSource(
        [sent, offset](char* buffer, std::uint32_t capacity) -> std::optional<std::uint32_t> {
            if (*offset == sent->size()) {
                return std::nullopt;
            }
            const std::size_t count = std::min<std::size_t>(capacity, sent->size() - *offset);
            std::copy_n(sent->data() + *offset, count, buffer);
            *offset += count;
            return static_cast<std::uint32_t>(count);
        });
    std::string expected;
    for (const char c : *sent) {
        expected += c == '\n' ? std::string("\r\n") : std::string(1, c);
    }
    ASSERT_TRUE(HandleEventsUntil(
        [&] { return FileBytes(PathOf("outrun.txt")).size() >= expected.size(); }));
    EXPECT_TRUE(FileBytes(PathOf("outrun.txt")) == expected)
        << "the capture differs from what was sent";
    const std::string shown = Output(m_terminal)->GetWindowText().toStdString();
    EXPECT_FALSE(shown.empty());
    EXPECT_LE(shown.size(), 64000u);
    EXPECT_TRUE(sent->ends_with(shown)) << "the output is not the stream's last text";
}

#if __has_include(<sys/mount.h>)
// A real full disk: a 64 KiB file system (where this test may mount one) takes part of a flood;
// capture then ends with the reason, and what the file holds is exactly the start of the stream.
TEST_F(CaptureTest, ARealFullFileSystemEndsCaptureAndTheFileHoldsTheStartOfTheStream) {
    const QString disk = PathOf("small-disk");
    ASSERT_TRUE(QDir().mkdir(disk));
    if (::mount("tmpfs", QFile::encodeName(disk).constData(), "tmpfs", 0, "size=64k") != 0) {
        GTEST_SKIP() << "cannot mount a small file system here: " << std::strerror(errno);
    }
    struct Unmount {
        QByteArray path;
        ~Unmount() { ::umount2(path.constData(), MNT_DETACH); }
    } unmount{QFile::encodeName(disk)};

    const QString path = disk + QStringLiteral("/capture.txt");
    PressCapture(path);
    ASSERT_EQ(CaptureButton(m_terminal)->text(), "Stop capture");
    ExpectMessage();
    std::string sent;
    for (int line = 0; sent.size() < 132 * 1024; ++line) {
        sent += "status line " + std::to_string(line) + " of a flood that fills the disk\n";
    }
    m_unit->QueueData(sent);
    ASSERT_TRUE(HandleEventsUntil([&] { return !m_message.isEmpty(); }));
    EXPECT_TRUE(m_message.contains(path)) << m_message.toStdString();
    EXPECT_TRUE(m_message.contains(QString::fromLocal8Bit(std::strerror(ENOSPC))))
        << m_message.toStdString();
    EXPECT_EQ(CaptureButton(m_terminal)->text(), "Start capture");

    std::string expected;
    for (const char c : sent) {
        expected += c == '\n' ? std::string("\r\n") : std::string(1, c);
    }
    const std::string kept = FileBytes(path);
    EXPECT_GT(kept.size(), 0u);
    EXPECT_LT(kept.size(), expected.size());
    EXPECT_TRUE(expected.starts_with(kept))
        << "the file holds something other than the stream's start";
}
#endif

}  // namespace
