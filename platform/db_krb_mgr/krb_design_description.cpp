/*
 * Stores a design's netlists and atom data and copies its chip settings and earlier region
 * placements into a chip entry. Netlists start in an owning list; releasing them moves ownership
 * to the caller and leaves raw pointers in a second list. Lookups search both lists, so names
 * still resolve after the release, but only as long as the new owner keeps the netlists alive.
 */
#include "db_krb_mgr/krb_design_description.h"

#include "db_krb/krb_dfp_result.h"

#include "db_krb_atom/krb_atom_netlist.h"
#include "db_krb_atom/krb_atom_node.h"
#include "db_krb_mgr/krb_chip_db_entry.h"

#include <algorithm>

namespace {
// Has static lifetime because get_netlist_name returns a reference to it when the netlist is in
// neither list.
const std::string k_krb_design_description_empty;
}

KRB_DESIGN_DESCRIPTION::KRB_DESIGN_DESCRIPTION() = default;

KRB_DESIGN_DESCRIPTION::~KRB_DESIGN_DESCRIPTION()
{
    // Children first, so that no netlist outlives the blackboxes that point
    // at it by more than its own destruction.
    while (!m_netlists.empty()) m_netlists.pop_back();
}

void KRB_DESIGN_DESCRIPTION::add_netlist(std::string name, std::unique_ptr<KRB_ATOM_NETLIST> netlist)
{
    m_netlists.emplace_back(std::move(name), std::move(netlist));
}

KRB_ATOM_NETLIST* KRB_DESIGN_DESCRIPTION::get_netlist(std::string_view name) const
{
    // Names are not checked for duplicates when added; the first match in list order wins.
    for (const auto& [n, netlist] : m_netlists)
        if (n == name) return netlist.get();
    for (const auto& [n, netlist] : m_released)
        if (n == name) return netlist;
    return nullptr;
}

const std::string& KRB_DESIGN_DESCRIPTION::get_netlist_name(const KRB_ATOM_NETLIST* netlist) const
{
    for (const auto& [n, owned] : m_netlists)
        if (owned.get() == netlist) return n;
    for (const auto& [n, released] : m_released)
        if (released == netlist) return n;
    return k_krb_design_description_empty;
}

std::vector<KRB_ATOM_NETLIST*> KRB_DESIGN_DESCRIPTION::get_netlists() const
{
    std::vector<KRB_ATOM_NETLIST*> all;
    for (const auto& entry : m_netlists) all.push_back(entry.second.get());
    for (const auto& entry : m_released) all.push_back(entry.second);
    return all;
}

const std::vector<KRB_DESIGN_PARAMETER>* KRB_DESIGN_DESCRIPTION::get_atom_parameters(int atom_id) const
{
    auto it = m_parameters.find(atom_id);
    return it == m_parameters.end() ? nullptr : &it->second;
}

void KRB_DESIGN_DESCRIPTION::set_atom_parameters(int atom_id, std::vector<KRB_DESIGN_PARAMETER> parameters)
{
    m_parameters[atom_id] = std::move(parameters);
}

void KRB_DESIGN_DESCRIPTION::add_atom_parameters(KRB_ATOM_NODE* atom, std::vector<KRB_DESIGN_PARAMETER> parameters)
{
    // This test has to come before the assignment below, which creates the key. A second call for
    // the same atom id replaces its parameters without listing the atom twice.
    if (m_parameters.count(atom->get_id()) == 0) m_parameter_atoms.push_back(atom);
    m_parameters[atom->get_id()] = std::move(parameters);
}

void KRB_DESIGN_DESCRIPTION::add_atom_attribute(KRB_ATOM_NODE* atom, KRB_DESIGN_ATTRIBUTE attribute)
{
    m_attributes.emplace_back(atom, std::move(attribute));
}

void KRB_DESIGN_DESCRIPTION::apply_chip_settings(KRB_CHIP_DB_ENTRY& chip) const
{
    for (const auto& [setting, value] : chip_settings) chip.set_setting(setting, value);
    for (const auto& [sdm_io, usage] : sdm_io_usage) chip.set_sdm_io_usage(sdm_io, usage);
    for (const KRB_DESIGN_PREVIOUS_REGION& region : previous_regions) {
        // The id returned for the new region is what ties each member atom to it in the floorplan
        // results.
        const int id = chip.get_dfp_result()->add_dfp_result_xr(
            KRB_DFP_RESULT_XR(region.name, region.parent, region.origin, region.width, region.height, region.placed));
        for (int atom_id : region.member_ids) chip.get_dfp_result()->add_atom_zrg_id(atom_id, id);
    }
}

std::vector<std::unique_ptr<KRB_ATOM_NETLIST>> KRB_DESIGN_DESCRIPTION::release_netlists()
{
    std::vector<std::unique_ptr<KRB_ATOM_NETLIST>> out;
    auto top = std::find_if(m_netlists.begin(), m_netlists.end(), [this](auto& e) { return e.second.get() == m_top; });
    // Brings the top netlist to the front and keeps the others in order: A, B, top, C becomes top,
    // A, B, C. Without a match the order stays as it was.
    if (top != m_netlists.end()) std::rotate(m_netlists.begin(), top, top + 1);
    for (auto& [n, netlist] : m_netlists) {
        // The raw pointer is recorded before the move on the next line, which leaves the
        // unique_ptr null.
        m_released.emplace_back(n, netlist.get());
        out.push_back(std::move(netlist));
    }
    // The entries left here hold null pointers under their old names; kept, they would be found
    // before the released ones and lookups by name would return null.
    m_netlists.clear();
    return out;
}
