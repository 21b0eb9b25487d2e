#pragma once
// Result caches of a manager body: the results of every simulated netlist,
// keyed by the netlist's text (its hash picks the slot). Worker threads fill
// a cache at once; each cache guards its results with its own read-write
// lock. The cache owns the results it holds.
#include "db_yem/yem_segment.h"
#include "vlg_dev/dev_enums.h"
#include "vrl/zeb/zeb_export.h"
#include "vrl/zeb/zeb_simulation_results.h"
#include "vrl_werbo/werbo_serialized_netlist.h"

#include <cstdint>
#include <memory>
#include <shared_mutex>
#include <unordered_map>
#include <utility>

class ZEB_MANAGER_BODY;

class ZEB_EXPORT ZEB_SIMULATION_CACHE : public YEM_VIRTUAL_OBJECT {
public:
    ZEB_SIMULATION_CACHE() = default;
    ZEB_SIMULATION_CACHE(ZEB_MANAGER_BODY* parent, DEV_DEVICE_ENUM device) : m_parent_manager(parent), m_device(device)
    {
    }
    ~ZEB_SIMULATION_CACHE() override;
    ZEB_SIMULATION_CACHE(const ZEB_SIMULATION_CACHE&) = delete;
    ZEB_SIMULATION_CACHE& operator=(const ZEB_SIMULATION_CACHE&) = delete;
    void serialize(YEM_SEGMENT& segment) override;
    const YEM_THUNK_INFO* yem_thunk_info() const override;

    ZEB_MANAGER_BODY* get_parent_manager() const { return m_parent_manager; }
    DEV_DEVICE_ENUM get_device() const { return m_device; }

protected:
    ZEB_MANAGER_BODY* m_parent_manager = nullptr;
    DEV_DEVICE_ENUM m_device = DEV_DEVICE_INVALID;
};

class ZEB_EXPORT ZEB_WAVSIM_SIMULATION_CACHE : public ZEB_SIMULATION_CACHE {
public:
    using ZEB_SIMULATION_CACHE::ZEB_SIMULATION_CACHE;
    ~ZEB_WAVSIM_SIMULATION_CACHE() override;
    void serialize(YEM_SEGMENT& segment) override;
    const YEM_THUNK_INFO* yem_thunk_info() const override;

    // Keeps a copy of RESULTS for NETLIST, replacing earlier ones.
    void add_results(const WERBO_SERIALIZED_WAVSIM_NETLIST& netlist, const ZEB_SIMULATION_RESULTS_BODY& results);
    // A new copy of the results of NETLIST (the caller deletes it), or null.
    ZEB_SIMULATION_RESULTS_BODY* find_results(const WERBO_SERIALIZED_WAVSIM_NETLIST& netlist) const;
    std::size_t get_number_of_results() const;

private:
    using ENTRY = std::pair<WERBO_SERIALIZED_WAVSIM_NETLIST, std::unique_ptr<ZEB_SIMULATION_RESULTS_BODY>>;
    // Netlists whose hashes collide share a slot.
    std::unordered_multimap<std::uint32_t, ENTRY> m_results_hash{61};
    mutable std::shared_mutex m_lock;
};

class ZEB_EXPORT ZEB_KORVEL_REVA_WAVSIM_SIMULATION_CACHE : public ZEB_WAVSIM_SIMULATION_CACHE {
public:
    using ZEB_WAVSIM_SIMULATION_CACHE::ZEB_WAVSIM_SIMULATION_CACHE;
    ~ZEB_KORVEL_REVA_WAVSIM_SIMULATION_CACHE() override;
    const YEM_THUNK_INFO* yem_thunk_info() const override;
};
