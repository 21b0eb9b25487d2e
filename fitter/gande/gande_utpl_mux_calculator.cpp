/*
 * Builds a table from the location muxes of placed flip-flops to the element of kind 1929 found at
 * or above each one in the routed network. The first pass over the netlist enters the muxes with
 * no answer, the second pass over the network fills the answers in. After that the table is only
 * read.
 */
#include "fitter/gande/gande_utpl_mux_calculator.h"

#include "db_krb_atom/krb_atom_netlist.h"
#include "db_krb_atom/krb_atom_node.h"
#include "fitter/gande/gande_debug.h"
#include "fitter/gande/gande_route_info_interface.h"

#include <memory>

namespace {
constexpr const char* MUX_SOURCE = "gande_utpl_mux_calculator";
constexpr std::uint32_t NO_GID = 0xFFFFFFFFu;
} // namespace

GANDE_UTPL_MUX_CALCULATOR::GANDE_UTPL_MUX_CALCULATOR(const MOLP_ROUTE_INFO* route_info, const KRB_ATOM_NETLIST* netlist,
                                                     const FOM::FOREST<int, int>* re_network)
{
    // A null route_info becomes a null view, which build then rejects.
    build(route_info != nullptr ? gande_create_route_info_wrapper(route_info) : nullptr, netlist, re_network);
}

GANDE_UTPL_MUX_CALCULATOR::GANDE_UTPL_MUX_CALCULATOR(GANDE_ROUTE_INFO_INTERFACE* view, const KRB_ATOM_NETLIST* netlist,
                                                     const FOM::FOREST<int, int>* re_network)
{
    build(view, netlist, re_network);
}

void GANDE_UTPL_MUX_CALCULATOR::build(GANDE_ROUTE_INFO_INTERFACE* view_in, const KRB_ATOM_NETLIST* netlist,
                                      const FOM::FOREST<int, int>* re_network)
{
    // Ownership is taken before any check, so the view is also deleted on the early return for an
    // empty table.
    std::unique_ptr<GANDE_ROUTE_INFO_INTERFACE> view(view_in);
    if (!(view && netlist != nullptr && re_network != nullptr))
        GANDE_INTERNAL_ERROR("rt_info && netlist && re_network", MUX_SOURCE);
    m_mux_to_pmux.max_load_factor(1.0f);
    for (const KRB_ATOM_NODE* atom : netlist->nodes(KRB_TRAVERSE::FULL_HIERARCHICAL)) {
        if (!atom->is_ff() || atom->get_location_index() == NO_GID) continue;
        if (!view->has_location_mux(atom->get_location_index())) continue;
        const std::uint32_t mux_gid = view->get_location_mux_gid(atom->get_location_index());
        if (mux_gid == NO_GID) continue;
        // Two flip-flops may not share a mux, as the table keeps one entry for each.
        if (m_mux_to_pmux.find(mux_gid) != m_mux_to_pmux.end())
            GANDE_INTERNAL_ERROR("m_mux_to_pmux.find(mux_gid) == m_mux_to_pmux.end()", MUX_SOURCE);
        m_mux_to_pmux.emplace(mux_gid, NO_GID);
    }
    if (m_mux_to_pmux.empty()) return;
    for (int node : *re_network) {
        auto mux = m_mux_to_pmux.find(view->get_global_id(re_network->data(node)));
        if (mux == m_mux_to_pmux.end()) continue;
        // An answer already present means the mux occurs at a second node of the network.
        if (mux->second != NO_GID) GANDE_INTERNAL_ERROR("mux_itr->second == DEV_ILLEGAL_GLOBAL_ID", MUX_SOURCE);
        // The walk starts at the mux itself and goes up parent by parent to the first match.
        // Reaching the root without one leaves NO_GID in place.
        for (int at = node; at != FOM::FOREST<int, int>::NONE; at = re_network->parent(at)) {
            const std::uint32_t gid = view->get_global_id(re_network->data(at));
            if (view->is_kind_1929(gid)) {
                mux->second = gid;
                break;
            }
        }
    }
}

std::uint32_t GANDE_UTPL_MUX_CALCULATOR::get_pmux(std::uint32_t mux_gid) const
{
    auto it = m_mux_to_pmux.find(mux_gid);
    return it == m_mux_to_pmux.end() ? NO_GID : it->second;
}
