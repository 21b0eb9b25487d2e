#include "vrl_roz/roz_chunked_table.h"

#include <iterator>
#include <utility>
#include <vector>

namespace {

// The blocks of tables gone, kept for the next ones, each with the entry
// size of the table that left it.
struct ROZ_KEPT_BLOCKS {
    std::mutex mutex;
    std::vector<std::pair<void*, std::size_t>> blocks;
};

ROZ_KEPT_BLOCKS& roz_kept_blocks()
{
    // Never destroyed: tables of static netlists may go after it would.
    static ROZ_KEPT_BLOCKS* kept = new ROZ_KEPT_BLOCKS;
    return *kept;
}

} // namespace

void* roz_take_kept_table_block(std::size_t entry_bytes, bool& ready) noexcept
{
    ready = false;
    ROZ_KEPT_BLOCKS& kept = roz_kept_blocks();
    if (!kept.mutex.try_lock()) roz_wait_for_held_lock(kept.mutex, 0);
    const std::lock_guard<std::mutex> hold(kept.mutex, std::adopt_lock);
    if (kept.blocks.empty()) return nullptr;
    // The latest block of a table with entries of this size, else the latest.
    auto taken = kept.blocks.end() - 1;
    for (auto at = kept.blocks.rbegin(); at != kept.blocks.rend(); ++at) {
        if (at->second != entry_bytes) continue;
        taken = std::next(at).base();
        ready = true;
        break;
    }
    void* block = taken->first;
    kept.blocks.erase(taken);
    return block;
}

bool roz_keep_table_block(void* block, std::size_t entry_bytes) noexcept
{
    if (block == nullptr) return true;
    ROZ_KEPT_BLOCKS& kept = roz_kept_blocks();
    const std::lock_guard<std::mutex> hold(kept.mutex);
    if (kept.blocks.size() >= ROZ_KEPT_TABLE_BLOCKS) return false;
    try {
        kept.blocks.emplace_back(block, entry_bytes);
    } catch (...) {
        return false;
    }
    return true;
}

std::size_t roz_release_kept_table_blocks() noexcept
{
    std::vector<std::pair<void*, std::size_t>> blocks;
    {
        ROZ_KEPT_BLOCKS& kept = roz_kept_blocks();
        const std::lock_guard<std::mutex> hold(kept.mutex);
        blocks.swap(kept.blocks);
    }
    for (const auto& [block, entry_bytes] : blocks) vek_detail::unmap_huge(block, vek_detail::HUGE_PAGE_BYTES);
    return blocks.size();
}

std::size_t roz_num_kept_table_blocks() noexcept
{
    ROZ_KEPT_BLOCKS& kept = roz_kept_blocks();
    const std::lock_guard<std::mutex> hold(kept.mutex);
    return kept.blocks.size();
}
