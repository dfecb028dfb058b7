#include "sites/RemoteSite.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

#include "diagnostics/Log.h"
#include "platform/ChildProcess.h"
#include "platform/WaitReady.h"
#include "sites/RemoteUnitDevice.h"
#include "unit/System.h"
#include "unit/SystemRegistry.h"
#include "usb/DeviceNode.h"
#include "usb/UnitListWindow.h"
#include "usblib/DeviceArchive.h"

namespace {

using Diagnostics::Log;
using Diagnostics::LogCategory;
using Remote::Frame;
using Remote::FrameType;

void PostSystemsChanged() {
    if (g_pMainDialog != nullptr) g_pMainDialog->PostSystemsChanged();
}

// The last line of ssh's standard error that says something: its reason for giving up.
std::string LastLine(const std::string& text) {
    std::size_t end = text.size();
    while (end > 0) {
        while (end > 0 && (text[end - 1] == '\n' || text[end - 1] == '\r' || text[end - 1] == ' '))
            --end;
        const std::size_t start = text.rfind('\n', end == 0 ? 0 : end - 1);
        const std::size_t from = start == std::string::npos ? 0 : start + 1;
        if (end > from) return text.substr(from, end - from);
        if (start == std::string::npos) break;
        end = start;
    }
    return {};
}

}  // namespace

RemoteSite::RemoteSite(SiteAddress address)
    : m_address(std::move(address)), m_label(SiteLabel(m_address)) {}

RemoteSite::~RemoteSite() { Stop(); }

void RemoteSite::Start() {
    if (m_thread.joinable()) return;
    {
        std::lock_guard lock(m_mutex);
        m_stopping = false;
    }
    m_thread = std::thread([this] { Run(); });
}

void RemoteSite::Stop() {
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_all();
    m_stop.Signal();
    if (m_thread.joinable()) m_thread.join();
}

bool RemoteSite::Connected() const {
    std::lock_guard lock(m_mutex);
    return m_connected;
}

int RemoteSite::Attempts() const {
    std::lock_guard lock(m_mutex);
    return m_attempts;
}

std::string RemoteSite::LastProblem() const {
    std::lock_guard lock(m_mutex);
    return m_lastProblem;
}

void RemoteSite::Run() {
    int retrySeconds = kFirstRetrySeconds;
    for (;;) {
        {
            std::lock_guard lock(m_mutex);
            if (m_stopping) break;
            ++m_attempts;
        }
        const SessionEnd end = RunSession();
        AllUnitsAway();
        {
            std::lock_guard lock(m_mutex);
            m_connected = false;
            if (m_stopping) break;
        }
        if (end.greeted) {
            retrySeconds = kFirstRetrySeconds;
            if (!m_quiet) {
                std::fprintf(stderr, "Kestrune: site %s: link lost (%s); connecting again\n",
                             m_label.c_str(), end.reason.c_str());
            }
        } else {
            {
                std::lock_guard lock(m_mutex);
                m_lastProblem = end.reason;
            }
            Report(end.reason);
        }
        Log(LogCategory::Usb, "site %s: next attempt in %d s", m_label.c_str(), retrySeconds);
        if (!WaitBeforeRetry(retrySeconds)) break;
        retrySeconds = std::min(retrySeconds * 2, kLastRetrySeconds);
    }
    AllUnitsAway();
}

bool RemoteSite::WaitBeforeRetry(int seconds) {
    std::unique_lock lock(m_mutex);
    return !m_wake.wait_for(lock, std::chrono::seconds(seconds), [this] { return m_stopping; });
}

void RemoteSite::Report(const std::string& reason) {
    // Once per reason: a site that stays unreachable is retried quietly.
    if (m_quiet || reason == m_lastReported) return;
    m_lastReported = reason;
    // A site that was reached before is a lost link: its terminals already say
    // "disconnected!", so only a site never reached in this run gets the message box (which
    // says it on standard error too).
    if (!m_everConnected && g_pMainDialog != nullptr) {
        g_pMainDialog->PostSiteUnreachable(m_label, reason);
    } else {
        std::fprintf(stderr, "Kestrune: %s\n", SiteUnreachableText(m_label, reason).c_str());
    }
}

