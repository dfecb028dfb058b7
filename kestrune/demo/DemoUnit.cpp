#include "demo/DemoUnit.h"

#include <algorithm>
#include <cstring>
#include <thread>

#include "usb/UnitModels.h"

namespace {

// Paced streams hand out about this much time's worth of bytes per read, so slow rates do not
// turn into one read per byte; and a read that is early sleeps until that much is due, so fast
// rates do not turn into one sleep per packet (reads that are due then go without a pause).
constexpr std::chrono::milliseconds kPacingSlice(20);

}  // namespace

DemoUnit::DemoUnit(const std::string& name, int model, std::chrono::milliseconds statusInterval)
    : m_name(name), m_statusInterval(statusInterval), m_console(name) {
    SimulatedUnit::Config config;
    const std::vector<UnitModel> models = UnitModelsInForce();
    const UnitModel& chosen = models[static_cast<std::size_t>(model) % models.size()];
    config.vendorId = chosen.vendorId;
    config.productId = chosen.productId;
    config.nameDescriptor = SimulatedUnit::Utf16Name(name);
    m_unit = SimulatedUsb::CreateUnit(config);
    m_unit->SetResponder([this](SimulatedUnit& unit, std::string_view written) {
        std::string reply;
        DemoConsole::Requests requests;
        {
            std::lock_guard lock(m_mutex);
            reply = m_console.Receive(written);
            requests = m_console.TakeRequests();
        }
        if (!reply.empty()) {
            unit.QueueData(reply);
        }
        if (requests.streamRate) {
            SetStreamRate(*requests.streamRate == DemoConsole::kStreamAsFastAsPossible
                              ? kStreamUnlimited
                              : *requests.streamRate);
        }
        // Not from here: this runs inside the write, which the pull-out would wait for.
        if (requests.restart) RestartSoon();
    });
    m_unit->SetReadSource(
        [this](char* buffer, std::uint32_t capacity) { return ReadMore(buffer, capacity); });
}

DemoUnit::~DemoUnit() {
    {
        std::lock_guard lock(m_restartMutex);
        m_ending = true;
    }
    m_restartWake.notify_all();
    if (m_restarter.joinable()) m_restarter.join();
    m_unit->PullOut();
    m_unit->SetReadSource(nullptr);
}

void DemoUnit::PlugIn() {
    std::string banner;
    {
        std::lock_guard lock(m_mutex);
        banner = m_console.Banner();
    }
    m_unit->QueueData(banner);
    m_unit->PlugIn();
}

void DemoUnit::PullOut() { m_unit->PullOut(); }

void DemoUnit::RestartSoon() {
    std::lock_guard lock(m_restartMutex);
    if (m_restarting || m_ending) return;
    m_restarting = true;
    // The last restart has ended (m_restarting was false), so this join returns at once.
    if (m_restarter.joinable()) m_restarter.join();
    m_restarter = std::thread([this] {
        m_unit->PullOut();
        std::unique_lock wait(m_restartMutex);
        // A unit that reboots is away for a while; the wait ends early when the unit is deleted.
        m_restartWake.wait_for(wait, kRestartTime, [this] { return m_ending; });
        const bool ending = m_ending;
        m_restarting = false;
        wait.unlock();
        if (!ending) PlugIn();
    });
}

bool DemoUnit::IsPluggedIn() const { return m_unit->IsPluggedIn(); }

void DemoUnit::SetStreamRate(std::uint64_t bytesPerSecond) {
    std::lock_guard lock(m_mutex);
    m_streamRate = bytesPerSecond;
    m_streamStart = std::chrono::steady_clock::now();
    m_streamed = 0;
}

std::uint64_t DemoUnit::StreamRate() const {
    std::lock_guard lock(m_mutex);
    return m_streamRate;
}

std::optional<std::uint32_t> DemoUnit::ReadMore(char* buffer, std::uint32_t capacity) {
    std::lock_guard lock(m_mutex);
    const auto now = std::chrono::steady_clock::now();
    if (m_nextStatus == std::chrono::steady_clock::time_point{}) {
        m_nextStatus = now + m_statusInterval;
    }
    const bool statusDue = m_outbox.empty() && now >= m_nextStatus;
    // A status line goes between streamed lines, never inside one: the line in hand is
    // finished first.
    const std::uint32_t restOfLine = m_streamRate == kStreamOff ? 0 : m_stream.RestOfLine();
    if (statusDue && restOfLine == 0) {
        m_outbox = m_console.StatusLine();
        m_nextStatus = now + m_statusInterval;
    }
    if (!m_outbox.empty()) {
        const auto count =
            static_cast<std::uint32_t>(std::min<std::size_t>(capacity, m_outbox.size()));
        std::memcpy(buffer, m_outbox.data(), count);
        m_outbox.erase(0, count);
        return count;
    }
    if (m_streamRate == kStreamOff) {
        return std::nullopt;
    }
    const std::uint32_t room = statusDue ? std::min(capacity, restOfLine) : capacity;
    const std::uint32_t count = m_streamRate == kStreamUnlimited ? room : PacedCount(room);
    m_stream.Fill(buffer, count);
    m_streamed += count;
    return count;
}

std::uint32_t DemoUnit::PacedCount(std::uint32_t capacity) {
    const auto sliceBytes = static_cast<std::uint64_t>(m_streamRate * kPacingSlice.count() / 1000);
    const std::uint64_t wanted = std::clamp<std::uint64_t>(sliceBytes, 1, capacity);
    for (;;) {
        const auto elapsed =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - m_streamStart).count();
        const auto due = static_cast<std::uint64_t>(elapsed * static_cast<double>(m_streamRate));
        if (due >= m_streamed + wanted) {
            return static_cast<std::uint32_t>(wanted);
        }
        const std::uint64_t slice = std::max<std::uint64_t>(sliceBytes, wanted);
        const double wait =
            static_cast<double>(m_streamed + slice - due) / static_cast<double>(m_streamRate);
        std::this_thread::sleep_for(std::chrono::duration<double>(std::min(wait, 0.02)));
    }
}
