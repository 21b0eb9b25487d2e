/*
 * Implements a hash map that keeps records and flags in two parallel vectors. Lookup, erasure and
 * insertion share one probe, which yields the key's slot or the empty slot that ends its chain.
 * Erasing leaves a marker so that chains through the slot stay intact. Insertion checks the load
 * first and rebuilds the table when needed, which also drops the markers.
 */
#include "fitter/holma/holma_id_map.h"

#include <utility>

namespace {

// Slots needed for N entries at no more than three quarters full.
std::uint64_t slots_for(std::uint64_t entries) { return (4 * entries + 2) / 3; }

std::uint32_t next_power_of_two(std::uint64_t at_least)
{
    std::uint64_t capacity = 1;
    while (capacity < at_least) capacity <<= 1;
    return std::uint32_t(capacity);
}

} // namespace

std::uint32_t HOLMA_ID_MAP::probe(std::uint32_t key) const
{
    const std::uint32_t mask = capacity() - 1;
    std::uint32_t slot = (key * 37u) & mask;
    // The growing steps reach every slot of a power-of-two table: from 0 with 8 slots they go 0,
    // 1, 3, 6, 2, 7, 5, 4. The loop ends because insertion always leaves an empty slot.
    for (std::uint32_t step = 1;; ++step) {
        std::uint8_t flags = m_flags[slot];
        if (flags == 0 || m_records[slot].key == key) return slot;
        slot = (slot + step) & mask;
    }
}

bool HOLMA_ID_MAP::exists(std::uint32_t key) const { return find(key) != nullptr; }

const std::int32_t* HOLMA_ID_MAP::find(std::uint32_t key) const
{
    if (m_records.empty()) return nullptr;
    std::uint32_t slot = probe(key);
    // The pointer goes into m_records, so a rebuild invalidates it.
    return (m_flags[slot] & OCCUPIED) ? &m_records[slot].value : nullptr;
}

bool HOLMA_ID_MAP::erase(std::uint32_t key)
{
    if (m_records.empty()) return false;
    std::uint32_t slot = probe(key);
    if (!(m_flags[slot] & OCCUPIED)) return false;
    // The key stays in the slot, so that inserting it again lands here.
    m_flags[slot] = DELETED;
    --m_count;
    ++m_num_deleted;
    return true;
}

void HOLMA_ID_MAP::rebuild(std::uint32_t entries)
{
    HOLMA_ID_MAP fresh;
    std::uint32_t capacity = next_power_of_two(slots_for(entries));
    fresh.m_records.assign(capacity, HOLMA_ID_MAP_RECORD{0, 0});
    fresh.m_flags.assign(capacity, 0);
    // The new capacity fits all entries and no slot is marked deleted, so these insertions do not
    // rebuild again.
    for (std::uint32_t slot = 0; slot < this->capacity(); ++slot)
        if (m_flags[slot] & OCCUPIED) holma_id_map_insert_record(fresh, m_records[slot]);
    *this = std::move(fresh);
}

bool holma_id_map_insert_record(HOLMA_ID_MAP& map, HOLMA_ID_MAP_RECORD record)
{
    const std::uint64_t entries = std::uint64_t(map.m_count) + 1;
    // With three entries in 4 slots, a fourth needs (16 + 2) / 3 = 6, so the table grows to 8.
    // This precedes the key lookup, so even an insertion that returns false may move the records.
    if (slots_for(entries) > map.capacity() || std::uint64_t(map.m_num_deleted) * 8 >= map.capacity())
        map.rebuild(std::uint32_t(entries));

    std::uint32_t slot = map.probe(record.key);
    std::uint8_t& flags = map.m_flags[slot];
    if (flags & HOLMA_ID_MAP::OCCUPIED) return false;
    // Only a slot that really held an erased entry gives back a deleted slot;
    // an empty slot never counted as one.
    if (flags & HOLMA_ID_MAP::DELETED) --map.m_num_deleted;
    flags = HOLMA_ID_MAP::OCCUPIED;
    map.m_records[slot] = record;
    ++map.m_count;
    return true;
}

bool holma_utpl_gid_map_insert(HOLMA_ID_MAP& map, std::uint32_t key, std::int32_t value)
{
    return holma_id_map_insert_record(map, HOLMA_ID_MAP_RECORD{key, value});
}
