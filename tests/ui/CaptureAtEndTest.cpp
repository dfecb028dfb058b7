// Capture at the end of a terminal or of the program: a unit streams into a capturing terminal
// and the user closes it, presses Exit, or a signal ends the program, at a random point of the
// stream. Bytes read from a unit cannot be read again, so the file must then hold exactly the
// bytes the unit's reader took, and the output field must end with them.
#include <QMessageBox>
#include <QPointer>
#include <algorithm>
#include <atomic>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <tuple>

#include "CaptureAtEnd.h"
#include "ui/SignalExit.h"

namespace {

// More than the unit can hand over before any of the endings takes effect.
const std::string& StreamBytes() {
    static const std::string bytes = StreamOfLines(8'000'000);
    return bytes;
}

using CaptureAtEndTest = CaptureAtEndFixture;

TEST_P(CaptureAtEndTest, TheFileHoldsEveryByteTheReaderTook) {
    const auto [ending, seed] = GetParam();
    const QString path = PathOf("capture.txt");
    ASSERT_NO_FATAL_FAILURE(StartCapture(m_terminal, path));

    // Counted under the unit's lock as each read takes its bytes; final once the reader stopped.
    auto taken = std::make_shared<std::atomic<std::size_t>>(0);
    m_unit->SetReadSource(
        [taken](char* buffer, std::uint32_t capacity) -> std::optional<std::uint32_t> {
            const std::string& stream = StreamBytes();
            const std::size_t offset = taken->load();
            if (offset == stream.size()) {
                return std::nullopt;
            }
            const std::size_t count = std::min<std::size_t>(capacity, stream.size() - offset);
            std::copy_n(stream.data() + offset, count, buffer);
            taken->store(offset + count);
            return static_cast<std::uint32_t>(count);
        });
    std::mt19937 random(static_cast<unsigned>(seed));
    const std::size_t stopAt = std::uniform_int_distribution<std::size_t>(1, 400'000)(random);
    ASSERT_TRUE(HandleEventsUntil([&] { return taken->load() >= stopAt; }));

    // A message box of the unit list's own (a USB problem, say) is open too: no terminal.
    auto* box = new QMessageBox(QMessageBox::Warning, QStringLiteral("Kestrune"),
                                QStringLiteral("A box"), QMessageBox::Ok, m_dialog.get());
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();

    QPointer<DeviceTerminal> terminal = m_terminal;
    std::unique_ptr<SignalExit> signalExit;
    ASSERT_NO_FATAL_FAILURE(End(ending, m_terminal, signalExit));
    if (IsSkipped()) return;
    const std::string read = StreamBytes().substr(0, taken->load());
    if (!terminal.isNull()) {
        const std::string shown = Output(terminal)->GetWindowText().toStdString();
        EXPECT_FALSE(shown.empty());
        EXPECT_TRUE(read.ends_with(shown)) << "the output does not end with the last bytes read";
    }
    if (ending == Ending::Close) {
        ASSERT_TRUE(HandleEventsUntil([&] { return terminal.isNull(); }));
    } else {
        m_dialog.reset();  // the terminals, and their capture files, end with the unit list
    }
    signalExit.reset();

    const std::string stored = FileBytes(path);
    EXPECT_EQ(stored.size(), InTextMode(read).size()) << taken->load() << " bytes read";
    EXPECT_TRUE(stored == InTextMode(read)) << "the capture differs from the bytes read";
}

INSTANTIATE_TEST_SUITE_P(RandomStops, CaptureAtEndTest,
                         ::testing::Combine(::testing::Values(Ending::Close, Ending::Exit,
                                                              Ending::Interrupt, Ending::Terminate),
                                            ::testing::Range(1, 9)),
                         EndingName);

}  // namespace
