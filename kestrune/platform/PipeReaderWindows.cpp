#include "platform/PipeReaderWindows.h"

#include <windows.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

namespace Platform {

namespace {

constexpr DWORD kBlock = 64 * 1024;

}  // namespace

struct PipeReader::State {
    HANDLE handle = nullptr;
    bool ownsHandle = false;
    HANDLE ready = nullptr;  // manual reset: set while bytes, the end or a failure wait
    std::mutex mutex;        // guards what follows
    std::condition_variable taken;
    std::vector<char> bytes;
    std::size_t offset = 0;
    bool ended = false;
    int error = 0;
    bool started = false;

    ~State() {
        if (ready != nullptr) ::CloseHandle(ready);
        if (ownsHandle && handle != nullptr) ::CloseHandle(handle);
    }
};

namespace {

// Runs until the input ends; it holds the state, so the reader may be gone before it.
// Under the mutex only between reads: a read blocks without it.
void ReadAhead(const std::shared_ptr<PipeReader::State>& state) {
    const HANDLE input = state->handle;
    std::vector<char> block(kBlock);
    for (;;) {
        DWORD count = 0;
        const bool read = input != nullptr && input != INVALID_HANDLE_VALUE &&
                          ::ReadFile(input, block.data(), kBlock, &count, nullptr);
        const DWORD failure = read ? 0 : ::GetLastError();
        std::unique_lock lock(state->mutex);
        if (!read || count == 0) {
            // A pipe whose writer has gone ends the input as end of file does.
            state->ended = true;
            if (!read && failure != ERROR_BROKEN_PIPE && failure != ERROR_HANDLE_EOF &&
                input != nullptr && input != INVALID_HANDLE_VALUE) {
                state->error = EIO;
            }
            ::SetEvent(state->ready);
            return;
        }
        state->bytes.assign(block.data(), block.data() + count);
        state->offset = 0;
        ::SetEvent(state->ready);
        state->taken.wait(lock, [&state] { return state->offset == state->bytes.size(); });
    }
}

}  // namespace

PipeReader::PipeReader(HANDLE handle, bool takeOver) : m_state(std::make_shared<State>()) {
    m_state->handle = handle;
    m_state->ownsHandle = takeOver;
    m_state->ready = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
}

PipeReader::~PipeReader() = default;

Waitable PipeReader::Watch() {
    if (m_state->ready == nullptr) return {};
    std::lock_guard lock(m_state->mutex);
    if (!m_state->started) {
        m_state->started = true;
        std::thread([state = m_state] { ReadAhead(state); }).detach();
    }
    return Waitable{reinterpret_cast<std::intptr_t>(m_state->ready)};
}

long PipeReader::Read(char* buffer, std::size_t size) {
    Watch();
    std::unique_lock lock(m_state->mutex);
    // Blocks as read(2) does when nothing waits.
    while (m_state->offset == m_state->bytes.size() && !m_state->ended) {
        lock.unlock();
        ::WaitForSingleObject(m_state->ready, INFINITE);
        lock.lock();
        if (m_state->offset == m_state->bytes.size() && !m_state->ended) {
            ::ResetEvent(m_state->ready);
        }
    }
    if (m_state->offset == m_state->bytes.size()) {
        if (m_state->error != 0) {
            errno = m_state->error;
            return -1;
        }
        return 0;
    }
    const std::size_t count = std::min(size, m_state->bytes.size() - m_state->offset);
    std::memcpy(buffer, m_state->bytes.data() + m_state->offset, count);
    m_state->offset += count;
    if (m_state->offset == m_state->bytes.size()) {
        ::ResetEvent(m_state->ready);
        m_state->taken.notify_one();
    }
    return static_cast<long>(count);
}

}  // namespace Platform
