/*
 * Tests atoms and the running compile for quickmend properties, and records the calls for
 * post-merge demotions in file-level variables.
 */
#include "db_jex/jex_qm_utility.h"

#include "comp_quickmend/quickmend_values.h"
#include "db_jex/jex_qm_state_manager.h"
#include "db_krb_atom/krb_atom_node.h"
#include "kfm_msg/msg_debug.h"

namespace {
int s_num_demotions = 0;
const KRB_ATOM_NETLIST* s_demotion_netlist = nullptr;
} // namespace

bool JEX_QM_UTILITY::is_post_fit_atom(const KRB_ATOM_NODE* atom)
{
    // The legality test comes before the read, so the bit is tested just on atoms for which it is
    // legal.
    return atom != nullptr && atom->bit_is_legal(KRB_ATOM_BITS_POST_FIT_ATOM) &&
           atom->test_bit(KRB_ATOM_BITS_POST_FIT_ATOM);
}

bool JEX_QM_UTILITY::is_fitter_quickmend_hold_fixup_flow_enabled()
{
    // The request's option counts only in a quickmend compile; otherwise it is not even consulted.
    return JEX_QM_STATE_MANAGER::is_quickmend_enabled() && QUICKMEND_OP::is_recompile_hold_fixup_flow();
}

void JEX_QM_UTILITY::perform_post_merge_demotions(KRB_ATOM_NETLIST* netlist)
{
    ++s_num_demotions;
    // Just the pointer of the latest call is kept, without ownership, and a null netlist is
    // counted too.
    s_demotion_netlist = netlist;
    msg_local_debug("JEX", 1, "Post-merge demotions: netlist %s", netlist != nullptr ? "given" : "none");
}

int JEX_QM_UTILITY::get_num_post_merge_demotions() { return s_num_demotions; }
const KRB_ATOM_NETLIST* JEX_QM_UTILITY::get_last_post_merge_demotion_netlist() { return s_demotion_netlist; }

void JEX_QM_UTILITY::reset_post_merge_demotions()
{
    s_num_demotions = 0;
    s_demotion_netlist = nullptr;
}
