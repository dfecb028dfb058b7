/*
 * Observers that store what they are told so that a test can check it later. Callbacks append
 * under the object's mutex and getters return copies or counts under the same mutex, so one thread
 * may read while another reports.
 */
#include "Recorders.h"

// Takes over the string: it is copied, then deleted, so the caller must pass one made with new and
// not touch it again.
void RecordingSystemObserver::OnSystemData(std::string* text) {
    std::lock_guard lock(mutex);
    blocks.push_back(*text);
    delete text;
}

std::vector<std::string> RecordingSystemObserver::Blocks() const {
    std::lock_guard lock(mutex);
    return blocks;
}

std::string RecordingSystemObserver::Text() const {
    std::lock_guard lock(mutex);
    std::string text;
    for (const auto& block : blocks) text += block;
    return text;
}

std::size_t RecordingSystemObserver::BlockCount() const {
    std::lock_guard lock(mutex);
    return blocks.size();
}

void RecordingStateObserver::OnConnectionStateChanged(bool connected) {
    std::lock_guard lock(mutex);
    states.push_back(connected);
}

std::vector<bool> RecordingStateObserver::States() const {
    std::lock_guard lock(mutex);
    return states;
}

std::size_t RecordingStateObserver::Count() const {
    std::lock_guard lock(mutex);
    return states.size();
}

void RecordingReceiveObserver::OnReceive(const char* data, int length) {
    std::lock_guard lock(mutex);
    blocks.emplace_back(data, static_cast<std::size_t>(length));
    // Reads one byte past the block, so the buffer must hold it: for length 3 that is data[3]. One
    // miss clears the flag, and no later block sets it again.
    if (data[length] != '\0') allTerminated = false;
}

std::vector<std::string> RecordingReceiveObserver::Blocks() const {
    std::lock_guard lock(mutex);
    return blocks;
}

std::size_t RecordingReceiveObserver::BlockCount() const {
    std::lock_guard lock(mutex);
    return blocks.size();
}

bool RecordingReceiveObserver::AllTerminated() const {
    std::lock_guard lock(mutex);
    return allTerminated;
}

void RecordingSendFailures::OnSendFailed(SendFailure reason) {
    std::lock_guard lock(mutex);
    reasons.push_back(reason);
}

std::vector<SendFailure> RecordingSendFailures::Reasons() const {
    std::lock_guard lock(mutex);
    return reasons;
}

std::size_t RecordingSendFailures::Count() const {
    std::lock_guard lock(mutex);
    return reasons.size();
}
