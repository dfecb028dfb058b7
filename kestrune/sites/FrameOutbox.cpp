/*
 * Encodes frames into one shared byte buffer; the first since a take raises the wake-up, and the
 * next take lowers it.
 */
#include "sites/FrameOutbox.h"

#include <cstdint>

#include "remote/FrameCodec.h"

FrameOutbox::FrameOutbox() = default;

FrameOutbox::~FrameOutbox() = default;

void FrameOutbox::Queue(const Remote::Frame& frame) {
    std::lock_guard lock(m_mutex);
    Remote::AppendFrame(frame, m_bytes);
    if (!m_woken) {
        m_woken = true;
        m_wake.Signal();
    }
}

void FrameOutbox::QueueData(std::uint32_t unit, std::string_view bytes) {
    Remote::Frame frame;
    frame.type = Remote::FrameType::Data;
    frame.unit = unit;
    frame.bytes = std::string(bytes);
    Queue(frame);
}

void FrameOutbox::TakeAll(std::string& out) {
    std::lock_guard lock(m_mutex);
    out += m_bytes;
    m_bytes.clear();
    // Still under the lock: a frame queued between emptying the buffer and this clearing would
    // wait with no signal.
    if (m_woken) {
        m_wake.Clear();
        m_woken = false;
    }
}
