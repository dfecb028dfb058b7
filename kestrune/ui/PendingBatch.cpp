#include "ui/PendingBatch.h"

bool PendingBatch::Add(std::string* block) {
    std::unique_ptr<std::string> owned(block);
    const std::lock_guard lock(m_mutex);
    const bool wasEmpty = m_blocks.empty();
    m_blocks.push_back(std::move(owned));
    return wasEmpty;
}

PendingBatch::Blocks PendingBatch::Take() {
    Blocks taken;
    const std::lock_guard lock(m_mutex);
    taken.swap(m_blocks);
    return taken;
}

std::size_t TotalBytes(const PendingBatch::Blocks& blocks) {
    std::size_t total = 0;
    for (const auto& block : blocks) {
        total += block->size();
    }
    return total;
}
