// Received blocks that wait for the terminal: the reader thread adds, the user-interface thread
// takes them all at once. One window message per batch is enough, because the adder learns
// whether the batch was empty before.
#pragma once

#include <cstddef>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class PendingBatch {
public:
    using Blocks = std::vector<std::unique_ptr<std::string>>;

    PendingBatch() = default;
    PendingBatch(const PendingBatch&) = delete;
    PendingBatch& operator=(const PendingBatch&) = delete;

    // Takes ownership of `block`. True when the batch was empty before: the caller then posts.
    bool Add(std::string* block);
    // Every waiting block, in arrival order; the batch is empty afterwards.
    Blocks Take();

private:
    std::mutex m_mutex;
    Blocks m_blocks;
};

// The bytes of all blocks, zero bytes included.
std::size_t TotalBytes(const PendingBatch::Blocks& blocks);
