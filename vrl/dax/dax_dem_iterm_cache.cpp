/*
 * Keeps one 64-byte record per terminal pointer in fixed blocks that are only appended to, and
 * finds it through an open-addressed index of eight-entry groups. On a miss, operator[] appends a
 * record and enters its slot plus one in the first group with room, starting from the home group.
 * Growth rebuilds the index alone, so references to records survive it; clear ends them all.
 * Entries are not removed one by one, which is what lets a search stop at the first group with a
 * free entry. A null terminal has a record too, reached through m_null_slot and not the index.
 */
#include "vrl/dax/dax_dem_iterm_cache.h"

#include "h/vek_big_memory.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <type_traits>
#include <utility>

static_assert(std::is_trivially_destructible_v<DAX_DEM_ITERM_DATA>, "records are dropped without destructors");

namespace {

constexpr std::size_t DAX_DEM_ITERM_BLOCK_BYTES =
    sizeof(DAX_DEM_ITERM_DATA) * DAX_DEM_ITERM_CACHE::DAX_DEM_ITERM_BLOCK_RECORDS;

// Zeroed room for an index of BYTES bytes (a multiple of 64), aligned to a
// cache line; freed with vek_detail::free_bucket_memory.
void* dax_dem_iterm_index_memory(std::size_t bytes)
{
    if (bytes >= vek_detail::HUGE_PAGE_BYTES) return vek_detail::allocate_bucket_memory(bytes);
    void* memory = std::aligned_alloc(64, bytes);
    if (memory == nullptr) throw std::bad_alloc();
    // A zero slot marks a free entry, so zeroed memory is already an empty index.
    std::memset(memory, 0, bytes);
    return memory;
}

} // namespace

DAX_DEM_ITERM_CACHE::~DAX_DEM_ITERM_CACHE() { clear(); }

void DAX_DEM_ITERM_CACHE::swap(DAX_DEM_ITERM_CACHE& other) noexcept
{
    std::swap(m_blocks, other.m_blocks);
    std::swap(m_index, other.m_index);
    std::swap(m_groups, other.m_groups);
    std::swap(m_size, other.m_size);
    std::swap(m_null_slot, other.m_null_slot);
}

void DAX_DEM_ITERM_CACHE::clear()
{
    for (DAX_DEM_ITERM_DATA* block : m_blocks) vek_detail::free_bucket_memory(block, DAX_DEM_ITERM_BLOCK_BYTES);
    m_blocks.clear();
    if (m_index != nullptr) vek_detail::free_bucket_memory(m_index, m_groups * sizeof(GROUP));
    m_index = nullptr;
    m_groups = 0;
    m_size = 0;
    m_null_slot = -1;
}

// The new index and group count go in before the loop because home_of and next_of read m_groups.
// Keys are already distinct, so entries move without comparing terminals; only the free bits of
// match_of matter here.
void DAX_DEM_ITERM_CACHE::rehash(std::uint64_t groups)
{
    auto* fresh = static_cast<GROUP*>(dax_dem_iterm_index_memory(groups * sizeof(GROUP)));
    GROUP* old = m_index;
    const std::uint64_t old_groups = m_groups;
    m_index = fresh;
    m_groups = groups;
    for (std::uint64_t i = 0; i < old_groups; ++i) {
        for (int k = 0; k < DAX_DEM_ITERM_GROUP; ++k) {
            const std::uint32_t slot = old[i].slot[k];
            if (slot == 0) continue;
            // The index holds just the low 32 bits of a hash, while the home group comes from the
            // top 32, so the hash is made again from the record's key.
            for (std::uint64_t g = home_of(hash_of(at_slot(slot - 1).key));; g = next_of(g)) {
                unsigned free = 0;
                match_of(m_index[g], 0, &free);
                if (free == 0) continue;
                const int e = __builtin_ctz(free);
                m_index[g].fingerprint[e] = old[i].fingerprint[k];
                m_index[g].slot[e] = slot;
                break;
            }
        }
    }
    if (old != nullptr) vek_detail::free_bucket_memory(old, old_groups * sizeof(GROUP));
}

void DAX_DEM_ITERM_CACHE::reserve(std::uint32_t entries)
{
    // At most three quarters full: a group then rarely overflows.
    const std::uint64_t wanted = static_cast<std::uint64_t>(entries) * 4 / 3 + 1;
    // Rounds up to whole groups, at least 8: 100000 entries want 133334 places, hence 16667
    // groups. A smaller request never shrinks the index.
    const std::uint64_t groups = std::max<std::uint64_t>(8, (wanted + DAX_DEM_ITERM_GROUP - 1) / DAX_DEM_ITERM_GROUP);
    if (groups > m_groups) rehash(groups);
}

