#pragma once
// Result caches of a manager body. Asked for the results of one set-up on
// one pin, a cache has its simulation interface build the pin's netlist key,
// hashes it, and hands out a copy of stored results when an equal key was
// simulated before; otherwise the interface simulates (outside every cache
// lock), the cache stores what came out and hands out a copy. Callers always
// get copies, which they own; stored results belong to the cache.
//
// ZEB_SIMULATION_CACHE holds what every cache shares (the owning body, the
// interface it owns, the switches, the hit and miss counters) and forwards
// the uncached queries; ZEB_WAVSIM_SIMULATION_CACHE stores measured values
// (the transient flow), ZEB_WAVSIM_IBIS_SIMULATION_CACHE waveform sets (the
// IBIS flow); the revision-A kinds report device 435.
//
// Entries sit (in the storing kinds) in the in-house chained table under the 32-bit hash of their
// netlist key; keys that share a hash are stored side by side and told apart
// by their full text. Lookups share the read lock, insertions and merges
// take the write lock, and copies are made under the lock that found them.
#include "db_yem/yem_segment.h"
#include "h/vek_hash.h"
#include "kfm_thr/thr_mutex.h"
#include "kfm_thr/thr_read_write_semaphore.h"
#include "vlg_dev/dev_enums.h"
#include "vrl/h/zeb_enums.h"
#include "vrl/zeb/zeb_export.h"
#include "vrl_werbo/werbo_serialized_netlist.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

class PAK_PIN;
class WERBO_WAVSIM_NETLIST;
class ZEB_BUFFER_NETLIST_BUILDER;
class ZEB_MANAGER_BODY;
class ZEB_MICRO_TNODES_DAG;
class ZEB_SIMULATION_INTERFACE;
class ZEB_SIMULATION_RESULTS;
class ZEB_SIMULATION_RESULTS_DATA;
class ZEB_SIMULATION_SETUP;

// One stored entry: the serialized netlist key and its results (owned).
struct ZEB_EXPORT ZEB_CACHED_RESULTS_ENTRY {
    ZEB_CACHED_RESULTS_ENTRY() = default;
    ZEB_CACHED_RESULTS_ENTRY(WERBO_SERIALIZED_WAVSIM_NETLIST netlist, ZEB_SIMULATION_RESULTS_DATA* results)
        : first(std::move(netlist)), second(results)
    {
    }
    ~ZEB_CACHED_RESULTS_ENTRY();
    ZEB_CACHED_RESULTS_ENTRY(const ZEB_CACHED_RESULTS_ENTRY&) = delete;
    ZEB_CACHED_RESULTS_ENTRY& operator=(const ZEB_CACHED_RESULTS_ENTRY&) = delete;

    WERBO_SERIALIZED_WAVSIM_NETLIST first;
    ZEB_SIMULATION_RESULTS_DATA* second = nullptr;
};

// The stored entries by hash. Entries never move once made.
class ZEB_EXPORT ZEB_RESULTS_HASH {
public:
    using CHAIN = std::vector<std::unique_ptr<ZEB_CACHED_RESULTS_ENTRY>>;

    // The entry whose key is NETLIST (text compared), or null.
    ZEB_CACHED_RESULTS_ENTRY* find(std::uint32_t hash, const WERBO_SERIALIZED_WAVSIM_NETLIST& netlist) const;
    // The first entry stored under HASH, whatever its key; null for none.
    ZEB_CACHED_RESULTS_ENTRY* find_any(std::uint32_t hash) const;
    // Stores a new entry (the caller checked that its key is new).
    ZEB_CACHED_RESULTS_ENTRY* insert(std::uint32_t hash, WERBO_SERIALIZED_WAVSIM_NETLIST netlist,
                                     ZEB_SIMULATION_RESULTS_DATA* results);
    std::uint32_t size() const { return m_count; }
    std::uint32_t bucket_count() const { return m_table.bucket_count(); }
    // In table order: ascending bucket, each chain from its head.
    template <typename VISIT>
    void for_each(VISIT visit) const
    {
        for (const auto& [hash, chain] : m_table)
            for (const auto& entry : chain) visit(hash, *entry);
    }

private:
    VEK_HASH<std::uint32_t, CHAIN> m_table;
    std::uint32_t m_count = 0;
};

class ZEB_EXPORT ZEB_SIMULATION_CACHE : public YEM_VIRTUAL_OBJECT {
public:
    // For persistence: no parent, the current device.
    ZEB_SIMULATION_CACHE();
    // PARENT must not be null.
    ZEB_SIMULATION_CACHE(ZEB_MANAGER_BODY* parent, DEV_DEVICE_ENUM device);
    explicit ZEB_SIMULATION_CACHE(DEV_DEVICE_ENUM device);
    // Deletes the interface and prints the hit statistics.
    ~ZEB_SIMULATION_CACHE() override;
    ZEB_SIMULATION_CACHE(const ZEB_SIMULATION_CACHE&) = delete;
    ZEB_SIMULATION_CACHE& operator=(const ZEB_SIMULATION_CACHE&) = delete;
    void serialize(YEM_SEGMENT& segment) override;
    const YEM_THUNK_INFO* yem_thunk_info() const override;

