// A toolkit-free log seam for the USB and unit layers: off until a program installs a sink and
// switches categories on. One call, one line; callers log states and counts, never unit data.
#pragma once

#include <cstdio>

// The C standard's printf rules (%zu) everywhere; mingw-w64's headers name them for Windows,
// whose own printf differs.
#ifdef __MINGW_PRINTF_FORMAT
#define KESTRUNE_LOG_FORMAT __MINGW_PRINTF_FORMAT
#else
#define KESTRUNE_LOG_FORMAT printf
#endif

namespace Diagnostics {

enum class LogCategory { Usb, Unit, Ui };

using LogSink = void (*)(LogCategory category, const char* line);

// Installs the sink every enabled category writes to (null: none).
void SetLogSink(LogSink sink);
void SetLogEnabled(LogCategory category, bool enabled);
bool LogEnabled(LogCategory category);

// printf-style; does nothing (and formats nothing) while the category is off.
void Log(LogCategory category, const char* format, ...)
    __attribute__((format(KESTRUNE_LOG_FORMAT, 2, 3)));

}  // namespace Diagnostics