DAX_DEM_ITERM_DATA& DAX_DEM_ITERM_CACHE::append(const KRB_ATOM_ITERM* iterm)
{
    if (m_size == 0xFFFFFFFEu) throw std::bad_alloc();
    // True exactly when the existing blocks are full: with one block, slot 32768 shifts to 1.
    if ((m_size >> DAX_DEM_ITERM_BLOCK_SHIFT) == m_blocks.size())
        m_blocks.push_back(
            static_cast<DAX_DEM_ITERM_DATA*>(vek_detail::allocate_bucket_memory(DAX_DEM_ITERM_BLOCK_BYTES)));
    DAX_DEM_ITERM_DATA* record = new (&at_slot(m_size)) DAX_DEM_ITERM_DATA();
    record->key = iterm;
    ++m_size;
    return *record;
}

std::int64_t DAX_DEM_ITERM_CACHE::slot_of(const KRB_ATOM_ITERM* iterm) const
{
    if (iterm == nullptr) return m_null_slot;
    if (m_groups == 0) return -1;
    const std::uint64_t hash = hash_of(iterm);
    const auto fingerprint = static_cast<std::uint32_t>(hash);
    for (std::uint64_t g = home_of(hash);; g = next_of(g)) {
        const GROUP& group = m_index[g];
        unsigned free = 0;
        // Equal fingerprints do not prove equal terminals, so each match is confirmed by its key;
        // match &= match - 1 drops the lowest set bit.
        for (unsigned match = match_of(group, fingerprint, &free); match != 0; match &= match - 1) {
            const std::uint32_t slot = group.slot[__builtin_ctz(match)] - 1;
            if (at_slot(slot).key == iterm) return slot;
        }
        // The index is never full: some group has room.
        if (free != 0) return -1;
    }
}

DAX_DEM_ITERM_DATA* DAX_DEM_ITERM_CACHE::find_elsewhere(const KRB_ATOM_ITERM* iterm) const
{
    const std::int64_t slot = slot_of(iterm);
    return slot < 0 ? nullptr : &at_slot(static_cast<std::uint32_t>(slot));
}

DAX_DEM_ITERM_DATA& DAX_DEM_ITERM_CACHE::operator[](const KRB_ATOM_ITERM* iterm)
{
    if (iterm == nullptr) {
        if (m_null_slot < 0) {
            m_null_slot = m_size;
            return append(nullptr);
        }
        return at_slot(static_cast<std::uint32_t>(m_null_slot));
    }
    // With 8 groups (64 entries), the 49th record triggers growth to room for 96, which is 17
    // groups. This must come before a group reference is taken, as rehash frees the old index.
    if (4 * (static_cast<std::uint64_t>(m_size) + 1) > 3 * DAX_DEM_ITERM_GROUP * m_groups)
        reserve(m_size + 1 > 32 ? 2 * m_size : 32);
    const std::uint64_t hash = hash_of(iterm);
    const auto fingerprint = static_cast<std::uint32_t>(hash);
    for (std::uint64_t g = home_of(hash);; g = next_of(g)) {
        GROUP& group = m_index[g];
        unsigned free = 0;
        for (unsigned match = match_of(group, fingerprint, &free); match != 0; match &= match - 1) {
            DAX_DEM_ITERM_DATA& record = at_slot(group.slot[__builtin_ctz(match)] - 1);
            if (record.key == iterm) return record;
        }
        if (free != 0) {
            const int e = __builtin_ctz(free);
            // Appending first means a failed allocation leaves the index entry free.
            DAX_DEM_ITERM_DATA& record = append(iterm);
            group.fingerprint[e] = fingerprint;
            // append has already raised m_size, so it now equals the new slot plus one.
            group.slot[e] = m_size;
            return record;
        }
    }
}

std::uint32_t DAX_DEM_ITERM_CACHE::collisions() const
{
    std::uint32_t n = 0;
    for (std::uint64_t g = 0; g < m_groups; ++g)
        for (int k = 0; k < DAX_DEM_ITERM_GROUP; ++k)
            if (m_index[g].slot[k] != 0 && home_of(hash_of(at_slot(m_index[g].slot[k] - 1).key)) != g) ++n;
    return n;
}
