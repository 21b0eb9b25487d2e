#pragma once
// Open-addressing map from 32-bit routing ids to 32-bit values. The capacity
// is a power of two (0 before the first insertion); each slot holds one
// record and two flags, occupied and deleted. Lookups and insertions probe
// from key * 37 with growing steps (+1, +2, +3, ...), masked by the capacity.
#include "fitter/holma/holma_export.h"

#include <cstdint>
#include <vector>

// One slot's record: key and value, one 64-bit unit.
struct HOLMA_ID_MAP_RECORD {
    std::uint32_t key;
    std::int32_t value;
};
static_assert(sizeof(HOLMA_ID_MAP_RECORD) == 8);

class HOLMA_EXPORT HOLMA_ID_MAP {
public:
    std::uint32_t size() const { return m_count; }
    bool empty() const { return m_count == 0; }
    std::uint32_t capacity() const { return std::uint32_t(m_records.size()); }
    // Slots that held an entry that was erased since the last rebuild.
    std::uint32_t num_deleted() const { return m_num_deleted; }

    bool exists(std::uint32_t key) const;
    // The value of KEY, or null when it is absent.
    const std::int32_t* find(std::uint32_t key) const;
    // False when KEY is absent.
    bool erase(std::uint32_t key);

private:
    friend bool holma_id_map_insert_record(HOLMA_ID_MAP& map, HOLMA_ID_MAP_RECORD record);

    enum : std::uint8_t { OCCUPIED = 1, DELETED = 2 };

    // The slot holding KEY (occupied, or deleted with KEY still in it) or the
    // first slot that is neither; the capacity must not be 0.
    std::uint32_t probe(std::uint32_t key) const;
    void rebuild(std::uint32_t entries);

    std::vector<HOLMA_ID_MAP_RECORD> m_records;
    std::vector<std::uint8_t> m_flags;
    std::uint32_t m_count = 0;
    std::uint32_t m_num_deleted = 0;
};

// Inserts KEY -> VALUE. False, with nothing changed, when KEY is present.
HOLMA_EXPORT bool holma_utpl_gid_map_insert(HOLMA_ID_MAP& map, std::uint32_t key, std::int32_t value);

// The same for a whole record. Before inserting, the map is rebuilt with the
// capacity for one more entry (the next power of two not below
// (4 * (n + 1) + 2) / 3) when one more entry would pass three quarters of the
// capacity, or when deleted slots fill an eighth of it or more.
HOLMA_EXPORT bool holma_id_map_insert_record(HOLMA_ID_MAP& map, HOLMA_ID_MAP_RECORD record);
