// The frames waiting to go to one site over its ssh link. Any thread queues (the window
// thread closing a unit, a unit's reader granting credit, its writer sending a line) and
// returns at once; the site's thread writes them out when the link takes them.
#pragma once

#include <mutex>
#include <string>

#include "platform/WakeUp.h"
#include "remote/RemoteProtocol.h"

class FrameOutbox {
public:
    FrameOutbox();
    ~FrameOutbox();
    FrameOutbox(const FrameOutbox&) = delete;
    FrameOutbox& operator=(const FrameOutbox&) = delete;

    bool Valid() const { return m_wake.Valid(); }
    // Readable while frames wait.
    Platform::Waitable Wake() const { return m_wake.Watch(); }
    void Queue(const Remote::Frame& frame);
    void QueueData(std::uint32_t unit, std::string_view bytes);
    // The site's thread: appends every waiting byte to `out`.
    void TakeAll(std::string& out);

private:
    Platform::WakeUp m_wake;
    std::mutex m_mutex;  // guards what follows
    std::string m_bytes;
    bool m_woken = false;
};
