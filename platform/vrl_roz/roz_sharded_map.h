#pragma once
// A hash map split into shards, each under its own mutex, so that threads
// writing different keys seldom wait for each other. A key always lands in
// the same shard; `with` runs a function on the key's shard map while its
// lock is held (a thread that finds it taken tries a while before it
// sleeps: the holders only look up or insert; the time it waits counts in
// thr_lock_wait_ns). Walks over every entry
// (for_each) and copies take the shards one after the other.
#include "vrl_roz/roz_lock_wait.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <functional>
#include <memory>
#include <mutex>
#include <type_traits>
#include <unordered_map>
#include <vector>

template <typename K, typename V>
class ROZ_SHARDED_MAP {
public:
    using MAP = std::unordered_map<K, V>;
    static constexpr std::size_t SHARDS = 256;

    ROZ_SHARDED_MAP() : m_shards(std::make_unique<SHARD[]>(SHARDS)) {}
    ROZ_SHARDED_MAP(const ROZ_SHARDED_MAP&) = delete;
    ROZ_SHARDED_MAP& operator=(const ROZ_SHARDED_MAP& other)
    {
        if (this == &other) return *this;
        for (std::size_t s = 0; s < SHARDS; ++s) {
            MAP copy;
            {
                std::lock_guard<std::mutex> hold(other.m_shards[s].m_mutex);
                copy = other.m_shards[s].m_map;
            }
            std::lock_guard<std::mutex> hold(m_shards[s].m_mutex);
            m_shards[s].m_map = std::move(copy);
        }
        return *this;
    }

    // Room for about `entries` keys in all, so that writers filling the map
    // seldom wait for a shard that grows.
    void reserve(std::size_t entries)
    {
        const std::size_t each = entries / SHARDS + entries / (4 * SHARDS) + 16;
        for (std::size_t s = 0; s < SHARDS; ++s) {
            const std::lock_guard<std::mutex> hold(m_shards[s].m_mutex);
            m_shards[s].m_map.reserve(each);
        }
    }

    // The keys about to be filed, counted by shard: neighbouring keys share
    // one, so that a count of keys alone leaves some shards growing (under
    // their lock) while writers fill them.
    class KEY_COUNTS {
    public:
        void add(const K& key) { ++m_counts[shard_of(key)]; }
        std::size_t count(std::size_t shard) const { return m_counts[shard]; }

    private:
        friend class ROZ_SHARDED_MAP;
        std::array<std::size_t, SHARDS> m_counts{};
    };
    // Room for the counted keys in every shard.
    void reserve(const KEY_COUNTS& keys)
    {
        for (std::size_t s = 0; s < SHARDS; ++s) {
            const std::size_t count = keys.m_counts[s];
            if (count == 0) continue;
            const std::lock_guard<std::mutex> hold(m_shards[s].m_mutex);
            m_shards[s].m_map.reserve(m_shards[s].m_map.size() + count);
        }
    }

    template <typename F>
    decltype(auto) with(const K& key, F&& f)
    {
        SHARD& shard = m_shards[shard_of(key)];
        const std::lock_guard<std::mutex> hold(take(shard.m_mutex), std::adopt_lock);
        return f(shard.m_map);
    }
    template <typename F>
    decltype(auto) with(const K& key, F&& f) const
    {
        const SHARD& shard = m_shards[shard_of(key)];
        const std::lock_guard<std::mutex> hold(take(shard.m_mutex), std::adopt_lock);
        return f(static_cast<const MAP&>(shard.m_map));
    }

    // Calls f(key, value) for every entry, shard by shard; true from f
    // stops the walk.
    template <typename F>
    void for_each(F&& f) const
    {
        for (std::size_t s = 0; s < SHARDS; ++s) {
            const SHARD& shard = m_shards[s];
            std::lock_guard<std::mutex> hold(shard.m_mutex);
            for (const auto& [key, value] : shard.m_map)
                if (f(key, value)) return;
        }
    }

    static std::size_t shard_of_key(const K& key) { return shard_of(key); }

private:
    static std::mutex& take(std::mutex& mutex)
    {
        if (!mutex.try_lock()) roz_wait_for_held_lock(mutex, 23);
        return mutex;
    }

