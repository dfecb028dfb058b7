// An output kept by lines, filled to its bound with the demo stream's numbered lines in a
// terminal's 256 KiB takes: resident memory before and after, the time the appends took, and
// the time find takes over all of it (a term found once, on every 1000th line, on every line,
// nowhere).
// Figures only; the machine is shared.
#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QTest>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "demo/StreamText.h"
#include "support/HandleEvents.h"
#include "support/QuietOffscreen.h"
#include "ui/FindBar.h"
#include "ui/OutputField.h"

namespace {

double StatusMegabytes(const char* field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind(field, 0) == 0) {
            return std::stod(line.substr(std::strlen(field) + 1)) / 1024.0;
        }
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    DropOffscreenSizeHintsWarning();
    QApplication app(argc, argv);
    std::size_t lines = OutputField::kMaxScrollbackLines;
    if (argc > 1) {
        lines = std::stoul(argv[1]);
    }
    QWidget window;
    auto* field = new OutputField(&window);
    field->LimitText(64000);
    field->SetScrollbackLines(lines);
    FindBar bar(
        field, [] {}, &window);
    window.resize(700, 500);
    field->resize(700, 450);
    window.show();
    if (!QTest::qWaitForWindowExposed(&window)) {
        std::fprintf(stderr, "the window was not shown\n");
        return 1;
    }
    HandleQueuedEvents();
    const double before = StatusMegabytes("VmRSS:");

    // A tenth more than the bound, so that the oldest lines are being dropped.
    StreamText stream;
    constexpr std::uint32_t kTake = 256 * 1024;
    std::string take(kTake, '\0');
    QElapsedTimer filling;
    filling.start();
    std::size_t bytes = 0;
    std::size_t lineEnds = 0;
    while (lineEnds < lines + lines / 10) {
        stream.Fill(take.data(), kTake);
        lineEnds += static_cast<std::size_t>(std::count(take.begin(), take.end(), '\n'));
        bytes += kTake;
        field->AppendPieces({take}, 60000);
        QCoreApplication::processEvents();
    }
    field->CatchUp();
    HandleQueuedEvents();
    const double filledSeconds = filling.elapsed() / 1000.0;
    const double after = StatusMegabytes("VmRSS:");
    std::printf("scrollback of %zu lines: %zu bytes streamed in %.2f s (%.1f MB/s)\n", lines, bytes,
                filledSeconds, bytes / 1e6 / filledSeconds);
    // The field counts the lines; its store of bytes leaves them to it.
    std::printf("  held: %zu bytes, %d lines shown\n", field->Received().Size(),
                field->LineCount());
    std::printf("  resident memory: %.1f MB before, %.1f MB filled (%.1f MB for the output)\n",
                before, after, after - before);

    bar.Open();
    for (const char* term : {"STREAM 00123456 ", "999 ABC", "STREAM", "no such text"}) {
        QElapsedTimer finding;
        finding.start();
        bar.Term()->setText(QString::fromLatin1(term));  // searches and marks, as typing does
        const qint64 ms = finding.elapsed();
        std::printf("  find \"%s\": %lld ms, %d matches\n", term, static_cast<long long>(ms),
                    bar.MatchCount());
    }
    std::printf("peak resident memory: %.1f MB\n", StatusMegabytes("VmHWM:"));
    return 0;
}
