// Received blocks that wait for the terminal: the reader thread adds, the user-interface thread
// takes them, a bounded share at a time. The batch is awake from the first block added after a rest
// until the taker rests it again; only that first block asks the caller to post, so a steady stream
// costs one window message in all, however many blocks it brings, and the taker decides how often
// it takes.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class PendingBatch {
public:
    using Blocks = std::vector<std::unique_ptr<std::string>>;
    // Per block, when it arrived: wall clock, ms since the epoch.
    using Arrivals = std::vector<std::int64_t>;

    PendingBatch() = default;
    PendingBatch(const PendingBatch&) = delete;
    PendingBatch& operator=(const PendingBatch&) = delete;

    // Takes ownership of `block`, which arrived at `arrivalMs`. True when the batch was resting:
    // the caller then posts.
    bool Add(std::string* block, std::int64_t arrivalMs = 0);
    // As above, dated by `now()` (ms since the epoch), read only when the block is not joined to
    // another (see JoinBlocks).
    bool Add(std::string* block, std::int64_t (*now)());
    // The waiting blocks in arrival order, up to the first that brings the bytes taken to
    // `maxBytes` (one block at least), so that one take never keeps the window long; the batch
    // stays awake. `arrivals`, when given, receives each block's arrival time.
    Blocks Take(Arrivals* arrivals = nullptr, std::size_t maxBytes = SIZE_MAX);
    // Rests the batch if no block waits, so that the next Add asks for a post again; false (and
    // still awake) when blocks wait, which the taker then takes.
    bool Rest();
    bool IsEmpty() const;

    // Before the first Add: from now on a block added while others wait is appended to the last of
    // them (and freed by the adder), keeping that one's arrival time: for a taker that needs no
    // time per block and joins them anyway, so that a fast stream of small blocks costs one copy
    // each and no allocation on the taker's side.
    void JoinBlocks();
    // A taken block whose buffer the next first block may reuse (with JoinBlocks).
    void GiveBack(std::unique_ptr<std::string> block);

    // Marks the end of the blocks added so far (a change of the unit's state, on the thread that
    // reports it): no block is joined across the cut, and Take stops there until the taker has
    // passed it.
    void Cut();
    // Every block before the first cut has been taken.
    bool AtCut() const;
    // Takes the first cut away once AtCut; false when there was none to pass.
    bool PassCut();

private:
    // Takes the lock; `now`, when given, dates the block instead of `arrivalMs`.
    bool AddLocked(std::unique_ptr<std::string> owned, std::int64_t arrivalMs,
                   std::int64_t (*now)());

    mutable std::mutex m_mutex;
    Blocks m_blocks;
    Arrivals m_arrivals;
    bool m_awake = false;
    // Set once, before the blocks come; read without the lock.
    std::atomic<bool> m_join{false};
    std::unique_ptr<std::string> m_spare;  // with m_join: an empty buffer for the next first block
    std::deque<std::size_t> m_cuts;        // blocks before each cut, counted from the front
};

// The bytes of all blocks, zero bytes included.
std::size_t TotalBytes(const PendingBatch::Blocks& blocks);
