// The frames waiting to go to one site over its ssh link. Any thread queues (the window
// thread closing a unit, a unit's reader granting credit, its writer sending a line) and
// returns at once; the site's thread writes them out when the link takes them.
#pragma once

#include <mutex>
#include <string>

#include "remote/RemoteProtocol.h"

class FrameOutbox {
public:
    FrameOutbox();
    ~FrameOutbox();
    FrameOutbox(const FrameOutbox&) = delete;
    FrameOutbox& operator=(const FrameOutbox&) = delete;

    bool Valid() const { return m_wakeFd >= 0; }
    // Readable while frames wait.
    int WakeFd() const { return m_wakeFd; }
    void Queue(const Remote::Frame& frame);
    void QueueData(std::uint32_t unit, std::string_view bytes);
    // The site's thread: appends every waiting byte to `out`.
    void TakeAll(std::string& out);

private:
    int m_wakeFd = -1;
    std::mutex m_mutex;  // guards what follows
    std::string m_bytes;
    bool m_woken = false;
};
