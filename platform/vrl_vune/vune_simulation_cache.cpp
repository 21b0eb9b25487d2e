/*
 * Keeps simulation results in shards chosen by the key's hash, each with its own mutex, map and
 * byte count, so threads working on different shards do not wait for each other. A caller adds
 * words to a key, calls finish, tries find and, after a miss, runs the simulation and calls
 * insert. The shard and the map's bucket both come from the stored hash, so finish must follow the
 * last add.
 */
#include "vrl_vune/vune_simulation_cache.h"

#include <bit>

namespace {

std::uint64_t vune_cache_mix(std::uint64_t h, std::uint64_t word)
{
    h ^= word + 0x9e3779b97f4a7c15ull + (h << 6) + (h >> 2);
    h ^= h >> 31;
    h *= 0xbf58476d1ce4e5b9ull;
    return h;
}

// What an entry takes besides its words and points: the node of the map,
// the vectors' headers and the allocator's bookkeeping.
constexpr std::size_t VUNE_CACHE_ENTRY_OVERHEAD = 256;

std::size_t vune_cache_entry_bytes(const VUNE_SIMULATION_CACHE::KEY& key, const VUNE_SIMULATION_RESULT& result)
{
    std::size_t bytes = VUNE_CACHE_ENTRY_OVERHEAD + key.words.size() * sizeof(std::uint64_t) +
                        (result.delays.size() + result.slews.size()) * sizeof(double);
    for (const auto& record : result.records) bytes += 32 + record.size() * sizeof(VUNE_WAVEFORM::POINT);
    return bytes;
}

} // namespace

void VUNE_SIMULATION_CACHE::KEY::add(double value) { words.push_back(std::bit_cast<std::uint64_t>(value)); }

// The upper half of the word is zero, so a float and a double of the same nonzero value give
// different words.
void VUNE_SIMULATION_CACHE::KEY::add(float value) { words.push_back(std::bit_cast<std::uint32_t>(value)); }

void VUNE_SIMULATION_CACHE::KEY::finish()
{
    std::uint64_t h = words.size();
    for (std::uint64_t w : words) h = vune_cache_mix(h, w);
    hash = h;
}

VUNE_SIMULATION_CACHE::VUNE_SIMULATION_CACHE(std::size_t max_bytes) : m_max_bytes(max_bytes) {}

void VUNE_SIMULATION_CACHE::set_max_bytes(std::size_t max_bytes)
{
    clear();
    m_max_bytes = max_bytes;
}

bool VUNE_SIMULATION_CACHE::find(const KEY& key, VUNE_SIMULATION_RESULT& result) const
{
    if (m_max_bytes == 0) return false;
    SHARD& shard = shard_of(key);
    {
        std::lock_guard<std::mutex> lock(shard.mutex);
        const auto it = shard.entries.find(key);
        if (it != shard.entries.end()) {
            // Copied under the lock, because an insert from another thread may empty the shard.
            result = it->second;
            m_hits.fetch_add(1, std::memory_order_relaxed);
            return true;
        }
    }
    m_misses.fetch_add(1, std::memory_order_relaxed);
    return false;
}

void VUNE_SIMULATION_CACHE::insert(const KEY& key, const VUNE_SIMULATION_RESULT& result)
{
    if (m_max_bytes == 0) return;
    const std::size_t bytes = vune_cache_entry_bytes(key, result);
    const std::size_t share = m_max_bytes / s_num_shards;
    // Such an entry would not fit even an empty shard; leaving here spares the entries already
    // there. With the default 8 MiB the share is 512 KiB.
    if (bytes > share) return;
    SHARD& shard = shard_of(key);
    std::lock_guard<std::mutex> lock(shard.mutex);
    if (shard.bytes + bytes > share) {
        shard.entries.clear();
        shard.bytes = 0;
    }
    // An existing key keeps its entry and adds no bytes, so the count matches the map.
    if (shard.entries.emplace(key, result).second) shard.bytes += bytes;
}

void VUNE_SIMULATION_CACHE::clear()
{
    for (SHARD& shard : m_shards) {
        std::lock_guard<std::mutex> lock(shard.mutex);
        shard.entries.clear();
        shard.bytes = 0;
    }
}

// Locks one shard at a time, so the sum is not a snapshot while other threads insert.
std::size_t VUNE_SIMULATION_CACHE::get_bytes() const
{
    std::size_t bytes = 0;
    for (const SHARD& shard : m_shards) {
        std::lock_guard<std::mutex> lock(shard.mutex);
        bytes += shard.bytes;
    }
    return bytes;
}