    // Results of SETUP on PIN, from the cache or simulated; never null.
    virtual ZEB_SIMULATION_RESULTS* get_simulation_results(const ZEB_SIMULATION_SETUP* setup, const PAK_PIN* pin) = 0;
    // Stored results only (finalized), or null; counts nothing.
    virtual ZEB_SIMULATION_RESULTS* get_cached_results(const ZEB_SIMULATION_SETUP* setup, const PAK_PIN* pin) = 0;
    // Stores RESULTS (owned from then on) under NETLIST; false when this
    // cache keeps the other flow's results. A key stored already is an
    // internal error.
    virtual bool add_ibis_results(const WERBO_SERIALIZED_WAVSIM_NETLIST& netlist, ZEB_SIMULATION_RESULTS* results) = 0;
    virtual bool add_aiot_results(const WERBO_SERIALIZED_WAVSIM_NETLIST& netlist, ZEB_SIMULATION_RESULTS* results) = 0;
    virtual void finalize_results(const ZEB_SIMULATION_SETUP* setup, const PAK_PIN* pin,
                                  ZEB_SIMULATION_RESULTS* results);
    virtual ZEB_MANAGER_BODY* get_manager_body() const { return m_parent_manager; }
    // Forwarded to the interface, neither looked up nor stored.
    virtual ZEB_SIMULATION_RESULTS* get_output_enable_results(const PAK_PIN* pin);
    virtual ZEB_SIMULATION_RESULTS* get_input_timing_results(const PAK_PIN* pin, ZEB_PORT_ENUM port);
    virtual ZEB_SIMULATION_RESULTS* get_input_timing_results(const PAK_PIN* pin);
    virtual float get_input_cap(const PAK_PIN* pin);
    // Entries stored.
    virtual unsigned get_number_of_cached_results() const;
    virtual ZEB_MICRO_TNODES_DAG* get_simulation_models();
    virtual ZEB_BUFFER_NETLIST_BUILDER* get_netlist_builder();
    virtual void load_simulation_models();
    virtual void count_cache_hit(bool default_board);
    virtual void count_cache_miss(bool default_board);

    DEV_DEVICE_ENUM get_device() const { return m_device; }
    ZEB_SIMULATION_INTERFACE* get_simulation_interface() const { return m_simulation_interface; }
    struct COUNTERS {
        std::uint32_t default_hits = 0, default_misses = 0, user_hits = 0, user_misses = 0;
    };
    COUNTERS get_counters() const;
    // The entries, for readers that run while no request does (dumps,
    // reports, tests).
    const ZEB_RESULTS_HASH& get_results_hash() const { return m_results_hash; }

protected:
    // What tells the two flows' requests apart.
    struct FLOW {
        bool waveform;              // stored and handed-out results keep waveforms
        bool save_waveforms_bypass; // a set-up that saves waveforms always simulates
        bool finalize;              // successful copies are finalized
        const char* hit_line;
        const char* miss_line;
        bool hit_line_before_compare;
        const char* source; // what internal errors name
    };
    ZEB_SIMULATION_RESULTS* get_results(const FLOW& flow, const ZEB_SIMULATION_SETUP* setup, const PAK_PIN* pin);
    ZEB_SIMULATION_RESULTS* get_stored_results(const FLOW& flow, const ZEB_SIMULATION_SETUP* setup, const PAK_PIN* pin);
    bool add_results(const WERBO_SERIALIZED_WAVSIM_NETLIST& netlist, ZEB_SIMULATION_RESULTS* results);
    // The entries, after the base part (the storing kinds).
    void serialize_table(YEM_SEGMENT& segment);
    ZEB_SIMULATION_INTERFACE* checked_interface() const;

    ZEB_MANAGER_BODY* m_parent_manager = nullptr;
    ZEB_SIMULATION_INTERFACE* m_simulation_interface = nullptr;
    bool m_verbose = false;
    bool m_use_cache = true;
    DEV_DEVICE_ENUM m_device = DEV_DEVICE_INVALID;
    // Filled by the storing kinds only.
    ZEB_RESULTS_HASH m_results_hash;
    mutable THR_READ_WRITE_SEMAPHORE m_semaphore;

private:
    struct KEY;
    KEY make_key(const ZEB_SIMULATION_SETUP* setup, const PAK_PIN* pin, const char* suffix) const;
    void start(ZEB_MANAGER_BODY* parent, DEV_DEVICE_ENUM device);

    // Each a statistic of its own: counted without ordering, so that hits
    // on many threads share no lock.
    std::atomic<std::uint32_t> m_default_hits{0}, m_default_misses{0}, m_user_hits{0}, m_user_misses{0};
};

