#pragma once
// Lookup index of the string-keyed hash tables. The tables' own string hash
// is serial, one byte after the other, and costs more for a typical atom
// name than a whole lookup may; yet it fixes which bucket and chain a node
// sits in, and with them the iteration order. So a string table keeps, beside
// its buckets, this index: an open-addressing array keyed by a fast hash of
// the key's bytes, that lookups go through instead of the chains. Insertion
// computes both hashes: the table's own places the node in its bucket, the
// fast one places it here.
#include "h/vek_big_memory.h"
#include "h/vek_internal_error.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace vek_detail {

inline std::uint64_t fold_multiply(std::uint64_t a, std::uint64_t b)
{
    const unsigned __int128 r = static_cast<unsigned __int128>(a) * b;
    return static_cast<std::uint64_t>(r) ^ static_cast<std::uint64_t>(r >> 64);
}

inline std::uint64_t load_64(const char* p)
{
    std::uint64_t v;
    std::memcpy(&v, p, 8);
    return v;
}

inline std::uint64_t load_32(const char* p)
{
    std::uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

// 64-bit hash of N bytes at P: sixteen bytes a step, each step one 64 x 64 ->
// 128-bit multiply whose halves are folded together; the last sixteen bytes
// (overlapping the ones before when the length is not a multiple of sixteen)
// and the length go into a last step of their own. Short texts read two
// overlapping words. Every bit of the result depends on every byte.
inline std::uint64_t text_hash(const char* p, std::size_t n)
{
    constexpr std::uint64_t K0 = 0x9E3779B97F4A7C15ull;
    constexpr std::uint64_t K1 = 0xC2B2AE3D27D4EB4Full;
    constexpr std::uint64_t K2 = 0x165667B19E3779F9ull;
    constexpr std::uint64_t K3 = 0xD6E8FEB86659FD93ull;
    std::uint64_t h = K0 ^ (static_cast<std::uint64_t>(n) * K1);
    std::uint64_t a = 0;
    std::uint64_t b = 0;
    if (n <= 16) {
        if (n >= 8) {
            a = load_64(p);
            b = load_64(p + n - 8);
        } else if (n >= 4) {
            a = load_32(p);
            b = load_32(p + n - 4);
        } else if (n > 0) {
            a = (std::uint64_t(static_cast<unsigned char>(p[0])) << 16) |
                (std::uint64_t(static_cast<unsigned char>(p[n / 2])) << 8) | static_cast<unsigned char>(p[n - 1]);
        }
    } else {
        std::size_t left = n;
        const char* q = p;
        for (; left > 16; left -= 16, q += 16) h = fold_multiply(load_64(q) ^ K1, load_64(q + 8) ^ h);
        a = load_64(p + n - 16);
        b = load_64(p + n - 8);
    }
    h = fold_multiply(a ^ K2, b ^ h);
    return fold_multiply(h ^ K3, static_cast<std::uint64_t>(n) ^ K0);
}

// Open-addressing array of 8-byte slots with linear probing: a slot holds the
// low 16 bits of an entry's hash (its tag) in its top 16 bits and the
// entry's address in the rest, 0 when empty. An entry's home slot is given by
// the top bits of its hash. Beside the slots stands one byte per slot, the
// low 8 bits of the hash (never 0: 0 marks an empty slot): an eighth of the
// slots' size, it stays in the cache where the slots do not, so that a probe
// reads a slot only when its byte matches and most misses read none. The array doubles once it is three quarters full
// and never shrinks; removal shifts the entries behind the freed slot back
// instead of leaving marks. Entries are the nodes of a table, 8-byte aligned;
// the index keeps no hashes, so growth and removal ask HASH_OF(entry) for
// the hash of an entry again.
class TEXT_INDEX {
public:
    TEXT_INDEX() { allocate(MIN_CAPACITY); }
    ~TEXT_INDEX() { release(m_slots, m_bytes, capacity()); }
    TEXT_INDEX(const TEXT_INDEX&) = delete;
    TEXT_INDEX& operator=(const TEXT_INDEX&) = delete;

    // The entry of hash H that SAME(entry) accepts, or null.
    template <typename SAME>
    void* find(std::uint64_t h, SAME&& same) const
    {
        const std::uint64_t tag = h & 0xFFFF;
        const std::uint8_t byte = byte_of(h);
        for (std::size_t i = h >> m_shift;; i = (i + 1) & m_mask) {
            const std::uint8_t b = m_bytes[i];
            if (b == 0) return nullptr;
            if (b != byte) continue;
            const std::uint64_t s = m_slots[i];
            if ((s >> 48) == tag && same(entry_of(s))) return entry_of(s);
        }
    }

    // Grows the array when one more entry would pass three quarters: called
    // before the table changes, so that add cannot fail halfway.
    template <typename HASH_OF>
    void make_room(HASH_OF&& hash_of)
    {
        if (m_count >= m_limit) rehash(capacity() * 2, hash_of);
    }

    // Adds ENTRY, which is not in the index yet, under hash H; make_room
    // came first.
    void add(std::uint64_t h, const void* entry)
    {
        const std::uint64_t address = reinterpret_cast<std::uintptr_t>(entry);
        if ((address >> 48) != 0 || address == 0)
            VEK_TEMPLATE_INTERNAL_ERROR("(address >> 48) == 0 && address != 0", "vek_text_index");
        place(h, address);
        ++m_count;
    }

    // Removes ENTRY, whose hash is H.
    template <typename HASH_OF>
    void remove(std::uint64_t h, const void* entry, HASH_OF&& hash_of)
    {
        std::size_t hole = h >> m_shift;
        while (entry_of(m_slots[hole]) != entry) hole = (hole + 1) & m_mask;
        // Moves back every entry behind the hole whose home is not between
        // the hole and its slot, so that no probe meets an empty slot early.
        for (std::size_t i = (hole + 1) & m_mask; m_slots[i] != 0; i = (i + 1) & m_mask) {
            const std::size_t home = hash_of(entry_of(m_slots[i])) >> m_shift;
            const bool stays = hole <= i ? (hole < home && home <= i) : (hole < home || home <= i);
            if (!stays) {
                m_slots[hole] = m_slots[i];
                m_bytes[hole] = m_bytes[i];
                hole = i;
            }
        }
        m_slots[hole] = 0;
        m_bytes[hole] = 0;
        --m_count;
    }

    // Room for N entries without growing.
    template <typename HASH_OF>
    void reserve(std::size_t n, HASH_OF&& hash_of)
    {
        std::size_t capacity = m_mask + 1;
        while (n > capacity / 4 * 3) capacity *= 2;
        if (capacity != m_mask + 1) rehash(capacity, hash_of);
    }

    std::size_t size() const { return m_count; }
    std::size_t capacity() const { return m_mask + 1; }
    std::size_t bytes() const { return capacity() * (sizeof(std::uint64_t) + 1); }

private:
    static constexpr std::size_t MIN_CAPACITY = 16;

    static std::uint8_t byte_of(std::uint64_t h)
    {
        const std::uint8_t b = static_cast<std::uint8_t>(h);
        return b == 0 ? 1 : b;
    }

    static void release(std::uint64_t* slots, std::uint8_t* bytes, std::size_t capacity) noexcept
    {
        free_bucket_memory(slots, capacity * sizeof(std::uint64_t));
        free_bucket_memory(bytes, capacity);
    }

    static void* entry_of(std::uint64_t slot)
    {
        return reinterpret_cast<void*>(static_cast<std::uintptr_t>(slot & 0xFFFFFFFFFFFFull));
    }

    void allocate(std::size_t capacity)
    {
        std::uint64_t* slots = static_cast<std::uint64_t*>(allocate_bucket_memory(capacity * sizeof(std::uint64_t)));
        try {
            m_bytes = static_cast<std::uint8_t*>(allocate_bucket_memory(capacity));
        } catch (...) {
            free_bucket_memory(slots, capacity * sizeof(std::uint64_t));
            throw;
        }
        m_slots = slots;
        m_mask = capacity - 1;
        m_limit = capacity / 4 * 3;
        m_shift = 64;
        for (std::size_t c = capacity; c > 1; c >>= 1) --m_shift;
    }

    void place(std::uint64_t h, std::uint64_t address)
    {
        std::size_t i = h >> m_shift;
        while (m_bytes[i] != 0) i = (i + 1) & m_mask;
        m_slots[i] = ((h & 0xFFFF) << 48) | address;
        m_bytes[i] = byte_of(h);
    }

    template <typename HASH_OF>
    void rehash(std::size_t capacity, HASH_OF&& hash_of)
    {
        std::uint64_t* old = m_slots;
        std::uint8_t* old_bytes = m_bytes;
        const std::size_t old_capacity = m_mask + 1;
        allocate(capacity);
        for (std::size_t i = 0; i < old_capacity; ++i)
            if (old[i] != 0) place(hash_of(entry_of(old[i])), old[i] & 0xFFFFFFFFFFFFull);
        release(old, old_bytes, old_capacity);
    }

    std::uint64_t* m_slots = nullptr;
    std::uint8_t* m_bytes = nullptr;
    std::size_t m_mask = 0;
    std::size_t m_count = 0;
    std::size_t m_limit = 0;
    unsigned m_shift = 64;
};

} // namespace vek_detail
