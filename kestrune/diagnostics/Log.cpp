/*
 * Formats a message into a fixed stack buffer and passes it to one process-wide sink if its
 * category is on; sink and switches are atomics, so they may change while other threads log.
 */
#include "diagnostics/Log.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>

namespace Diagnostics {

namespace {
// Must cover every LogCategory value, since Index uses the value unchecked as a position in
// enabled.
constexpr int kCategoryCount = 3;
constexpr int kLineCapacity = 512;

std::atomic<LogSink> sink{nullptr};
std::atomic<bool> enabled[kCategoryCount] = {};

int Index(LogCategory category) { return static_cast<int>(category); }
}  // namespace

void SetLogSink(LogSink newSink) { sink.store(newSink); }

void SetLogEnabled(LogCategory category, bool on) { enabled[Index(category)].store(on); }

bool LogEnabled(LogCategory category) {
    return enabled[Index(category)].load(std::memory_order_relaxed) && sink.load() != nullptr;
}

void Log(LogCategory category, const char* format, ...) {
    if (!LogEnabled(category)) return;
    char line[kLineCapacity];
    va_list arguments;
    va_start(arguments, format);
    // Cuts a longer message to 511 characters and the closing zero.
    std::vsnprintf(line, sizeof line, format, arguments);
    va_end(arguments);
    // Loaded again, as the sink may have been cleared since LogEnabled looked.
    if (const LogSink target = sink.load()) target(category, line);
}

}  // namespace Diagnostics
