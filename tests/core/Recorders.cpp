/*
 * Keeps what observer callbacks deliver so that a test can read it later from its own thread. The
 * callbacks append in arrival order, and the getters return copies taken under the same per-object
 * mutex, so a test may poll while another thread is still reporting. Nothing is ever cleared, so a
 * count or a list covers the recorder's whole lifetime.
 */
#include "Recorders.h"

void RecordingSystemObserver::OnSystemData(std::string* text) {
    std::lock_guard lock(m_mutex);
    m_blocks.push_back(*text);
    // The callback owns the heap string it is given, so it frees it once the bytes are copied.
    delete text;
}

std::vector<std::string> RecordingSystemObserver::Blocks() const {
    std::lock_guard lock(m_mutex);
    return m_blocks;
}

std::string RecordingSystemObserver::Text() const {
    std::lock_guard lock(m_mutex);
    std::string text;
    for (const auto& block : m_blocks) text += block;
    return text;
}

std::size_t RecordingSystemObserver::BlockCount() const {
    std::lock_guard lock(m_mutex);
    return m_blocks.size();
}

void RecordingStateObserver::OnConnectionStateChanged(bool connected) {
    std::lock_guard lock(m_mutex);
    m_states.push_back(connected);
}

std::vector<bool> RecordingStateObserver::States() const {
    std::lock_guard lock(m_mutex);
    return m_states;
}

std::size_t RecordingStateObserver::Count() const {
    std::lock_guard lock(m_mutex);
    return m_states.size();
}

void RecordingReceiveObserver::OnReceive(const char* data, int length) {
    std::lock_guard lock(m_mutex);
    m_blocks.emplace_back(data, static_cast<std::size_t>(length));
    // Reads the byte just past the block, so the caller must keep length + 1 bytes readable. One
    // missing terminator leaves the flag false for good.
    if (data[length] != '\0') m_allTerminated = false;
}

std::vector<std::string> RecordingReceiveObserver::Blocks() const {
    std::lock_guard lock(m_mutex);
    return m_blocks;
}

std::size_t RecordingReceiveObserver::BlockCount() const {
    std::lock_guard lock(m_mutex);
    return m_blocks.size();
}

bool RecordingReceiveObserver::AllTerminated() const {
    std::lock_guard lock(m_mutex);
    return m_allTerminated;
}

void RecordingSendFailures::OnSendFailed(SendFailure reason) {
    std::lock_guard lock(m_mutex);
    m_reasons.push_back(reason);
    // Appended under the same lock as the reason, so both records agree: a written line and then a
    // failed one give "WF" and one reason.
    m_course += 'F';
}

void RecordingSendFailures::OnLineWritten() {
    std::lock_guard lock(m_mutex);
    m_course += 'W';
}

std::string RecordingSendFailures::Course() const {
    std::lock_guard lock(m_mutex);
    return m_course;
}

std::vector<SendFailure> RecordingSendFailures::Reasons() const {
    std::lock_guard lock(m_mutex);
    return m_reasons;
}

std::size_t RecordingSendFailures::Count() const {
    std::lock_guard lock(m_mutex);
    return m_reasons.size();
}