    // Neighbouring keys share a shard: pointers within 64 kB of each other
    // (objects made one after the other) and runs of 64 integer keys (ids).
    // A thread working through neighbouring keys keeps finding the shard's
    // lock and map in its own cache, instead of taking each line over from
    // the core that wrote it last; the runs themselves are spread over the
    // shards.
    static std::size_t shard_of(const K& key)
    {
        std::uint64_t bits = 0;
        if constexpr (std::is_pointer_v<K>)
            bits = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(key)) >> 16;
        else if constexpr (std::is_integral_v<K>)
            bits = static_cast<std::uint64_t>(key) >> 6;
        else
            bits = static_cast<std::uint64_t>(std::hash<K>{}(key));
        // Fibonacci hashing: the high bits of the product spread neighbours.
        return static_cast<std::size_t>((bits * 0x9E3779B97F4A7C15ull) >> 56);
    }
    static_assert(SHARDS == 256, "shard_of takes the top eight bits");

    struct alignas(64) SHARD {
        mutable std::mutex m_mutex;
        MAP m_map;
    };
    std::unique_ptr<SHARD[]> m_shards;
};

// The shards of a flat sharded map: keys land in shards as they do in
// ROZ_SHARDED_MAP (the same shard for the same key, neighbouring keys in one
// shard), and each shard holds its entries flat in one open-addressed array
// (linear probing, at most three quarters full) under the shard's mutex:
// filing a key allocates nothing once the shard has room (reserve), where a
// node-based map allocates an entry for every key. TRAITS tells an empty
// slot, a slot's key and where a key's probe starts.
template <typename KEY, typename SLOT, typename TRAITS>
class ROZ_FLAT_SHARDS {
public:
    static constexpr std::size_t SHARDS = ROZ_SHARDED_MAP<KEY, std::size_t>::SHARDS;
    using KEY_COUNTS = typename ROZ_SHARDED_MAP<KEY, std::size_t>::KEY_COUNTS;

    ROZ_FLAT_SHARDS() : m_shards(std::make_unique<SHARD[]>(SHARDS)) {}
    ROZ_FLAT_SHARDS(const ROZ_FLAT_SHARDS&) = delete;
    ROZ_FLAT_SHARDS& operator=(const ROZ_FLAT_SHARDS&) = delete;

    // Room for about `keys` keys in all.
    void reserve(std::size_t keys)
    {
        const std::size_t each = keys / SHARDS + keys / (4 * SHARDS) + 16;
        for (std::size_t s = 0; s < SHARDS; ++s) {
            const std::lock_guard<std::mutex> hold(m_shards[s].m_mutex);
            m_shards[s].make_room(each);
        }
    }
    // Room for the counted keys in every shard.
    void reserve(const KEY_COUNTS& keys)
    {
        for (std::size_t s = 0; s < SHARDS; ++s) {
            const std::size_t count = keys.count(s);
            if (count == 0) continue;
            const std::lock_guard<std::mutex> hold(m_shards[s].m_mutex);
            m_shards[s].make_room(m_shards[s].m_count + count);
        }
    }

protected:
    struct alignas(64) SHARD {
        mutable std::mutex m_mutex;
        std::size_t m_count = 0;
        std::vector<SLOT> m_slots; // empty, or a power of two of slots

        const SLOT* find(KEY key) const
        {
            if (m_slots.empty()) return nullptr;
            for (std::size_t at = home(key);; at = next(at)) {
                const SLOT& slot = m_slots[at];
                if (!TRAITS::empty(slot) && TRAITS::key(slot) == key) return &slot;
                if (TRAITS::empty(slot)) return nullptr;
            }
        }
        // The key's slot, or the empty one it would take (room made first;
        // the caller files the key there and counts it).
        SLOT& slot_for(KEY key)
        {
            make_room(m_count + 1);
            for (std::size_t at = home(key);; at = next(at)) {
                SLOT& slot = m_slots[at];
                if (TRAITS::empty(slot) || TRAITS::key(slot) == key) return slot;
            }
        }
        // Room for `keys` keys at most three quarters full.
        void make_room(std::size_t keys)
        {
            std::size_t size = m_slots.empty() ? 16 : m_slots.size();
            while (4 * keys > 3 * size) size *= 2;
            if (size == m_slots.size()) return;
            std::vector<SLOT> old(size);
            old.swap(m_slots);
            for (SLOT& slot : old) {
                if (TRAITS::empty(slot)) continue;
                std::size_t at = home(TRAITS::key(slot));
                while (!TRAITS::empty(m_slots[at])) at = next(at);
                m_slots[at] = std::move(slot);
            }
        }

