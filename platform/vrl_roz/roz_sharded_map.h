#pragma once
// A hash map split into shards, each under its own mutex, so that threads
// writing different keys seldom wait for each other. A key always lands in
// the same shard; `with` runs a function on the key's shard map while its
// lock is held (a thread that finds it taken tries a while before it
// sleeps: the holders only look up or insert; the time it waits counts in
// thr_lock_wait_ns). Walks over every entry
// (for_each) and copies take the shards one after the other.
#include "vrl_roz/roz_lock_wait.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <type_traits>
#include <unordered_map>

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

    // An entry made ahead, outside every shard's lock, for the key's shard
    // map to take with insert(std::move(entry)): the holder of a lock then
    // allocates nothing.
    static typename MAP::node_type prepare(const K& key, V value)
    {
        // Keeps its buckets between calls: only the entry is allocated.
        thread_local MAP donor;
        donor.emplace(key, std::move(value));
        return donor.extract(donor.begin());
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
