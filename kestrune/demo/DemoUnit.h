// One virtual telephone system for the demo mode: a simulated USB unit that answers typed lines
// like a console, prints a status line now and then while a terminal reads from it, and can
// stream text at a chosen rate.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "demo/DemoConsole.h"
#include "demo/StreamText.h"
#include "usblib/SimulatedUsb.h"

class DemoUnit {
public:
    static constexpr std::uint64_t kStreamOff = 0;
    static constexpr std::uint64_t kStreamUnlimited = UINT64_MAX;

    // `model` picks one of the unit models in force (UnitModelsInForce), counted round.
    DemoUnit(const std::string& name, int model,
             std::chrono::milliseconds statusInterval = std::chrono::seconds(20));
    ~DemoUnit();
    DemoUnit(const DemoUnit&) = delete;
    DemoUnit& operator=(const DemoUnit&) = delete;

    const std::string& Name() const { return m_name; }
    SimulatedUnit& Unit() { return *m_unit; }

    // A unit that is plugged in greets with its banner.
    void PlugIn();
    void PullOut();
    bool IsPluggedIn() const;

    // Bytes per second; kStreamOff stops, kStreamUnlimited streams as fast as reads go.
    void SetStreamRate(std::uint64_t bytesPerSecond);
    std::uint64_t StreamRate() const;

    // How long a unit told to `restart` stays away.
    static constexpr std::chrono::milliseconds kRestartTime{1000};

private:
    void RestartSoon();

    // Runs on the reader's thread, with the unit's lock held: returns at once or after a short
    // sleep, and never calls back into the unit.
    std::optional<std::uint32_t> ReadMore(char* buffer, std::uint32_t capacity);
    std::uint32_t PacedCount(std::uint32_t capacity);

    const std::string m_name;
    const std::chrono::milliseconds m_statusInterval;
    std::shared_ptr<SimulatedUnit> m_unit;

    mutable std::mutex m_mutex;  // guards everything below
    DemoConsole m_console;
    std::string m_outbox;  // a status line on its way out
    std::chrono::steady_clock::time_point m_nextStatus{};
    std::uint64_t m_streamRate = kStreamOff;
    StreamText m_stream;
    std::chrono::steady_clock::time_point m_streamStart{};
    std::uint64_t m_streamed = 0;

    std::mutex m_restartMutex;  // guards what follows
    std::condition_variable m_restartWake;
    bool m_restarting = false;
    bool m_ending = false;
    std::thread m_restarter;
};
