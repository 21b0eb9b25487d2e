#include "vrl/dax/dax_dem_iterm_cache.h"

#include "h/vek_big_memory.h"

#include <algorithm>
#include <new>
#include <type_traits>
#include <utility>

static_assert(std::is_trivially_destructible_v<DAX_DEM_ITERM_DATA>, "records are dropped without destructors");

namespace {

constexpr std::size_t DAX_DEM_ITERM_BLOCK_BYTES =
    sizeof(DAX_DEM_ITERM_DATA) * DAX_DEM_ITERM_CACHE::DAX_DEM_ITERM_BLOCK_RECORDS;

} // namespace

DAX_DEM_ITERM_CACHE::~DAX_DEM_ITERM_CACHE() { clear(); }

void DAX_DEM_ITERM_CACHE::swap(DAX_DEM_ITERM_CACHE& other) noexcept
{
    std::swap(m_blocks, other.m_blocks);
    std::swap(m_index, other.m_index);
    std::swap(m_capacity, other.m_capacity);
    std::swap(m_size, other.m_size);
    std::swap(m_null_slot, other.m_null_slot);
}

void DAX_DEM_ITERM_CACHE::clear()
{
    for (DAX_DEM_ITERM_DATA* block : m_blocks) vek_detail::free_bucket_memory(block, DAX_DEM_ITERM_BLOCK_BYTES);
    m_blocks.clear();
    if (m_index != nullptr) vek_detail::free_bucket_memory(m_index, m_capacity * sizeof(ENTRY));
    m_index = nullptr;
    m_capacity = 0;
    m_size = 0;
    m_null_slot = -1;
}

std::uint64_t DAX_DEM_ITERM_CACHE::hash_of(const KRB_ATOM_ITERM* iterm)
{
    // Fibonacci hashing of the address; the low bits of an object address
    // carry no information. The top bits pick the home entry, the low 32
    // are the fingerprint.
    return (static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(iterm)) >> 4) * 0x9E3779B97F4A7C15ull;
}

void DAX_DEM_ITERM_CACHE::rehash(std::uint64_t capacity)
{
    auto* fresh = static_cast<ENTRY*>(vek_detail::allocate_bucket_memory(capacity * sizeof(ENTRY)));
    ENTRY* old = m_index;
    const std::uint64_t old_capacity = m_capacity;
    m_index = fresh;
    m_capacity = capacity;
    for (std::uint64_t i = 0; i < old_capacity; ++i) {
        if (old[i].slot == 0) continue;
        std::uint64_t h = home_of(hash_of(at_slot(old[i].slot - 1).key));
        while (m_index[h].slot != 0) h = next_of(h);
        m_index[h] = old[i];
    }
    if (old != nullptr) vek_detail::free_bucket_memory(old, old_capacity * sizeof(ENTRY));
}

void DAX_DEM_ITERM_CACHE::reserve(std::uint32_t entries)
{
    // At most four fifths full.
    const std::uint64_t capacity = std::max<std::uint64_t>(64, static_cast<std::uint64_t>(entries) * 5 / 4 + 1);
    if (capacity > m_capacity) rehash(capacity);
}

DAX_DEM_ITERM_DATA& DAX_DEM_ITERM_CACHE::append(const KRB_ATOM_ITERM* iterm)
{
    if (m_size == 0xFFFFFFFEu) throw std::bad_alloc();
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
    if (m_capacity == 0) return -1;
    const std::uint64_t hash = hash_of(iterm);
    const auto fingerprint = static_cast<std::uint32_t>(hash);
    for (std::uint64_t h = home_of(hash);; h = next_of(h)) {
        const ENTRY& e = m_index[h];
        if (e.slot == 0) return -1;
        if (e.fingerprint == fingerprint && at_slot(e.slot - 1).key == iterm) return static_cast<std::int64_t>(e.slot) - 1;
    }
}

DAX_DEM_ITERM_DATA* DAX_DEM_ITERM_CACHE::find(const KRB_ATOM_ITERM* iterm) const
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
    if (5 * (static_cast<std::uint64_t>(m_size) + 1) > 4 * m_capacity) reserve(m_size + 1 > 32 ? 2 * m_size : 32);
    const std::uint64_t hash = hash_of(iterm);
    const auto fingerprint = static_cast<std::uint32_t>(hash);
    std::uint64_t h = home_of(hash);
    for (; m_index[h].slot != 0; h = next_of(h))
        if (m_index[h].fingerprint == fingerprint && at_slot(m_index[h].slot - 1).key == iterm)
            return at_slot(m_index[h].slot - 1);
    m_index[h] = {m_size + 1, fingerprint};
    return append(iterm);
}

std::uint32_t DAX_DEM_ITERM_CACHE::collisions() const
{
    std::uint32_t n = 0;
    for (std::uint64_t i = 0; i < m_capacity; ++i)
        if (m_index[i].slot != 0 && home_of(hash_of(at_slot(m_index[i].slot - 1).key)) != i) ++n;
    return n;
}
