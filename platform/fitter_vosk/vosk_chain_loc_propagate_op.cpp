/*
 * Spreads a location found on one chain member to the others. Chain starts are gathered over the
 * whole hierarchy, then each chain is listed in order, searched for an anchor and filled in around
 * it. The list index is what sub-locations are computed from, so the order of the walk matters.
 */
#include "fitter_vosk/vosk_chain_loc_propagate_op.h"

#include "db_krb_atom/krb_atom_netlist.h"
#include "db_krb_atom/krb_atom_node.h"
#include "fitter/gande/gande_design.h"
#include "fitter/gande/gande_env.h"
#include "fitter_boxal/boxal_location_constraint.h"

#include <set>
#include <vector>

VOSK_CHAIN_LOC_PROPAGATE_OP::~VOSK_CHAIN_LOC_PROPAGATE_OP() = default;

bool VOSK_CHAIN_LOC_PROPAGATE_OP::work()
{
    if (m_env == nullptr || m_env->get_atom_netlist() == nullptr || m_env->get_design() == nullptr) return false;
    GANDE_DESIGN* design = m_env->get_design();
    std::vector<KRB_ATOM_NODE*> starts;
    for (KRB_ATOM_NODE* atom : m_env->get_atom_netlist()->nodes(KRB_TRAVERSE::HIERARCHICAL))
        if (is_chain_start(atom)) starts.push_back(atom);
    for (KRB_ATOM_NODE* start : starts) {
        std::vector<KRB_ATOM_NODE*> chain;
        std::set<KRB_ATOM_NODE*> seen;
        // The set ends the walk at the first repeated atom, so a chain that loops back on itself
        // still terminates.
        for (KRB_ATOM_NODE* a = start; a != nullptr && seen.insert(a).second; a = get_next_chain_atom(a))
            chain.push_back(a);
        // The first exactly locked member becomes the anchor; a chain with none is left alone.
        int anchor = -1;
        for (std::size_t i = 0; i < chain.size() && anchor < 0; ++i) {
            const BOXAL_LOCATION_CONSTRAINT& c = design->get_atom_location_constraint(chain[i]->get_id());
            if (c.has_locked_constraint(CONSTRAINT_SOURCE_ASSIGNMENT_CHECKING) &&
                c.get_locked_constraint(CONSTRAINT_SOURCE_ASSIGNMENT_CHECKING).is_specified_exactly())
                anchor = static_cast<int>(i);
        }
        if (anchor < 0) continue;
        // Held by value, since the loop below adds constraints to the design it was read from.
        const BOXAL_LOCKED_CONSTRAINT at = design->get_atom_location_constraint(chain[anchor]->get_id())
                                               .get_locked_constraint(CONSTRAINT_SOURCE_ASSIGNMENT_CHECKING);
        for (std::size_t i = 0; i < chain.size(); ++i) {
            // With the anchor at index 2 on sub-location 5, member 0 gets 3 and member 4 gets 7.
            const int sub = at.get_sub_location() + static_cast<int>(i) - anchor;
            if (sub < 0) continue;
            // Existing constraints win, and this also skips the anchor itself.
            if (design->get_atom_location_constraint(chain[i]->get_id())
                    .has_any_constraint(CONSTRAINT_SOURCE_ASSIGNMENT_CHECKING))
                continue;
            design->add_atom_location_constraint(
                chain[i]->get_id(),
                BOXAL_LOCATION_CONSTRAINT(BOXAL_LOCKED_CONSTRAINT(at.get_element(), at.get_x(), at.get_y(), sub),
                                          CONSTRAINT_SOURCE_CARRY_CHAIN),
                CONSTRAINT_SOURCE_CARRY_CHAIN);
            ++m_propagated;
        }
    }
    return true;
}
