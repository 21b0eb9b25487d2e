/*
 * Interns names into one process-wide table and answers name queries from it. Searches by
 * namespace number and text go through a hash index under a lock, while reads by number go
 * straight to an append-only array of entries without one. Creating a name appends the entry and
 * then indexes it, both under the unique lock. A symbol's number is its position in the array, so
 * the empty null symbol is 0 and the fixed namespaces follow it. Broken preconditions are reported
 * through MSG_INTERNAL_ERROR.
 */
#include "kfm_blix/blix.h"

#include "kfm_msg/msg_internal_error.h"

#include <cstdio>
#include <atomic>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <unordered_map>

namespace {

struct ENTRY {
    std::string name;
    // The null symbol has 0 here too, so a test for a namespace must also rule out null.
    BLIX::VALUE name_space; // 0 for a namespace
};

// Borrowed form of KEY: a search can probe the index with the caller's text without building a
// std::string.
struct KEY_VIEW {
    BLIX::VALUE name_space;
    std::string_view name;
};

struct KEY {
    BLIX::VALUE name_space;
    std::string name;
};

struct KEY_HASH {
    using is_transparent = void;
    // Both key forms must hash alike, so the KEY overload forwards here. The same text under
    // namespaces 1 and 4 gets hashes 3 apart.
    std::size_t operator()(const KEY_VIEW& k) const noexcept
    {
        return std::hash<std::string_view>()(k.name) * 31u + k.name_space;
    }
    std::size_t operator()(const KEY& k) const noexcept { return (*this)(KEY_VIEW{k.name_space, k.name}); }
};

struct KEY_EQUAL {
    using is_transparent = void;
    static KEY_VIEW view(const KEY& k) { return {k.name_space, k.name}; }
    static KEY_VIEW view(const KEY_VIEW& k) { return k; }
    template <class A, class B>
    bool operator()(const A& a, const B& b) const noexcept
    {
        KEY_VIEW x = view(a), y = view(b);
        return x.name_space == y.name_space && x.name == y.name;
    }
};

// The order decides the numbers: the null symbol takes 0, "BCM" gets 1 and "DB_OUTPUT_PORT_TYPE"
// gets 9. The namespace tags in blix_scoped_symbol.h hold these numbers as constants, so
// reordering or inserting in the middle would break them.
const char* const k_fixed_namespaces[] = {
    "BCM", "KEVO", "VIRSK", "METADATA", "REGISTER", "Properties", "LOF_PARAM",
    "DB_INPUT_PORT_TYPE", "DB_OUTPUT_PORT_TYPE",
};

class SYMBOL_TABLE {
public:
    SYMBOL_TABLE()
    {
        std::unique_lock lock(m_mutex);
        // Appended without an index entry: it only uses up number 0, which find returns for "not
        // there".
        append({"", 0}); // the null symbol
        for (const char* name : k_fixed_namespaces) insert(0, name);
    }

    BLIX find(BLIX::VALUE name_space, std::string_view name) const
    {
        std::shared_lock lock(m_mutex);
        auto it = m_index.find(KEY_VIEW{name_space, name});
        return it == m_index.end() ? BLIX_NULL : BLIX(it->second);
    }

    BLIX find_or_insert(BLIX::VALUE name_space, std::string_view name)
    {
        // Names that already exist need only the shared lock. The second search, under the unique
        // lock, catches a name that another thread inserted between the two locks; without it one
        // name could get two numbers.
        BLIX found = find(name_space, name);
        if (!found.is_null()) return found;
        std::unique_lock lock(m_mutex);
        auto it = m_index.find(KEY_VIEW{name_space, name});
        return it != m_index.end() ? BLIX(it->second) : BLIX(insert(name_space, name));
    }

    // The entry of a symbol; null for a number that was never handed out.
    // Entries never move or change once made, and the count is published
    // after the entry, so readers take no lock: every name look-up of every
    // thread would otherwise write the lock's reader count.
    const ENTRY* entry(BLIX::VALUE value) const
    {
        // The acquire pairs with the release store in append. A number below the count therefore
        // has its chunk pointer and entry visible, and the relaxed load below is enough.
        if (value >= m_count.load(std::memory_order_acquire)) return nullptr;
        // The high bits pick the chunk and the low 12 bits the slot: number 5000 is slot 904 of
        // chunk 1.
        return &m_chunks[value >> CHUNK_BITS].load(std::memory_order_relaxed)[value & (CHUNK_SIZE - 1)];
    }

    std::size_t size() const { return m_count.load(std::memory_order_acquire); }

private:
    static constexpr std::size_t CHUNK_BITS = 12;
    static constexpr std::size_t CHUNK_SIZE = std::size_t(1) << CHUNK_BITS;
    // 2^14 chunks of 2^12 entries allow 2^26 symbols, which fits the 32-bit VALUE.
    static constexpr std::size_t MAX_CHUNKS = std::size_t(1) << 14;

