/*
 * Sends the diagnostics layer's lines to standard error, each with its category. SetUpTermLog
 * stores the flag, registers WriteLine as the sink and switches the categories to match.
 */
#include "term/TermLog.h"

#include <atomic>
#include <cstdio>

#include "diagnostics/Log.h"

namespace {

std::atomic<bool> g_verbose{false};

const char* CategoryName(Diagnostics::LogCategory category) {
    switch (category) {
        case Diagnostics::LogCategory::Usb:
            return "usb";
        case Diagnostics::LogCategory::Unit:
            return "unit";
        case Diagnostics::LogCategory::Ui:
            // Ui shares the label of a value outside the enum: "term".
            break;
    }
    return "term";
}

void WriteLine(Diagnostics::LogCategory category, const char* line) {
    // The sink tests the flag itself, so a line handed over without --verbose is dropped.
    if (!g_verbose.load()) return;
    std::fprintf(stderr, "kestrune-term: [%s] %s\n", CategoryName(category), line);
    std::fflush(stderr);
}

}  // namespace

void SetUpTermLog(bool verbose) {
    // Set before the sink is registered, so that the first line already finds the right flag.
    g_verbose = verbose;
    Diagnostics::SetLogSink(&WriteLine);
    Diagnostics::SetLogEnabled(Diagnostics::LogCategory::Usb, verbose);
    Diagnostics::SetLogEnabled(Diagnostics::LogCategory::Unit, verbose);
    Diagnostics::SetLogEnabled(Diagnostics::LogCategory::Ui, verbose);
}