    private:
        std::size_t home(KEY key) const { return TRAITS::home(key) & (m_slots.size() - 1); }
        std::size_t next(std::size_t at) const { return (at + 1) & (m_slots.size() - 1); }
    };

    SHARD& shard(KEY key) { return m_shards[ROZ_SHARDED_MAP<KEY, std::size_t>::shard_of_key(key)]; }
    const SHARD& shard(KEY key) const { return m_shards[ROZ_SHARDED_MAP<KEY, std::size_t>::shard_of_key(key)]; }
    // Takes the mutex; a thread that finds it held tries a while before it
    // sleeps, and the wait counts in thr_lock_wait_ns.
    static std::mutex& take(std::mutex& mutex)
    {
        if (!mutex.try_lock()) roz_wait_for_held_lock(mutex, 23);
        return mutex;
    }
    std::unique_ptr<SHARD[]> m_shards;
};

template <typename K>
struct ROZ_ID_MAP_SLOT {
    K m_key = nullptr;
    std::size_t m_id = 0;
};
template <typename K>
struct ROZ_ID_MAP_TRAITS {
    static bool empty(const ROZ_ID_MAP_SLOT<K>& slot) { return slot.m_key == nullptr; }
    static K key(const ROZ_ID_MAP_SLOT<K>& slot) { return slot.m_key; }
    // Another mix of the key's bits than the shard's.
    static std::size_t home(K key)
    {
        const auto bits = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(key)) >> 3;
        return static_cast<std::size_t>((bits * 0xD6E8FEB86659FD93ull) >> 32);
    }
};

// Ids by object pointer, flat (ROZ_FLAT_SHARDS). Null keys are not filed.
// Walks and copies take the shards one after the other.
template <typename K>
class ROZ_SHARDED_ID_MAP : public ROZ_FLAT_SHARDS<K, ROZ_ID_MAP_SLOT<K>, ROZ_ID_MAP_TRAITS<K>> {
    static_assert(std::is_pointer_v<K>, "keys are object pointers");
    using BASE = ROZ_FLAT_SHARDS<K, ROZ_ID_MAP_SLOT<K>, ROZ_ID_MAP_TRAITS<K>>;
    using SHARD = typename BASE::SHARD;
    using SLOT = ROZ_ID_MAP_SLOT<K>;

public:
    ROZ_SHARDED_ID_MAP() = default;
    ROZ_SHARDED_ID_MAP& operator=(const ROZ_SHARDED_ID_MAP& other)
    {
        if (this == &other) return *this;
        for (std::size_t s = 0; s < BASE::SHARDS; ++s) {
            const SHARD& from = other.m_shards[s];
            std::vector<SLOT> slots;
            std::size_t count = 0;
            {
                std::lock_guard<std::mutex> hold(from.m_mutex);
                slots = from.m_slots;
                count = from.m_count;
            }
            SHARD& to = this->m_shards[s];
            std::lock_guard<std::mutex> hold(to.m_mutex);
            to.m_slots = std::move(slots);
            to.m_count = count;
        }
        return *this;
    }

    // The id filed under the key; false when none.
    bool find(K key, std::size_t& id) const
    {
        if (key == nullptr) return false;
        const SHARD& shard = this->shard(key);
        const std::lock_guard<std::mutex> hold(BASE::take(shard.m_mutex), std::adopt_lock);
        const SLOT* slot = shard.find(key);
        if (slot == nullptr) return false;
        id = slot->m_id;
        return true;
    }
    // Files `id` under the key, replacing the id filed there.
    void assign(K key, std::size_t id)
    {
        file(key, id, [](std::size_t) { return false; });
    }
    // Files `id` under the key unless the id filed there already is one
    // that keep(filed) holds on to; answers the id the key has then.
    template <typename KEEP>
    std::size_t file(K key, std::size_t id, KEEP&& keep)
    {
        if (key == nullptr) return id;
        SHARD& shard = this->shard(key);
        const std::lock_guard<std::mutex> hold(BASE::take(shard.m_mutex), std::adopt_lock);
        SLOT& slot = shard.slot_for(key);
        if (slot.m_key == key) {
            if (keep(slot.m_id)) return slot.m_id;
            slot.m_id = id;
            return id;
        }
        slot.m_key = key;
        slot.m_id = id;
        ++shard.m_count;
        return id;
    }

