/*
 * Helpers that let the capture tests end a capture in several ways and work out what its file must
 * hold. A test builds its stream with StreamOfLines, starts the capture through the real button
 * and file dialog, then calls End. InTextMode turns the bytes read into the bytes expected on
 * disk.
 */
#include "CaptureAtEnd.h"

#include <QFileDialog>
#include <QTest>
#include <string>

#include "EndRequest.h"
#include "support/ChooseFile.h"

std::string EndingName(const ::testing::TestParamInfo<std::tuple<Ending, int>>& param) {
    const char* name = "?";
    switch (std::get<0>(param.param)) {
        case Ending::Close:
            name = "Close";
            break;
        case Ending::Exit:
            name = "Exit";
            break;
        case Ending::Interrupt:
            name = "SIGINT";
            break;
        case Ending::Terminate:
            name = "SIGTERM";
            break;
    }
    return std::string(name) + "_" + std::to_string(std::get<1>(param.param));
}

// Whole lines only, so the result may run past the size: each of the first ten lines has 37 bytes,
// and a size of 40 gives two lines, 74 bytes.
std::string StreamOfLines(std::size_t size) {
    std::string text;
    for (int line = 0; text.size() < size; ++line) {
        text += "line " + std::to_string(line) + " of a stream that is cut short\n";
    }
    return text;
}

// An LF that already follows a CR is converted too: "a\r\n" becomes "a\r\r\n".
std::string InTextMode(const std::string& bytes) {
    std::string stored;
    for (const char c : bytes) {
        stored += c == '\n' ? std::string("\r\n") : std::string(1, c);
    }
    return stored;
}

void CaptureAtEndFixture::StartCapture(DeviceTerminal* terminal, const QString& path) {
    bool chosen = false;
    // Registered before the click, so the handler is already waiting when the dialog opens.
    OnNextModal<QFileDialog>([&](QFileDialog& dialog) { chosen = ChooseFile(dialog, path); });
    QTest::mouseClick(CaptureButton(terminal), Qt::LeftButton);
    ASSERT_TRUE(chosen);
    ASSERT_EQ(CaptureButton(terminal)->text(), "Stop capture");
}

void CaptureAtEndFixture::End(Ending ending, DeviceTerminal* terminal,
                              std::unique_ptr<SignalExit>& signalExit) {
    switch (ending) {
        case Ending::Close:
            QTest::mouseClick(CloseButton(terminal), Qt::LeftButton);
            break;
        case Ending::Exit:
            PressExit();
            break;
        case Ending::Interrupt:
        case Ending::Terminate:
            // Must be in place before the request is sent, since the default action of these
            // signals would end the test process.
            signalExit = std::make_unique<SignalExit>([this] { m_dialog->ExitOnRequest(); });
            ASSERT_TRUE(signalExit->Installed());
            std::string why;
            if (!SendEndRequest(
                    ending == Ending::Interrupt ? EndRequest::Interrupt : EndRequest::Terminate,
                    why)) {
                // This returns from End only, so the calling test has to check IsSkipped() itself.
                GTEST_SKIP() << "cannot send the request here: " << why;
            }
            ASSERT_TRUE(HandleEventsUntil([&] { return !m_dialog->isVisible(); }));
            m_exited = true;
            break;
    }
}
