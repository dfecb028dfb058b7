// Records what a driver of the USB library layer reports, for tests on either backend.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "usblib/UsbLib.h"

class AttachRecorder {
public:
    enum class Kind { Attach, Detach };
    struct Report {
        Kind kind;
        UsbDeviceHandle device;
        UsbDeviceDescription description;  // attach only
        std::thread::id thread;
    };

    // Decides each arrival; accepts all unless set. Runs on the layer's thread.
    std::function<bool(UsbDeviceHandle, const UsbDeviceDescription&)> decide;

    UsbEventTable Table() { return UsbEventTable{&OnAttach, &OnDetach, nullptr, this}; }

    // Waits (bounded) until at least `count` reports have come; returns false if they did not.
    bool WaitForReports(std::size_t count, std::chrono::seconds limit = std::chrono::seconds(20)) {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, limit, [&] { return m_reports.size() >= count; });
    }

    std::vector<Report> Reports() const {
        std::lock_guard lock(m_mutex);
        return m_reports;
    }

    std::size_t Count() const {
        std::lock_guard lock(m_mutex);
        return m_reports.size();
    }

private:
    static bool OnAttach(UsbDeviceHandle device, const UsbDeviceDescription* description,
                         void* user) {
        auto* self = static_cast<AttachRecorder*>(user);
        const bool accept = !self->decide || self->decide(device, *description);
        self->Add({Kind::Attach, device, *description, std::this_thread::get_id()});
        return accept;
    }

    static void OnDetach(UsbDeviceHandle device, void* user) {
        static_cast<AttachRecorder*>(user)->Add(
            {Kind::Detach, device, {}, std::this_thread::get_id()});
    }

    void Add(Report report) {
        {
            std::lock_guard lock(m_mutex);
            m_reports.push_back(std::move(report));
        }
        m_changed.notify_all();
    }

    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<Report> m_reports;
};
