/*
 * Receive collects typed bytes in m_pendingLine until a carriage return, then echoes the line, has
 * Answer produce the reply and adds a prompt. Answer carries out the commands that are text only;
 * restart and stream merely leave a note in m_requests, which the owner has to collect with
 * TakeRequests. StatusLine is separate from typing, but it raises the call counter that the status
 * report shows.
 */
#include "demo/DemoConsole.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <cstdio>
#include <ctime>

namespace {

constexpr std::string_view kPrompt = "PBX> ";

std::string Lowercase(std::string_view text) {
    std::string lower(text);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return lower;
}

std::string_view Trim(std::string_view text) {
    // LF is dropped at the front only: a terminal that sends CR LF leaves the LF at the start of
    // the next line, because Receive splits at CR.
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t' || text.front() == '\n')) {
        text.remove_prefix(1);
    }
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) {
        text.remove_suffix(1);
    }
    return text;
}

std::string ClockText() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char text[16];
    std::strftime(text, sizeof text, "%H:%M:%S", &local);
    return text;
}

}  // namespace

DemoConsole::DemoConsole(std::string unitName)
    : m_unitName(std::move(unitName)), m_started(std::chrono::steady_clock::now()) {}

std::string DemoConsole::Banner() const {
    return "\r\n" + m_unitName +
           " - demo telephone system, firmware 4.2.7\r\n"
           "Type help for the list of commands.\r\n" +
           std::string(kPrompt);
}

std::string DemoConsole::Receive(std::string_view written) {
    std::string reply;
    for (const char c : written) {
        // A line may arrive over several calls. Nothing is echoed before its CR, and the bytes so
        // far wait in m_pendingLine.
        if (c != '\r') {
            m_pendingLine.push_back(c);
            continue;
        }
        reply += m_pendingLine + "\r\n";
        reply += Answer(Trim(m_pendingLine));
        reply += kPrompt;
        m_pendingLine.clear();
    }
    return reply;
}

std::string DemoConsole::Answer(std::string_view line) {
    // Without a space, `space` is npos and the substr below takes the whole line as the command.
    // Only the command is lowercased, so echo gives its text back as typed.
    const std::size_t space = line.find(' ');
    const std::string command = Lowercase(line.substr(0, space));
    const std::string_view argument =
        space == std::string_view::npos ? std::string_view() : Trim(line.substr(space));
    // An empty line gets no answer, just the new prompt from Receive.
    if (command.empty()) {
        return {};
    }
    if (command == "help") {
        return "Commands:\r\n"
               "  help       this list\r\n"
               "  echo TEXT  repeats TEXT\r\n"
               "  status     status report of the unit\r\n"
               "  list       listing of all extensions\r\n"
               "  time       the unit's clock\r\n"
               "  restart    restarts the unit (it is away for a moment)\r\n"
               "  stream N   sends numbered lines at N bytes/s (max: at once; 0: stop)\r\n";
    }
    if (command == "restart") {
        m_requests.restart = true;
        return "Restarting.\r\n";
    }
    if (command == "stream") {
        std::uint64_t rate = 0;
        const std::string value = Lowercase(argument);
        const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), rate);
        // "max" has to be tested before the error, since from_chars fails on it. A missing number,
        // a minus sign, trailing characters or a value beyond 64 bits all end in the message
        // below.
        if (value == "max") {
            rate = kStreamAsFastAsPossible;
        } else if (error != std::errc() || end != value.data() + value.size()) {
            return "stream takes a number of bytes per second, or max\r\n";
        }
        // Zero is stored as a value, so the taker can tell "stop" from no stream request at all. A
        // later stream line replaces one not yet taken.
        m_requests.streamRate = rate;
        return rate == 0 ? "Stream stopped.\r\n" : "Streaming.\r\n";
    }
    if (command == "echo") {
        return std::string(argument) + "\r\n";
    }
    if (command == "status") {
        return Status();
    }
    if (command == "list") {
        return Listing();
    }
    if (command == "time") {
        return ClockText() + "\r\n";
    }
    return "Unknown command \"" + std::string(line) + "\". Type help for the list.\r\n";
}

std::string DemoConsole::Status() const {
    const auto up = std::chrono::duration_cast<std::chrono::seconds>(
        std::chrono::steady_clock::now() - m_started);
    const long long seconds = up.count();
    char uptime[32];
    // 3725 seconds become 1:02:05. The hours are not wrapped into days, so they go on past 24.
    std::snprintf(uptime, sizeof uptime, "%lld:%02lld:%02lld", seconds / 3600, seconds / 60 % 60,
                  seconds % 60);
    return "Unit        " + m_unitName +
           "\r\n"
           "Firmware    4.2.7 (demo)\r\n"
           "Uptime      " +
           uptime +
           "\r\n"
           "Trunks      4: 2 idle, 1 in call, 1 out of service\r\n"
           "Extensions  " +
           std::to_string(kListingLines) +
           ": 287 idle, 13 in call\r\n"
           "Calls today " +
           std::to_string(m_callsToday) + "\r\n";
}

std::string DemoConsole::Listing() const {
    static constexpr std::array kNames{"Reception", "Sales",   "Support", "Warehouse", "Accounts",
                                       "Workshop",  "Meeting", "Kitchen", "Director",  "Lobby"};
    static constexpr std::array kStates{"idle", "idle",           "idle", "in call",
                                        "idle", "do not disturb", "idle"};
    std::string listing = "Ext   Name          Line  State\r\n";
    for (int i = 0; i < kListingLines; ++i) {
        char line[80];
        std::snprintf(line, sizeof line, "%-5d %-13s %-5d %s\r\n", 200 + i,
                      kNames[i % kNames.size()], i % 4 + 1, kStates[i % kStates.size()]);
        listing += line;
    }
    listing += std::to_string(kListingLines) + " extensions\r\n";
    return listing;
}

std::string DemoConsole::StatusLine() {
    // The first call raises 117 to 118 and reports 118 % 7 = 6 active calls. A line being typed
    // stays in m_pendingLine.
    ++m_callsToday;
    return "\r\n*** " + ClockText() + " " + m_unitName + ": " + std::to_string(m_callsToday % 7) +
           " calls active, trunk 2 idle ***\r\n" + std::string(kPrompt);
}

DemoConsole::Requests DemoConsole::TakeRequests() {
    // Copying and then resetting hands each request out once; two restart lines between calls come
    // out as one restart.
    Requests taken = m_requests;
    m_requests = Requests{};
    return taken;
}
