/*
 * Without stamps a block goes straight through AppendTextMode. With them, Append walks the block
 * line by line, and m_position carries over between calls where the last block stopped, so blocks
 * must be passed in the order they arrived. The formatted stamp is cached with its time, and
 * UpdateStamp rewrites as little of it as the new arrival time needs.
 */
#include "capture/CaptureText.h"

#include <cstdio>
#include <ctime>

void AppendTextMode(std::string& out, std::string_view bytes) {
    while (!bytes.empty()) {
        const std::size_t lineFeed = bytes.find('\n');
        if (lineFeed == std::string_view::npos) {
            out.append(bytes);
            return;
        }
        out.append(bytes.substr(0, lineFeed));
        out.append("\r\n", 2);
        bytes.remove_prefix(lineFeed + 1);
    }
}

namespace {

struct SplitTime {
    std::int64_t seconds;  // whole seconds, rounded down (also before 1970)
    int ms;                // 0 to 999
};

SplitTime Split(std::int64_t msSinceEpoch) {
    std::int64_t seconds = msSinceEpoch / 1000;
    std::int64_t ms = msSinceEpoch % 1000;
    // The remainder of a negative time is negative: -1 ms becomes second -1 with 999 ms, which
    // keeps ms within 0 to 999.
    if (ms < 0) {
        ms += 1000;
        --seconds;
    }
    return {seconds, static_cast<int>(ms)};
}

}  // namespace

std::string LineStamp(std::int64_t msSinceEpoch) {
    const auto [seconds, ms] = Split(msSinceEpoch);
    const auto whole = static_cast<std::time_t>(seconds);
    std::tm local{};
    ::localtime_r(&whole, &local);
    char text[64];
    const int length = std::snprintf(text, sizeof text, "[%04d-%02d-%02d %02d:%02d:%02d.%03d] ",
                                     local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
                                     local.tm_hour, local.tm_min, local.tm_sec, ms);
    return {text, length > 0 ? static_cast<std::size_t>(length) : 0};
}

void CaptureText::UpdateStamp(std::int64_t arrivalMs) {
    // The local time conversion is the costly part; within one second only the milliseconds
    // change.
    const auto [second, ms] = Split(arrivalMs);
    if (m_stamp.empty() || Split(m_stampMs).seconds != second) {
        m_stamp = LineStamp(arrivalMs);
    } else {
        // "[YYYY-MM-DD HH:MM:SS.mmm] ": the milliseconds are the three characters before "] ".
        const std::size_t at = m_stamp.size() - 5;
        // The stamp is 26 characters for a four-digit year, so `at` is 21, the first digit after
        // the dot; 47 ms is written as 0, 4, 7.
        m_stamp[at] = static_cast<char>('0' + ms / 100);
        m_stamp[at + 1] = static_cast<char>('0' + ms / 10 % 10);
        m_stamp[at + 2] = static_cast<char>('0' + ms % 10);
    }
    m_stampMs = arrivalMs;
}

void CaptureText::Append(std::string& out, std::string_view bytes, std::int64_t arrivalMs) {
    if (!m_stampLines) {
        AppendTextMode(out, bytes);
        return;
    }
    for (std::size_t at = 0; at < bytes.size();) {
        // This must come before the stamp check, or the LF would count as a new line and get a
        // stamp of its own. The CR is already in `out`, so CR LF is stored as CR CR LF, as
        // AppendTextMode stores it.
        if (m_position == Position::AfterCr && bytes[at] == '\n') {
            // The LF of a CR LF whose CR ended the previous block (or was just written).
            out.append("\r\n", 2);
            m_position = Position::LineStart;
            ++at;
            continue;
        }
        if (m_position != Position::MidLine) {
            // m_stampMs starts at -1, which is also a possible time, so the empty stamp is what
            // tells that nothing has been formatted yet.
            if (m_stampMs != arrivalMs || m_stamp.empty()) {
                UpdateStamp(arrivalMs);
            }
            out.append(m_stamp);
            m_position = Position::MidLine;
        }
        // The rest of the line in one piece.
        std::size_t end = at;
        while (end < bytes.size() && bytes[end] != '\n' && bytes[end] != '\r') {
            ++end;
        }
        // The position stays MidLine, so the next block continues this line without a second
        // stamp.
        if (end == bytes.size()) {
            out.append(bytes.substr(at));
            return;
        }
        out.append(bytes.substr(at, end - at));
        if (bytes[end] == '\n') {
            out.append("\r\n", 2);
            m_position = Position::LineStart;
        } else {
            out.push_back('\r');
            m_position = Position::AfterCr;
        }
        at = end + 1;
    }
}
