/*
 * Gathers encoded frames from several threads into one byte string and wakes the sending thread
 * through an eventfd.
 */
#include "sites/FrameOutbox.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <cstdint>

#include "remote/FrameCodec.h"

FrameOutbox::FrameOutbox() : m_wakeFd(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

FrameOutbox::~FrameOutbox() {
    if (m_wakeFd >= 0) ::close(m_wakeFd);
}

void FrameOutbox::Queue(const Remote::Frame& frame) {
    std::lock_guard lock(m_mutex);
    Remote::AppendFrame(frame, m_bytes);
    // One wake-up covers all frames queued until TakeAll, which resets counter and flag under the
    // same lock; were they to disagree, a frame could wait with nothing to end the poll.
    if (!m_woken) {
        m_woken = true;
        const std::uint64_t one = 1;
        [[maybe_unused]] const ssize_t ignored = ::write(m_wakeFd, &one, sizeof one);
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
    if (m_woken) {
        std::uint64_t count = 0;
        [[maybe_unused]] const ssize_t ignored = ::read(m_wakeFd, &count, sizeof count);
        m_woken = false;
    }
}