    // Calls f(key, id) for every entry, shard by shard; true from f stops
    // the walk.
    template <typename F>
    void for_each(F&& f) const
    {
        for (std::size_t s = 0; s < BASE::SHARDS; ++s) {
            const SHARD& shard = this->m_shards[s];
            std::lock_guard<std::mutex> hold(shard.m_mutex);
            for (const SLOT& slot : shard.m_slots)
                if (slot.m_key != nullptr && f(slot.m_key, slot.m_id)) return;
        }
    }
};

// A slot fills one cache line: the key, the list's length, its first ids.
struct ROZ_ID_LIST_SLOT {
    static constexpr std::uint32_t IDS_IN_SLOT = 12;
    int m_key = -1;
    std::uint32_t m_count = 0;
    std::array<std::uint32_t, IDS_IN_SLOT> m_inline{};
    std::unique_ptr<std::vector<std::uint32_t>> m_more;
};
struct ROZ_ID_LIST_TRAITS {
    static bool empty(const ROZ_ID_LIST_SLOT& slot) { return slot.m_key < 0; }
    static int key(const ROZ_ID_LIST_SLOT& slot) { return slot.m_key; }
    // A run of 64 neighbouring keys (one shard's) starts at a place of its
    // own and takes the slots after it: a thread filing them writes lines
    // of its own.
    static std::size_t home(int key)
    {
        const auto run = static_cast<std::uint64_t>(key) >> 6;
        return static_cast<std::size_t>((run * 0x9E3779B97F4A7C15ull) >> 32) + (static_cast<std::size_t>(key) & 63);
    }
};

// Lists of ids (below 2^32) by a non-negative integer key, such as a
// netlist's node ids by atom, flat (ROZ_FLAT_SHARDS): a key's slot keeps
// the first IDS_IN_SLOT ids of its list, so that filing the few ids of a key
// allocates nothing once the shard has room.
class ROZ_SHARDED_ID_LISTS : public ROZ_FLAT_SHARDS<int, ROZ_ID_LIST_SLOT, ROZ_ID_LIST_TRAITS> {
    using BASE = ROZ_FLAT_SHARDS<int, ROZ_ID_LIST_SLOT, ROZ_ID_LIST_TRAITS>;
    using SLOT = ROZ_ID_LIST_SLOT;

public:
    // Appends the ids to the key's list, made when missing. A negative key
    // or an id past 2^32 - 1 is a logic error (nothing filed).
    void append(int key, const std::size_t* ids, std::size_t count)
    {
        if (key < 0) throw std::logic_error("id lists take non-negative keys");
        for (std::size_t k = 0; k < count; ++k)
            if (ids[k] > UINT32_MAX) throw std::logic_error("id lists take ids below 2^32");
        SHARD& shard = this->shard(key);
        const std::lock_guard<std::mutex> hold(take(shard.m_mutex), std::adopt_lock);
        SLOT& slot = shard.slot_for(key);
        if (slot.m_key != key) {
            slot.m_key = key;
            ++shard.m_count;
        }
        for (std::size_t k = 0; k < count; ++k) {
            const auto id = static_cast<std::uint32_t>(ids[k]);
            if (slot.m_count < SLOT::IDS_IN_SLOT) {
                slot.m_inline[slot.m_count++] = id;
                continue;
            }
            if (!slot.m_more) slot.m_more = std::make_unique<std::vector<std::uint32_t>>();
            slot.m_more->push_back(id);
            ++slot.m_count;
        }
    }

    // Calls f(id) for the ids of the key's list in the order they were
    // filed, with its shard's lock held; false when the key has no list.
    template <typename F>
    bool visit(int key, F&& f) const
    {
        if (key < 0) return false;
        const SHARD& shard = this->shard(key);
        const std::lock_guard<std::mutex> hold(take(shard.m_mutex), std::adopt_lock);
        const SLOT* slot = shard.find(key);
        if (slot == nullptr) return false;
        const std::uint32_t in_slot = std::min<std::uint32_t>(slot->m_count, SLOT::IDS_IN_SLOT);
        for (std::uint32_t k = 0; k < in_slot; ++k) f(static_cast<std::size_t>(slot->m_inline[k]));
        if (slot->m_more)
            for (std::uint32_t id : *slot->m_more) f(static_cast<std::size_t>(id));
        return true;
    }
};
