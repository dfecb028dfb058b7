/*
 * Copies received blocks to a capture's output, rewriting line feeds and putting a time before
 * each line when stamps are on. Without stamps a block is copied with no state kept. With stamps,
 * Append walks the block line by line, and m_position carries the open line or a pending CR into
 * the next block, so blocks must come in order of arrival. UpdateStamp keeps the last stamp text
 * so that lines of the same second need no new date conversion.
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
        // A CR before the LF has been copied already, so CR LF comes out as CR CR LF.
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
    // The remainder of a negative time is negative: -1 ms splits into 0 s and -1 ms, which becomes
    // second -1 and 999 ms.
    if (ms < 0) {
        ms += 1000;
        --seconds;
    }
    return {seconds, static_cast<int>(ms)};
}

std::string DateStamp(std::int64_t msSinceEpoch, bool utc) {
    const auto [seconds, ms] = Split(msSinceEpoch);
    const auto whole = static_cast<std::time_t>(seconds);
    std::tm parts{};
    const bool split =
        utc ? ::gmtime_r(&whole, &parts) != nullptr : ::localtime_r(&whole, &parts) != nullptr;
    // A time the C library cannot split (before 1970 on Windows) is stamped as the epoch, never
    // as the garbage of an unfilled date.
    if (!split) {
        parts = std::tm{};
        parts.tm_year = 70;
        parts.tm_mday = 1;
    }
    char text[64];
    const int length = std::snprintf(text, sizeof text, "[%04d-%02d-%02d %02d:%02d:%02d.%03d%s] ",
                                     parts.tm_year + 1900, parts.tm_mon + 1, parts.tm_mday,
                                     parts.tm_hour, parts.tm_min, parts.tm_sec, ms, utc ? "Z" : "");
    return {text, length > 0 ? static_cast<std::size_t>(length) : 0};
}

}  // namespace

std::string LineStamp(std::int64_t msSinceEpoch) { return DateStamp(msSinceEpoch, false); }

std::string UtcLineStamp(std::int64_t msSinceEpoch) { return DateStamp(msSinceEpoch, true); }

std::string DeltaLineStamp(std::int64_t sincePreviousMs) {
    const std::int64_t ms = sincePreviousMs > 0 ? sincePreviousMs : 0;
    char text[64];
    // 65432 ms gives `[+00065.432] `; from 100000 s on the field grows wider.
    const int length =
        std::snprintf(text, sizeof text, "[+%05lld.%03d] ", static_cast<long long>(ms / 1000),
                      static_cast<int>(ms % 1000));
    return {text, length > 0 ? static_cast<std::size_t>(length) : 0};
}

void CaptureText::UpdateStamp(std::int64_t arrivalMs) {
    if (m_stamps == LineStamps::SincePrevious) {
        m_stamp = DeltaLineStamp(m_previousLineMs < 0 ? 0 : arrivalMs - m_previousLineMs);
        m_stampMs = arrivalMs;
        return;
    }
    // The date conversion is the costly part; within one second only the milliseconds change.
    const bool utc = m_stamps == LineStamps::Utc;
    const auto [second, ms] = Split(arrivalMs);
    // The test for an empty stamp must stay: m_stampMs starts at -1, which shares its second with
    // real times just before the epoch, and patching an empty text would index outside it.
    if (m_stamp.empty() || Split(m_stampMs).seconds != second) {
        m_stamp = DateStamp(arrivalMs, utc);
    } else {
        // "...SS.mmm] " or "...SS.mmmZ] ": the milliseconds end before "] " (and the Z).
        const std::size_t at = m_stamp.size() - (utc ? 6 : 5);
        // With a four-digit year both forms put the first digit at index 21; 47 ms writes '0',
        // '4', '7'.
        m_stamp[at] = static_cast<char>('0' + ms / 100);
        m_stamp[at + 1] = static_cast<char>('0' + ms / 10 % 10);
        m_stamp[at + 2] = static_cast<char>('0' + ms % 10);
    }
    m_stampMs = arrivalMs;
}

void CaptureText::AppendLineEnd(std::string& out) const {
    if (m_ends == LineEnds::TextMode) {
        out.append("\r\n", 2);
    } else {
        out.push_back('\n');
    }
}

void CaptureText::Append(std::string& out, std::string_view bytes, std::int64_t arrivalMs) {
    if (m_stamps == LineStamps::None) {
        if (m_ends == LineEnds::TextMode) {
            AppendTextMode(out, bytes);
        } else {
            out.append(bytes);
        }
        return;
    }
    for (std::size_t at = 0; at < bytes.size();) {
        // The CR is already in `out`, so text mode yields CR CR LF here too, the same bytes as
        // without stamps. No stamp is written, since this LF still belongs to the old line.
        if (m_position == Position::AfterCr && bytes[at] == '\n') {
            // The LF of a CR LF whose CR ended the previous block (or was just written).
            AppendLineEnd(out);
            m_position = Position::LineStart;
            ++at;
            continue;
        }
        // AfterCr gets here when the byte is no LF: the CR alone ended the line, and this byte
        // starts a new one.
        if (m_position != Position::MidLine) {
            // Since the previous line, the second line of a block reads +0.000.
            if (m_stampMs != arrivalMs || m_stamp.empty() ||
                m_stamps == LineStamps::SincePrevious) {
                UpdateStamp(arrivalMs);
            }
            // This must follow UpdateStamp, which measures from the old value; set earlier, the
            // difference would be 0 for every line.
            m_previousLineMs = arrivalMs;
            out.append(m_stamp);
            m_position = Position::MidLine;
        }
        // The rest of the line in one piece.
        std::size_t end = at;
        while (end < bytes.size() && bytes[end] != '\n' && bytes[end] != '\r') {
            ++end;
        }
        // The position stays MidLine, so the next block continues this line without a stamp.
        if (end == bytes.size()) {
            out.append(bytes.substr(at));
            return;
        }
        out.append(bytes.substr(at, end - at));
        if (bytes[end] == '\n') {
            AppendLineEnd(out);
            m_position = Position::LineStart;
        } else {
            // The CR is written at once, but whether an LF completes it is left to the next byte,
            // possibly in the next block.
            out.push_back('\r');
            m_position = Position::AfterCr;
        }
        at = end + 1;
    }
}
