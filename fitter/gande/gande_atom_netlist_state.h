#pragma once
// Where every atom was placed, now and at the last timing-facade
// synchronisation, and which atoms share each top-level placement block.
// The hub keeps one on families whose port maps it rebuilds; it widens a
// set of changed atoms to everything whose timing could have changed with
// them.
#include "fitter/gande/gande_export.h"
#include "h/vek_hash_lite.h"
#include "h/vek_hash_set_lite.h"

#include <cstdint>
#include <vector>

class GANDE_ENV;
class MOLP_PLACE_BLOCK_HIERARCHY_INFO;

class GANDE_EXPORT GANDE_ATOM_NETLIST_STATE {
public:
    using BLOCK_MAP = VEK_HASH_LITE<std::uint32_t, VEK_HASH_SET_LITE<int>>;
    static constexpr std::uint32_t NO_LOCATION = 0xFFFFFFFFu;

    // Takes the placement-block hierarchy of the current device (null when
    // the device has none).
    explicit GANDE_ATOM_NETLIST_STATE(GANDE_ENV* owner);

    GANDE_ENV* get_owner() const { return m_owner; }
    const MOLP_PLACE_BLOCK_HIERARCHY_INFO* get_hierarchy() const { return m_hierarchy; }
    const std::vector<std::uint32_t>& get_current_locations() const { return m_current_locations; }
    const std::vector<std::uint32_t>& get_previous_locations() const { return m_previous_locations; }
    const BLOCK_MAP& get_current_block_map() const { return m_current_block_map; }
    const BLOCK_MAP& get_previous_block_map() const { return m_previous_block_map; }

    // Rebuilds the current side from the hub's atom netlist (blackbox
    // contents included) for at least `table_size` atom ids.
    void refresh(std::size_t table_size);
    // The previous side becomes a copy of the current one.
    void synchronise();
    // The top-level block a location belongs to: its outermost container
    // when it has one, else the location itself.
    std::uint32_t get_block(std::uint32_t location) const;

private:
    GANDE_ENV* m_owner;
    const MOLP_PLACE_BLOCK_HIERARCHY_INFO* m_hierarchy = nullptr;
    std::vector<std::uint32_t> m_current_locations;
    std::vector<std::uint32_t> m_previous_locations;
    BLOCK_MAP m_current_block_map;
    BLOCK_MAP m_previous_block_map;
};
