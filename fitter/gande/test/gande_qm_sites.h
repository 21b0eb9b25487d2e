#pragma once
// Placing atoms of a quickmend test by hand: the sites of an atom's type,
// their gids, and the top partition's path that hints are filed under.
#include "fitter/gande/gande_device.h"
#include "fitter/gande/gande_env.h"

#include "comp_tov/tov_design.h"
#include "comp_tov/tov_root.h"
#include "db_krb_atom/krb_atom_node.h"
#include "db_zal/zal_instance_name.h"
#include "vlg_molp/molp_place_info.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

// The sites of the atom's type, in grid order: (x, y, z).
inline std::vector<std::array<int, 3>> qm_sites_of(const GANDE_ENV& env, const KRB_ATOM_NODE* node)
{
    std::vector<std::array<int, 3>> found;
    const GANDE_DEVICE* device = env.get_device();
    for (int x = 1; x < device->get_nx(); ++x)
        for (int y = 0; y < device->get_ny(); ++y)
            for (int z = 0; z < device->get_num_sub_locations(x, y); ++z)
                if (device->can_atom_type_and_mode_be_placed_at_location(node->get_wysiwyg_type(), 0, x, y, z))
                    found.push_back({x, y, z});
    return found;
}

inline std::uint32_t qm_gid_of(const GANDE_ENV& env, const std::array<int, 3>& site)
{
    return env.get_device()->get_place_info()->get_global_id(0, site[0], site[1], site[2]);
}

inline void qm_place(const GANDE_ENV& env, KRB_ATOM_NODE* node, const std::array<int, 3>& site)
{
    node->set_location(env.get_device()->get_element_enum(site[0], site[1], site[2]), qm_gid_of(env, site));
}

inline std::string qm_top_path()
{
    const TOV_PARTITION* top = TOV_ROOT::get()->get_design("")->get_top_partition();
    return top->get_instance_name() != nullptr ? top->get_instance_name()->get_short_hpath() : std::string();
}