    // Under the unique lock.
    BLIX::VALUE append(ENTRY entry)
    {
        const std::size_t index = m_count.load(std::memory_order_relaxed);
        if (index >= CHUNK_SIZE * MAX_CHUNKS)
            MSG_INTERNAL_ERROR::report("BLIX symbol table full", "BLIX", "platform/kfm_blix/blix", __LINE__);
        std::atomic<ENTRY*>& chunk = m_chunks[index >> CHUNK_BITS];
        // A chunk is allocated when its first index comes up, for example at 4096. The unique lock
        // leaves a single writer, so no compare-and-swap is needed.
        if (chunk.load(std::memory_order_relaxed) == nullptr) chunk.store(new ENTRY[CHUNK_SIZE], std::memory_order_relaxed);
        chunk.load(std::memory_order_relaxed)[index & (CHUNK_SIZE - 1)] = std::move(entry);
        m_count.store(index + 1, std::memory_order_release);
        return static_cast<BLIX::VALUE>(index);
    }

    BLIX::VALUE insert(BLIX::VALUE name_space, std::string_view name)
    {
        // The caller holds the unique lock and has made sure the name is absent: append uses up a
        // number even if emplace then finds the key taken.
        const BLIX::VALUE value = append({std::string(name), name_space});
        m_index.emplace(KEY{name_space, std::string(name)}, value);
        return value;
    }

    // Guards the index and serialises writers; entry and size work without it.
    mutable std::shared_mutex m_mutex;
    // Entries in chunks that never move: names stay put.
    std::unique_ptr<std::atomic<ENTRY*>[]> m_chunks{new std::atomic<ENTRY*>[MAX_CHUNKS]()};
    std::atomic<std::size_t> m_count{0};
    std::unordered_map<KEY, BLIX::VALUE, KEY_HASH, KEY_EQUAL> m_index;
};

// Never destroyed: libraries read symbols while they unload.
SYMBOL_TABLE& table()
{
    static SYMBOL_TABLE* t = new SYMBOL_TABLE;
    return *t;
}

// The reference stays valid for the rest of the process, which is what lets cname hand out a bare
// pointer.
const ENTRY& entry_of(BLIX symbol)
{
    const ENTRY* e = table().entry(symbol.value());
    if (e == nullptr)
        MSG_INTERNAL_ERROR::report("Unknown BLIX symbol " + std::to_string(symbol.value()), "BLIX",
                                   "platform/kfm_blix/blix", __LINE__);
    return *e;
}

} // namespace

std::atomic<bool> BLIX::s_serial{true};

const char* BLIX::cname() const
{
    return entry_of(*this).name.c_str();
}

std::string BLIX::get_full_name() const
{
    const ENTRY& e = entry_of(*this);
    if (e.name_space == 0) return e.name;
    return entry_of(BLIX(e.name_space)).name + "::" + e.name;
}

BLIX BLIX::get_namespace() const
{
    return BLIX(entry_of(*this).name_space);
}

bool BLIX::is_namespace() const
{
    return !is_null() && entry_of(*this).name_space == 0;
}

BLIX BLIX::use_namespace(std::string_view name)
{
    return name.empty() ? BLIX_NULL : table().find_or_insert(0, name);
}

BLIX BLIX::get_namespace(std::string_view name)
{
    return name.empty() ? BLIX_NULL : table().find(0, name);
}

BLIX BLIX::use(BLIX name_space, std::string_view name)
{
    // Since only namespaces can hold symbols, nesting is one level deep and get_full_name needs to
    // join at most two names.
    if (!name_space.is_namespace())
        MSG_INTERNAL_ERROR::report("BLIX symbol " + std::to_string(name_space.value()) + " is not a namespace",
                                   "BLIX", "platform/kfm_blix/blix", __LINE__);
    return name.empty() ? BLIX_NULL : table().find_or_insert(name_space.value(), name);
}

BLIX BLIX::get(BLIX name_space, std::string_view name)
{
    // Namespaces are indexed under 0, so without the null test a search in the null symbol for
    // "BCM" would find the namespace itself.
    if (name.empty() || name_space.is_null()) return BLIX_NULL;
    return table().find(name_space.value(), name);
}

const char* blix_get_debug_string(BLIX symbol)
{
    return symbol.cname();
}

const char* blix_get_debug_string(BLIX::VALUE symbol)
{
    return BLIX(symbol).cname();
}

std::size_t blix_get_symbol_count()
{
    return table().size();
}

void blix_report_foreign_symbol(BLIX symbol, BLIX name_space)
{
    // A longer message is cut to 4095 characters by snprintf.
    char text[4096];
    std::snprintf(text, sizeof text, "Symbol %s does not belong to namespace %s", symbol.get_full_name().c_str(),
                  name_space.cname());
    MSG_INTERNAL_ERROR::report(text, "BLIX", "h/blix_sys", 340);
}
