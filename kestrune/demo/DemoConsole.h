// The console of a demo telephone system: a banner and a prompt, an answer to every line typed
// (help, echo, status, a long extension listing, time, restart, stream), and a periodic status
// line. Text only; DemoUnit carries it to and from the simulated USB unit.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

class DemoConsole {
public:
    explicit DemoConsole(std::string unitName);

    std::string Banner() const;
    // Takes the bytes the terminal wrote; returns what the unit sends back: for each line ended
    // by a carriage return, the line echoed, its answer and a new prompt.
    std::string Receive(std::string_view written);
    std::string StatusLine();

    static constexpr int kListingLines = 300;

    // What a line asked of the unit itself, beyond the text of its answer: `restart` pulls the
    // unit out and plugs it in again a moment later (as a unit that reboots), `stream RATE`
    // sends numbered text at RATE bytes per second (`max`: as fast as reads go; 0 stops).
    struct Requests {
        bool restart = false;
        std::optional<std::uint64_t> streamRate;
    };
    // The requests of the lines received since the last call.
    Requests TakeRequests();
    static constexpr std::uint64_t kStreamAsFastAsPossible = UINT64_MAX;

private:
    std::string Answer(std::string_view line);
    std::string Status() const;
    std::string Listing() const;

    std::string m_unitName;
    std::string m_pendingLine;
    std::chrono::steady_clock::time_point m_started;
    int m_callsToday = 117;
    Requests m_requests;
};
