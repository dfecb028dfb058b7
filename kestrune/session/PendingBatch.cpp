#include "session/PendingBatch.h"

#include <iterator>

bool PendingBatch::Add(std::string* block, std::int64_t arrivalMs) {
    return AddLocked(std::unique_ptr<std::string>(block), arrivalMs, nullptr);
}

bool PendingBatch::Add(std::string* block, std::int64_t (*now)()) {
    return AddLocked(std::unique_ptr<std::string>(block), 0, now);
}

bool PendingBatch::AddLocked(std::unique_ptr<std::string> owned, std::int64_t arrivalMs,
                             std::int64_t (*now)()) {
    const bool join = m_join.load(std::memory_order_relaxed);
    // Unjoined, every block is dated: before the lock, which the taker waits for.
    if (now != nullptr && !join) {
        arrivalMs = now();
        now = nullptr;
    }
    std::unique_ptr<std::string> spent;  // freed once the lock is released
    const std::lock_guard lock(m_mutex);
    const bool cutAtEnd = !m_cuts.empty() && m_cuts.back() == m_blocks.size();
    if (join && !m_blocks.empty() && !cutAtEnd) {
        m_blocks.back()->append(*owned);
        spent = std::move(owned);
    } else {
        if (join && m_spare != nullptr) {
            m_spare->assign(*owned);
            spent = std::move(owned);
            owned = std::move(m_spare);
        }
        m_blocks.push_back(std::move(owned));
        m_arrivals.push_back(now != nullptr ? now() : arrivalMs);
    }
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

PendingBatch::Blocks PendingBatch::Take(Arrivals* arrivals, std::size_t maxBytes) {
    Blocks taken;
    Arrivals times;
    {
        const std::lock_guard lock(m_mutex);
        const std::size_t limit = m_cuts.empty() ? m_blocks.size() : m_cuts.front();
        std::size_t count = 0;
        for (std::size_t bytes = 0; count < limit && (count == 0 || bytes < maxBytes); ++count) {
            bytes += m_blocks[count]->size();
        }
        for (std::size_t& cut : m_cuts) cut -= count;
        if (count == m_blocks.size()) {
            taken.swap(m_blocks);
            times.swap(m_arrivals);
        } else {
            const auto blocksEnd = m_blocks.begin() + static_cast<std::ptrdiff_t>(count);
            const auto timesEnd = m_arrivals.begin() + static_cast<std::ptrdiff_t>(count);
            taken.assign(std::make_move_iterator(m_blocks.begin()),
                         std::make_move_iterator(blocksEnd));
            times.assign(m_arrivals.begin(), timesEnd);
            m_blocks.erase(m_blocks.begin(), blocksEnd);
            m_arrivals.erase(m_arrivals.begin(), timesEnd);
        }
    }
    if (arrivals != nullptr) {
        *arrivals = std::move(times);
    }
    return taken;
}

void PendingBatch::Cut() {
    const std::lock_guard lock(m_mutex);
    m_cuts.push_back(m_blocks.size());
}

bool PendingBatch::AtCut() const {
    const std::lock_guard lock(m_mutex);
    return !m_cuts.empty() && m_cuts.front() == 0;
}

bool PendingBatch::PassCut() {
    const std::lock_guard lock(m_mutex);
    if (m_cuts.empty() || m_cuts.front() != 0) return false;
    m_cuts.pop_front();
    return true;
}

void PendingBatch::JoinBlocks() { m_join.store(true, std::memory_order_relaxed); }

void PendingBatch::GiveBack(std::unique_ptr<std::string> block) {
    // An unusually large buffer is not kept.
    constexpr std::size_t kKeptCapacity = std::size_t{4} << 20;
    if (block == nullptr || block->capacity() > kKeptCapacity) return;
    block->clear();
    if (!m_join.load(std::memory_order_relaxed)) return;
    const std::lock_guard lock(m_mutex);
    m_spare = std::move(block);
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
