#pragma once
// The results of earlier transient runs of one engine, keyed on everything a
// run reads: the built tree (its elimination order, conductances and
// capacitances), the driver's values, the supply, the input waveform, the
// measuring points and the run's limits, all bit for bit. Wires of one shape
// with the same loads and the same input waveform repeat a run exactly; a
// hit hands back what that run measured and recorded, so the answers do not
// depend on whether a run was repeated or replayed.
//
// Safe from any thread. The memory is bounded: a shard that grows past its
// share of the bound is emptied.
#include "vrl_vune/vune_waveform.h"

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <unordered_map>
#include <vector>

struct VUNE_SIMULATION_RESULT {
    bool finished = false;
    long steps = 0;
    // Per measuring point.
    std::vector<double> delays;
    std::vector<double> slews;
    // Per recording point, in the order of the points.
    std::vector<std::vector<VUNE_WAVEFORM::POINT>> records;
};

class VUNE_SIMULATION_CACHE {
public:
    // A key is a sequence of 64-bit words; its hash is computed once.
    struct KEY {
        std::vector<std::uint64_t> words;
        std::uint64_t hash = 0;
        bool operator==(const KEY& other) const { return hash == other.hash && words == other.words; }
        void clear()
        {
            words.clear();
            hash = 0;
        }
        void add(std::uint64_t word) { words.push_back(word); }
        void add(double value);
        void add(float value);
        void finish();
    };

    // 0 bytes: nothing is kept.
    explicit VUNE_SIMULATION_CACHE(std::size_t max_bytes = s_default_max_bytes);
    VUNE_SIMULATION_CACHE(const VUNE_SIMULATION_CACHE&) = delete;
    VUNE_SIMULATION_CACHE& operator=(const VUNE_SIMULATION_CACHE&) = delete;

    void set_max_bytes(std::size_t max_bytes);
    std::size_t get_max_bytes() const { return m_max_bytes; }
    // Copies the stored result into `result`; false when the key is not
    // there.
    bool find(const KEY& key, VUNE_SIMULATION_RESULT& result) const;
    // Keeps the first result of a key.
    void insert(const KEY& key, const VUNE_SIMULATION_RESULT& result);
    void clear();

    long long get_hits() const { return m_hits.load(std::memory_order_relaxed); }
    long long get_misses() const { return m_misses.load(std::memory_order_relaxed); }
    // The memory the entries take, roughly.
    std::size_t get_bytes() const;

    static constexpr std::size_t s_default_max_bytes = std::size_t{8} << 20;

private:
    struct KEY_HASH {
        std::size_t operator()(const KEY& key) const { return static_cast<std::size_t>(key.hash); }
    };
    struct SHARD {
        mutable std::mutex mutex;
        std::unordered_map<KEY, VUNE_SIMULATION_RESULT, KEY_HASH> entries;
        std::size_t bytes = 0;
    };
    static constexpr std::size_t s_num_shards = 16;

    SHARD& shard_of(const KEY& key) const { return m_shards[(key.hash >> 32) % s_num_shards]; }

    std::size_t m_max_bytes;
    mutable std::array<SHARD, s_num_shards> m_shards;
    mutable std::atomic<long long> m_hits{0};
    mutable std::atomic<long long> m_misses{0};
};
