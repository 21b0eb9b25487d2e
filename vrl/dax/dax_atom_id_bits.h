#pragma once
// One bit per atom id, set and read by any number of threads without a
// lock. The ids are spread over chunks of CHUNK_BITS bits, each made the
// first time an id in it is set and kept until the set goes; an id in a
// chunk never made reads as clear. Every 32-bit id has its place, so that
// a few ids far apart cost a chunk each, not the whole range between them.
#include "vrl/dax/dax_export.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>

class DAX_EXPORT DAX_ATOM_ID_BITS {
public:
    DAX_ATOM_ID_BITS();
    ~DAX_ATOM_ID_BITS();
    DAX_ATOM_ID_BITS(const DAX_ATOM_ID_BITS&) = delete;
    DAX_ATOM_ID_BITS& operator=(const DAX_ATOM_ID_BITS&) = delete;

    bool test(std::uint32_t id) const
    {
        const std::atomic<std::uint64_t>* chunk = m_chunks[id >> CHUNK_SHIFT].load(std::memory_order_acquire);
        if (chunk == nullptr) return false;
        return (chunk[(id & CHUNK_MASK) / 64].load(std::memory_order_acquire) >> (id % 64) & 1u) != 0;
    }
    // Sets the id's bit; true when this call set it (it was clear).
    bool set(std::uint32_t id);
    // Clears the id's bit; true when it was set.
    bool reset(std::uint32_t id);

private:
    static constexpr unsigned CHUNK_SHIFT = 18;
    static constexpr std::uint32_t CHUNK_MASK = (std::uint32_t{1} << CHUNK_SHIFT) - 1;
    static constexpr std::size_t CHUNK_WORDS = (std::size_t{1} << CHUNK_SHIFT) / 64;
    static constexpr std::size_t CHUNKS = std::size_t{1} << (32 - CHUNK_SHIFT);
    std::atomic<std::uint64_t>* chunk_for(std::uint32_t id);

    std::unique_ptr<std::atomic<std::atomic<std::uint64_t>*>[]> m_chunks;
};
