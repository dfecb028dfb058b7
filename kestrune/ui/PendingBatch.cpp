/*
 * Gathers blocks under one mutex and hands them all over by swapping the vectors, so the lock is
 * held briefly. Add reports true when the batch was at rest, and Rest fails while a block waits,
 * so one added just before it is not left without notice.
 */
#include "ui/PendingBatch.h"

bool PendingBatch::Add(std::string* block, std::int64_t arrivalMs) {
    // Owned before anything can throw.
    std::unique_ptr<std::string> owned(block);
    const std::lock_guard lock(m_mutex);
    m_blocks.push_back(std::move(owned));
    m_arrivals.push_back(arrivalMs);
    const bool wasResting = !m_awake;
    m_awake = true;
    return wasResting;
}

bool PendingBatch::Rest() {
    const std::lock_guard lock(m_mutex);
    if (!m_blocks.empty()) {
        return false;
    }
    m_awake = false;
    return true;
}

PendingBatch::Blocks PendingBatch::Take(Arrivals* arrivals) {
    Blocks taken;
    Arrivals times;
    {
        const std::lock_guard lock(m_mutex);
        taken.swap(m_blocks);
        times.swap(m_arrivals);
    }
    if (arrivals != nullptr) {
        *arrivals = std::move(times);
    }
    return taken;
}

bool PendingBatch::IsEmpty() const {
    const std::lock_guard lock(m_mutex);
    return m_blocks.empty();
}

std::size_t TotalBytes(const PendingBatch::Blocks& blocks) {
    std::size_t total = 0;
    for (const auto& block : blocks) {
        total += block->size();
    }
    return total;
}
