#pragma once
// The records of the model's netlist cache: one per input terminal, in slots
// that never move (blocks of 2 MB, on huge pages once they are that big), and
// an open-addressing index from terminal to slot. The placer's connections
// take the first slots in connection order, so a connection number is its
// record's slot: a query by number reads one cache line.
#include "vrl/dax/dax_dem_connection_data.h"
#include "vrl/dax/dax_export.h"

#include <cstdint>
#include <vector>

class KRB_ATOM_ITERM;

class DAX_EXPORT DAX_DEM_ITERM_CACHE {
public:
    DAX_DEM_ITERM_CACHE() = default;
    ~DAX_DEM_ITERM_CACHE();
    DAX_DEM_ITERM_CACHE(const DAX_DEM_ITERM_CACHE&) = delete;
    DAX_DEM_ITERM_CACHE& operator=(const DAX_DEM_ITERM_CACHE&) = delete;
    void swap(DAX_DEM_ITERM_CACHE& other) noexcept;

    // The terminal's record, appended value-initialised when absent.
    DAX_DEM_ITERM_DATA& operator[](const KRB_ATOM_ITERM* iterm);
    // Null when the terminal has no record.
    DAX_DEM_ITERM_DATA* find(const KRB_ATOM_ITERM* iterm) const;
    // The slot of a terminal; -1 when it has no record.
    std::int64_t slot_of(const KRB_ATOM_ITERM* iterm) const;
    DAX_DEM_ITERM_DATA& at_slot(std::uint32_t slot) const
    {
        return m_blocks[slot >> DAX_DEM_ITERM_BLOCK_SHIFT][slot & (DAX_DEM_ITERM_BLOCK_RECORDS - 1)];
    }
    std::uint32_t size() const { return m_size; }
    // Room in the index for `entries` terminals without growing.
    void reserve(std::uint32_t entries);
    // Drops every record and the index (the memory goes too).
    void clear();
    // Terminals whose index entry is not at its first probe.
    std::uint32_t collisions() const;

    static constexpr int DAX_DEM_ITERM_BLOCK_SHIFT = 15;
    static constexpr std::uint32_t DAX_DEM_ITERM_BLOCK_RECORDS = 1u << DAX_DEM_ITERM_BLOCK_SHIFT;

private:
    // A slot and a fingerprint of its terminal: the index of a million
    // terminals stays small enough to be mostly cached, and a probe reads
    // no record but its own.
    struct ENTRY {
        std::uint32_t slot; // slot + 1; 0 marks a free entry
        std::uint32_t fingerprint;
    };
    static std::uint64_t hash_of(const KRB_ATOM_ITERM* iterm);
    // The first entry a hash probes: its top 32 bits scaled to the capacity.
    std::uint64_t home_of(std::uint64_t hash) const { return ((hash >> 32) * m_capacity) >> 32; }
    std::uint64_t next_of(std::uint64_t h) const { return h + 1 == m_capacity ? 0 : h + 1; }
    void rehash(std::uint64_t capacity);
    DAX_DEM_ITERM_DATA& append(const KRB_ATOM_ITERM* iterm);

    std::vector<DAX_DEM_ITERM_DATA*> m_blocks;
    ENTRY* m_index = nullptr;
    std::uint64_t m_capacity = 0;
    std::uint32_t m_size = 0;
    std::int64_t m_null_slot = -1; // the record of a null terminal
};
