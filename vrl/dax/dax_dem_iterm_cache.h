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

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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
    // Null when the terminal has no record. A terminal found at the first
    // entry of its home group that holds its fingerprint (nearly all) costs
    // no call and no branch the processor cannot predict.
    DAX_DEM_ITERM_DATA* find(const KRB_ATOM_ITERM* iterm) const
    {
        if (iterm != nullptr && m_groups != 0) {
            const std::uint64_t hash = hash_of(iterm);
            const GROUP& group = m_index[home_of(hash)];
            unsigned free = 0;
            const unsigned match = match_of(group, static_cast<std::uint32_t>(hash), &free);
            if (match != 0) {
                DAX_DEM_ITERM_DATA& record = at_slot(group.slot[__builtin_ctz(match)] - 1);
                if (record.key == iterm) return &record;
            }
        }
        return find_elsewhere(iterm);
    }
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
    // Terminals whose index entry is not in their home group.
    std::uint32_t collisions() const;

    static constexpr int DAX_DEM_ITERM_BLOCK_SHIFT = 15;
    static constexpr std::uint32_t DAX_DEM_ITERM_BLOCK_RECORDS = 1u << DAX_DEM_ITERM_BLOCK_SHIFT;

private:
    // The index: groups of eight entries, one cache line each, holding the
    // fingerprints of their terminals and their slots (slot + 1; 0 marks a
    // free entry). A terminal's entry lies in its home group unless that was
    // full, then in the first group after it with room. A lookup compares
    // the eight fingerprints of a group at once and reads no record but the
    // one it finds, so it almost never takes a branch it cannot predict, and
    // lookups of many terminals can wait for memory side by side.
    static constexpr int DAX_DEM_ITERM_GROUP = 8;
    struct alignas(64) GROUP {
        std::uint32_t fingerprint[DAX_DEM_ITERM_GROUP];
        std::uint32_t slot[DAX_DEM_ITERM_GROUP];
    };
    // Fibonacci hashing of the address; the low bits of an object address
    // carry no information. The top bits pick the home group, the low 32
    // are the fingerprint.
    static std::uint64_t hash_of(const KRB_ATOM_ITERM* iterm)
    {
        return (static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(iterm)) >> 4) * 0x9E3779B97F4A7C15ull;
    }
    // The home group of a hash: its top 32 bits scaled to the group count.
    std::uint64_t home_of(std::uint64_t hash) const { return ((hash >> 32) * m_groups) >> 32; }
    std::uint64_t next_of(std::uint64_t g) const { return g + 1 == m_groups ? 0 : g + 1; }
    // Bit k set: entry k of the group holds FINGERPRINT; in *free, bit k
    // set: entry k is free.
    static unsigned match_of(const GROUP& group, std::uint32_t fingerprint, unsigned* free)
    {
#if defined(__SSE2__)
        const __m128i wanted = _mm_set1_epi32(static_cast<int>(fingerprint));
        const __m128i zero = _mm_setzero_si128();
        const auto* f = reinterpret_cast<const __m128i*>(group.fingerprint);
        const auto* s = reinterpret_cast<const __m128i*>(group.slot);
        *free = lanes_of(_mm_cmpeq_epi32(_mm_load_si128(s), zero)) |
                lanes_of(_mm_cmpeq_epi32(_mm_load_si128(s + 1), zero)) << 4;
        const unsigned match = lanes_of(_mm_cmpeq_epi32(_mm_load_si128(f), wanted)) |
                               lanes_of(_mm_cmpeq_epi32(_mm_load_si128(f + 1), wanted)) << 4;
#else
        unsigned match = 0;
        *free = 0;
        for (int k = 0; k < DAX_DEM_ITERM_GROUP; ++k) {
            match |= static_cast<unsigned>(group.fingerprint[k] == fingerprint) << k;
            *free |= static_cast<unsigned>(group.slot[k] == 0) << k;
        }
#endif
        return match & ~*free;
    }
#if defined(__SSE2__)
    static unsigned lanes_of(__m128i equal) { return static_cast<unsigned>(_mm_movemask_ps(_mm_castsi128_ps(equal))); }
#endif
    // The whole search, for what the home group's first match missed.
    DAX_DEM_ITERM_DATA* find_elsewhere(const KRB_ATOM_ITERM* iterm) const;
    void rehash(std::uint64_t groups);
    DAX_DEM_ITERM_DATA& append(const KRB_ATOM_ITERM* iterm);

    std::vector<DAX_DEM_ITERM_DATA*> m_blocks;
    GROUP* m_index = nullptr;
    std::uint64_t m_groups = 0;
    std::uint32_t m_size = 0;
    std::int64_t m_null_slot = -1; // the record of a null terminal
};
