#include "term/TermLog.h"

#include <atomic>
#include <cstdio>

#include "diagnostics/Log.h"

namespace {

std::atomic<bool> g_verbose{false};

const char* CategoryName(diagnostics::LogCategory category) {
    switch (category) {
        case diagnostics::LogCategory::Usb:
            return "usb";
        case diagnostics::LogCategory::Unit:
            return "unit";
        case diagnostics::LogCategory::Ui:
            break;
    }
    return "term";
}

void WriteLine(diagnostics::LogCategory category, const char* line) {
    if (!g_verbose.load()) return;
    std::fprintf(stderr, "kestrune-term: [%s] %s\n", CategoryName(category), line);
    std::fflush(stderr);
}

}  // namespace

void SetUpTermLog(bool verbose) {
    g_verbose = verbose;
    diagnostics::SetLogSink(&WriteLine);
    diagnostics::SetLogEnabled(diagnostics::LogCategory::Usb, verbose);
    diagnostics::SetLogEnabled(diagnostics::LogCategory::Unit, verbose);
    diagnostics::SetLogEnabled(diagnostics::LogCategory::Ui, verbose);
}