class ZEB_EXPORT ZEB_WAVSIM_SIMULATION_CACHE : public ZEB_SIMULATION_CACHE {
public:
    ZEB_WAVSIM_SIMULATION_CACHE() = default;
    ZEB_WAVSIM_SIMULATION_CACHE(ZEB_MANAGER_BODY* parent, DEV_DEVICE_ENUM device)
        : ZEB_SIMULATION_CACHE(parent, device)
    {
    }
    explicit ZEB_WAVSIM_SIMULATION_CACHE(DEV_DEVICE_ENUM device) : ZEB_SIMULATION_CACHE(device) {}
    ~ZEB_WAVSIM_SIMULATION_CACHE() override;
    void serialize(YEM_SEGMENT& segment) override;
    const YEM_THUNK_INFO* yem_thunk_info() const override;

    ZEB_SIMULATION_RESULTS* get_simulation_results(const ZEB_SIMULATION_SETUP* setup, const PAK_PIN* pin) override;
    ZEB_SIMULATION_RESULTS* get_cached_results(const ZEB_SIMULATION_SETUP* setup, const PAK_PIN* pin) override;
    bool add_ibis_results(const WERBO_SERIALIZED_WAVSIM_NETLIST&, ZEB_SIMULATION_RESULTS*) override { return false; }
    bool add_aiot_results(const WERBO_SERIALIZED_WAVSIM_NETLIST& netlist, ZEB_SIMULATION_RESULTS* results) override;
};

class ZEB_EXPORT ZEB_WAVSIM_IBIS_SIMULATION_CACHE : public ZEB_SIMULATION_CACHE {
public:
    ZEB_WAVSIM_IBIS_SIMULATION_CACHE() = default;
    ZEB_WAVSIM_IBIS_SIMULATION_CACHE(ZEB_MANAGER_BODY* parent, DEV_DEVICE_ENUM device)
        : ZEB_SIMULATION_CACHE(parent, device)
    {
    }
    explicit ZEB_WAVSIM_IBIS_SIMULATION_CACHE(DEV_DEVICE_ENUM device) : ZEB_SIMULATION_CACHE(device) {}
    ~ZEB_WAVSIM_IBIS_SIMULATION_CACHE() override;
    void serialize(YEM_SEGMENT& segment) override;
    const YEM_THUNK_INFO* yem_thunk_info() const override;

    ZEB_SIMULATION_RESULTS* get_simulation_results(const ZEB_SIMULATION_SETUP* setup, const PAK_PIN* pin) override;
    ZEB_SIMULATION_RESULTS* get_cached_results(const ZEB_SIMULATION_SETUP* setup, const PAK_PIN* pin) override;
    bool add_ibis_results(const WERBO_SERIALIZED_WAVSIM_NETLIST& netlist, ZEB_SIMULATION_RESULTS* results) override;
    bool add_aiot_results(const WERBO_SERIALIZED_WAVSIM_NETLIST&, ZEB_SIMULATION_RESULTS*) override { return false; }
};

// Revision-A devices: the kinds above, made for device 435 whatever device
// they are given.
class ZEB_EXPORT ZEB_KORVEL_REVA_WAVSIM_SIMULATION_CACHE : public ZEB_WAVSIM_SIMULATION_CACHE {
public:
    ZEB_KORVEL_REVA_WAVSIM_SIMULATION_CACHE() : ZEB_WAVSIM_SIMULATION_CACHE(static_cast<DEV_DEVICE_ENUM>(435)) {}
    ZEB_KORVEL_REVA_WAVSIM_SIMULATION_CACHE(ZEB_MANAGER_BODY* parent, DEV_DEVICE_ENUM)
        : ZEB_WAVSIM_SIMULATION_CACHE(parent, static_cast<DEV_DEVICE_ENUM>(435))
    {
    }
    ~ZEB_KORVEL_REVA_WAVSIM_SIMULATION_CACHE() override;
    const YEM_THUNK_INFO* yem_thunk_info() const override;
};

class ZEB_EXPORT ZEB_KORVEL_REVA_WAVSIM_IBIS_SIMULATION_CACHE : public ZEB_WAVSIM_IBIS_SIMULATION_CACHE {
public:
    ZEB_KORVEL_REVA_WAVSIM_IBIS_SIMULATION_CACHE()
        : ZEB_WAVSIM_IBIS_SIMULATION_CACHE(static_cast<DEV_DEVICE_ENUM>(435))
    {
    }
    ZEB_KORVEL_REVA_WAVSIM_IBIS_SIMULATION_CACHE(ZEB_MANAGER_BODY* parent, DEV_DEVICE_ENUM)
        : ZEB_WAVSIM_IBIS_SIMULATION_CACHE(parent, static_cast<DEV_DEVICE_ENUM>(435))
    {
    }
    ~ZEB_KORVEL_REVA_WAVSIM_IBIS_SIMULATION_CACHE() override;
    const YEM_THUNK_INFO* yem_thunk_info() const override;
};
