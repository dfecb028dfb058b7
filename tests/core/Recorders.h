// Test doubles that record what the transport and the USB callbacks tell the windows.
#pragma once

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include "PollUntil.h"
#include "unit/ConnectionStateObserver.h"
#include "unit/ReceiveObserver.h"
#include "unit/SendFailureObserver.h"
#include "unit/SystemObserver.h"
#include "usb/UnitListWindow.h"

class RecordingSystemObserver final : public SystemObserver {
public:
    void OnSystemData(std::string* text) override;
    std::vector<std::string> Blocks() const;
    std::string Text() const;
    std::size_t BlockCount() const;

private:
    mutable std::mutex m_mutex;
    std::vector<std::string> m_blocks;
};

class RecordingStateObserver final : public ConnectionStateObserver {
public:
    void OnConnectionStateChanged(bool connected) override;
    std::vector<bool> States() const;
    std::size_t Count() const;

private:
    mutable std::mutex m_mutex;
    std::vector<bool> m_states;
};

// Records each block as the reader hands it over, and whether a zero byte followed it.
class RecordingReceiveObserver final : public ReceiveObserver {
public:
    void OnReceive(const char* data, int length) override;
    std::vector<std::string> Blocks() const;
    std::size_t BlockCount() const;
    bool AllTerminated() const;

private:
    mutable std::mutex m_mutex;
    std::vector<std::string> m_blocks;
    bool m_allTerminated = true;
};

class RecordingSendFailures final : public SendFailureObserver {
public:
    void OnSendFailed(SendFailure reason) override;
    void OnLineWritten() override;
    std::vector<SendFailure> Reasons() const;
    std::size_t Count() const;
    // Every report in order: W written, F not written.
    std::string Course() const;

private:
    mutable std::mutex m_mutex;
    std::vector<SendFailure> m_reasons;
    std::string m_course;
};

class RecordingUnitListWindow final : public UnitListWindow {
public:
    void PostSystemsChanged() override { m_posts.fetch_add(1); }
    int Posts() const { return m_posts.load(); }

private:
    std::atomic<int> m_posts{0};
};
