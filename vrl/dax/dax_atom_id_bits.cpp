/*
 * Sets and clears single bits by id without locks, through a table of lazily made chunks. The top
 * 14 bits of an id pick the chunk and the low 18 the bit in it: id 300000 goes to chunk 1, word
 * 591, bit 32.
 */
#include "vrl/dax/dax_atom_id_bits.h"

DAX_ATOM_ID_BITS::DAX_ATOM_ID_BITS() : m_chunks(new std::atomic<std::atomic<std::uint64_t>*>[CHUNKS])
{
    for (std::size_t c = 0; c < CHUNKS; ++c) m_chunks[c].store(nullptr, std::memory_order_relaxed);
}

DAX_ATOM_ID_BITS::~DAX_ATOM_ID_BITS()
{
    // The unique_ptr frees the table but not the chunks it points to. No other thread may still
    // use the object.
    for (std::size_t c = 0; c < CHUNKS; ++c) delete[] m_chunks[c].load(std::memory_order_relaxed);
}

std::atomic<std::uint64_t>* DAX_ATOM_ID_BITS::chunk_for(std::uint32_t id)
{
    std::atomic<std::atomic<std::uint64_t>*>& slot = m_chunks[id >> CHUNK_SHIFT];
    std::atomic<std::uint64_t>* chunk = slot.load(std::memory_order_acquire);
    if (chunk != nullptr) return chunk;
    auto* made = new std::atomic<std::uint64_t>[CHUNK_WORDS];
    for (std::size_t w = 0; w < CHUNK_WORDS; ++w) made[w].store(0, std::memory_order_relaxed);
    // Another thread may have made it meanwhile: its chunk stays.
    if (slot.compare_exchange_strong(chunk, made, std::memory_order_acq_rel, std::memory_order_acquire)) return made;
    // The failed exchange has put the other thread's chunk into chunk, so ours can go.
    delete[] made;
    return chunk;
}

bool DAX_ATOM_ID_BITS::set(std::uint32_t id)
{
    const std::uint64_t bit = std::uint64_t{1} << (id % 64);
    std::atomic<std::uint64_t>& word = chunk_for(id)[(id & CHUNK_MASK) / 64];
    // Most ids are set once: a read first keeps a set word's line shared.
    if ((word.load(std::memory_order_acquire) & bit) != 0) return false;
    // Of threads racing on one bit, exactly one sees it clear here and returns true.
    return (word.fetch_or(bit, std::memory_order_acq_rel) & bit) == 0;
}

// An emptied chunk stays in place, as other threads may be reading it.
bool DAX_ATOM_ID_BITS::reset(std::uint32_t id)
{
    std::atomic<std::uint64_t>* chunk = m_chunks[id >> CHUNK_SHIFT].load(std::memory_order_acquire);
    if (chunk == nullptr) return false;
    const std::uint64_t bit = std::uint64_t{1} << (id % 64);
    return (chunk[(id & CHUNK_MASK) / 64].fetch_and(~bit, std::memory_order_acq_rel) & bit) != 0;
}
