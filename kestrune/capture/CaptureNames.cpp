/*
 * Puts a time and a unit's name into two texts, a proposed file name and a separator line. Both
 * take the time from LocalTime. They differ in the name: the first replaces what FitsInFileName
 * refuses, the second just the line breaks.
 */
#include "capture/CaptureNames.h"

#include <cstdio>
#include <ctime>

namespace {

std::tm LocalTime(std::int64_t msSinceEpoch) {
    std::int64_t seconds = msSinceEpoch / 1000;
    // Division rounds toward zero, so -1 ms would land in second 0; stepping back gives second -1,
    // the one it lies in.
    if (msSinceEpoch % 1000 < 0) {
        --seconds;
    }
    const auto whole = static_cast<std::time_t>(seconds);
    std::tm local{};
    ::localtime_r(&whole, &local);
    return local;
}

// Taking the byte as unsigned lets 0x80 and above, the bytes of UTF-8 letters, pass; as a negative
// char they would fail the 0x20 test.
bool FitsInFileName(unsigned char c) {
    constexpr std::string_view kRefused = "/\\:*?\"<>|";
    return c >= 0x20 && c != 0x7f && kRefused.find(static_cast<char>(c)) == std::string_view::npos;
}

}  // namespace

std::string FileNameOfUnit(std::string_view unitName) {
    std::string name;
    for (const char c : unitName) {
        name.push_back(FitsInFileName(static_cast<unsigned char>(c)) ? c : '_');
    }
    if (name.empty()) {
        name = "unit";
    }
    return name;
}

std::string ProposedCaptureFileName(std::string_view unitName, std::int64_t msSinceEpoch) {
    const std::string name = FileNameOfUnit(unitName);
    const std::tm local = LocalTime(msSinceEpoch);
    char when[64];
    std::snprintf(when, sizeof when, "_%04d-%02d-%02d_%02d-%02d-%02d.txt", local.tm_year + 1900,
                  local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
    return name + when;
}

std::string AppendSeparator(std::string_view unitName, std::int64_t msSinceEpoch,
                            bool fileEndsMidLine) {
    const std::tm local = LocalTime(msSinceEpoch);
    char when[64];
    std::snprintf(when, sizeof when, "%04d-%02d-%02d %02d:%02d:%02d", local.tm_year + 1900,
                  local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
    std::string line = fileEndsMidLine ? "\r\n" : "";
    line += "----- Kestrune capture appended ";
    line += when;
    line += ", unit ";
    for (const char c : unitName) {
        line.push_back(c == '\r' || c == '\n' ? ' ' : c);
    }
    line += " -----\r\n";
    return line;
}
