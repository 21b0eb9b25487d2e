/*
 * Tracks how far the timing netlist may have drifted from the atom netlist: not at all, at a known
 * set of atoms, or everywhere. Edits only raise the level; declaring an exact match lowers it and
 * empties the set. The set is held twice, as a list of ids and as flags indexed by id, and both
 * are cleared together.
 */
#include "kfm_cfg_ini/cfg_ini.h"
#include "kfm_msg/msg_internal_error.h"
#include "vrl_muv/muv_accessories.h"

#define MUV_INTERNAL_ERROR(cond) MSG_INTERNAL_ERROR::report(cond, "MUV", "platform/vrl_muv/muv_taint_manager", __LINE__)

void MUV_ATOM_NETLIST_TAINT_MANAGER::indicate_that_atom_netlist_is_modified()
{
    m_level = MUV_ATOM_NETLIST_TAINT_LEVEL_NETLIST;
    clear_tainted_atom_ids();
}

void MUV_ATOM_NETLIST_TAINT_MANAGER::indicate_that_atom_netlist_is_modified(int atom_id)
{
    if (atom_id < 0) MUV_INTERNAL_ERROR("atom_id >= 0");
    // A whole-netlist taint already covers this atom, and going on would lower the level to atoms.
    if (m_level == MUV_ATOM_NETLIST_TAINT_LEVEL_NETLIST) return;
    m_level = MUV_ATOM_NETLIST_TAINT_LEVEL_ATOMS;
    const auto index = static_cast<std::size_t>(atom_id);
    if (index >= m_member.size()) m_member.resize(index + 1, false);
    if (m_member[index]) return;
    m_member[index] = true;
    m_ids.push_back(atom_id);
}

void MUV_ATOM_NETLIST_TAINT_MANAGER::indicate_that_atom_netlist_is_modified(const std::vector<int>& atom_ids)
{
    // Checks the whole list first, so a negative id is reported before any atom is recorded.
    for (int atom_id : atom_ids)
        if (atom_id < 0) MUV_INTERNAL_ERROR("atom_id >= 0");
    for (int atom_id : atom_ids) indicate_that_atom_netlist_is_modified(atom_id);
}

void MUV_ATOM_NETLIST_TAINT_MANAGER::indicate_muv_reflects_atom_netlist_exactly()
{
    m_level = MUV_ATOM_NETLIST_TAINT_LEVEL_NONE;
    clear_tainted_atom_ids();
}

bool MUV_ATOM_NETLIST_TAINT_MANAGER::incremental_roz_netlist_rebuilds_enabled(bool force_from_scratch) const
{
    // A negative m_incremental leaves the choice to the configuration; zero or more overrides it.
    const bool enabled =
        m_incremental >= 0 ? m_incremental != 0 : cfg_is_on("muv_incremental_roz_netlist_rebuilds", false);
    return enabled && !force_from_scratch && m_level == MUV_ATOM_NETLIST_TAINT_LEVEL_ATOMS;
}

void MUV_ATOM_NETLIST_TAINT_MANAGER::clear_tainted_atom_ids()
{
    m_ids.clear();
    m_member.clear();
}

bool MUV_ATOM_NETLIST_TAINT_MANAGER::is_tainted(int atom_id) const
{
    if (m_level == MUV_ATOM_NETLIST_TAINT_LEVEL_NETLIST) return true;
    const auto index = static_cast<std::size_t>(atom_id);
    return atom_id >= 0 && index < m_member.size() && m_member[index];
}