RemoteSite::SessionEnd RemoteSite::RunSession() {
    SessionEnd end;
    m_outbox = std::make_shared<FrameOutbox>();
    // ssh as a child with three pipes; no shell.
    Platform::ChildProcess ssh;
    if (!m_outbox->Valid() || !m_stop.Valid() || !ssh.Start(SshArguments(m_address), end.reason)) {
        if (end.reason.empty()) end.reason = "no wake-up descriptor";
        return end;
    }
    Log(LogCategory::Usb, "site %s: ssh started", m_label.c_str());
    m_outbox->Queue(Remote::HelloFrame());
    Remote::FrameDecoder decoder;
    std::string pending;  // bytes for ssh's standard input not yet taken
    std::string errors;   // ssh's standard error, for its reason
    std::vector<char> buffer(std::size_t{64} * 1024);
    bool outputOpen = true;
    bool errorsOpen = true;
    while (outputOpen || errorsOpen) {
        m_outbox->TakeAll(pending);
        const Platform::Waitable watched[5] = {
            outputOpen ? ssh.WatchOutput() : Platform::Waitable{},
            errorsOpen ? ssh.WatchErrors() : Platform::Waitable{}, m_outbox->Wake(), m_stop.Watch(),
            pending.empty() ? Platform::Waitable{} : ssh.WatchInput()};
        bool ready[5] = {};
        const Platform::WaitOutcome outcome =
            Platform::WaitReady(watched, 5, ready, nullptr, nullptr);
        if (outcome == Platform::WaitOutcome::Ended) continue;
        if (outcome == Platform::WaitOutcome::Failed) {
            end.reason = "poll failed";
            break;
        }
        if (ready[3]) {
            Frame goodbye;
            goodbye.type = FrameType::Goodbye;
            goodbye.bytes = "the desktop program ends";
            std::string last;
            Remote::AppendFrame(goodbye, last);
            ssh.WriteInput(last.data(), last.size());
            end.reason = "stopped";
            break;
        }
        if (ready[4]) {
            const long written = ssh.WriteInput(pending.data(), pending.size());
            if (written > 0) {
                pending.erase(0, static_cast<std::size_t>(written));
            } else if (written < 0 && errno != EAGAIN && errno != EINTR) {
                pending.clear();  // ssh has gone: its output's end says why
            }
        }
        if (ready[1]) {
            const long count = ssh.ReadErrors(buffer.data(), buffer.size());
            if (count <= 0) {
                errorsOpen = count < 0 && errno == EINTR;
            } else {
                errors.append(buffer.data(), static_cast<std::size_t>(count));
                // Only the tail can hold the reason; a chatty far side must not fill memory.
                if (errors.size() > 8192) errors.erase(0, errors.size() - 4096);
            }
        }
        if (ready[0]) {
            const long count = ssh.ReadOutput(buffer.data(), buffer.size());
            if (count <= 0) {
                outputOpen = count < 0 && errno == EINTR;
                continue;
            }
            decoder.Feed(buffer.data(), static_cast<std::size_t>(count));
            bool goOn = true;
            while (goOn) {
                const auto frame = decoder.Next();
                if (!frame) break;
                if (frame->type == FrameType::Hello) {
                    end.greeted = true;
                    m_everConnected = true;
                    m_lastReported.clear();
                    {
                        std::lock_guard lock(m_mutex);
                        m_connected = true;
                    }
                    Log(LogCategory::Usb, "site %s: connected", m_label.c_str());
                    continue;
                }
                goOn = OnFrame(*frame, end.reason);
            }
            if (decoder.Broken()) end.reason = "the site's answer is broken: " + decoder.Error();
            if (!end.reason.empty()) break;
        }
    }
    const int status = ssh.End();
    if (end.reason.empty()) {
        end.reason = LastLine(errors);
        if (end.reason.empty()) end.reason = "ssh ended with status " + std::to_string(status);
        // The site's shell found no such command.
        if (status == 127 && !end.greeted) end.reason += "; is kestrune-term installed there?";
    }
    Log(LogCategory::Usb, "site %s: link ended (ssh status %d)", m_label.c_str(), status);
    return end;
}

bool RemoteSite::OnFrame(const Frame& frame, std::string& reason) {
    switch (frame.type) {
        case FrameType::Unit:
            if (m_units.size() >= kMostUnits && m_units.count(frame.unit) == 0) {
                reason = "the site named more than " + std::to_string(kMostUnits) + " units";
                return false;
            }
            if (frame.value != 0) {
                UnitPresent(frame.unit, frame.bytes);
            } else {
                UnitAway(frame.unit);
            }
            return true;
        case FrameType::Data:
        case FrameType::State:
        case FrameType::WriteResult: {
            const auto found = m_units.find(frame.unit);
            if (found == m_units.end() || found->second.device == nullptr) return true;
            RemoteUnitDevice& device = *found->second.device;
            if (frame.type == FrameType::Data && !device.OnData(frame.bytes)) {
                reason = "the site sent more than the desktop allowed";
                return false;
            }
            if (frame.type == FrameType::State) device.OnState();
            if (frame.type == FrameType::WriteResult) {
                device.OnWriteResult(static_cast<Remote::WriteResult>(frame.value));
            }
            return true;
        }
        case FrameType::Goodbye:
            reason = "the site ended the session: " + frame.bytes;
            return false;
        default:
            reason = "the site sent a frame only the desktop sends (type " +
                     std::to_string(static_cast<unsigned>(frame.type)) + ")";
            return false;
    }
}

void RemoteSite::UnitPresent(std::uint32_t number, const std::string& name) {
    FarUnit& unit = m_units[number];
    if (unit.device != nullptr && unit.name == name) return;
    if (unit.device != nullptr) UnitAway(number);
    unit.name = name;
    auto* device = static_cast<RemoteUnitDevice*>(
        DeviceArchive::Keep(std::make_unique<RemoteUnitDevice>(number, m_outbox)));
    auto* node = new (std::nothrow) DeviceNode{nullptr, device};
    auto* system = new (std::nothrow) System;
    if (node == nullptr || system == nullptr) {
        delete node;
        delete system;
        device->Disconnect();
        device->DropLayerReference();
        return;
    }
    unit.device = device;
    unit.node = node;
    system->device = node;
    system->name = name + " @ " + m_label;
    Log(LogCategory::Usb, "site %s: unit %u arrived", m_label.c_str(), number);
    // As the arrival callback does; the registry merges a unit it knows by name.
    SystemRegistry::Instance()->AddSystem(system);
    PostSystemsChanged();
}

void RemoteSite::UnitAway(std::uint32_t number) {
    const auto found = m_units.find(number);
    if (found == m_units.end() || found->second.device == nullptr) return;
    FarUnit& unit = found->second;
    // Gone first, so that the removal's wait for a write in flight ends at once.
    unit.device->Disconnect();
    SystemRegistry::Instance()->OnDeviceDetached(unit.node);
    delete unit.node;
    unit.device->DropLayerReference();
    unit.device = nullptr;
    unit.node = nullptr;
    Log(LogCategory::Usb, "site %s: unit %u away", m_label.c_str(), number);
    PostSystemsChanged();
}

void RemoteSite::AllUnitsAway() {
    for (auto& [number, unit] : m_units) UnitAway(number);
    m_units.clear();
}
