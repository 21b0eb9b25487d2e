/*
 * Walks the current environment's atom netlist and reports each LUTRAM atom whose port A address
 * input is absent or unconnected.
 */
#include "fitter_vosk/vosk_netlist_check_op.h"

#include "db_krb_atom/krb_atom_iterm.h"
#include "db_krb_atom/krb_atom_netlist.h"
#include "db_krb_atom/krb_atom_node.h"
#include "db_krb_atom/krb_atom_oterm.h"
#include "fitter/gande/gande_env.h"
#include "fitter_vosk/vosk_utility_bodies.h"
#include "kfm_msg/msg_debug.h"

bool VOSK_LUT_RAM_CONVERSION_UTIL::perform_prefit_lutram_netlist_checks()
{
    GANDE_ENV* env = GANDE_ENV::get_env();
    // With no environment or netlist the answer is false, not a pass.
    if (env == nullptr || env->get_atom_netlist() == nullptr) return false;
    bool ok = true;
    for (const KRB_ATOM_NODE* atom : env->get_atom_netlist()->nodes(KRB_TRAVERSE::FULL_HIERARCHICAL)) {
        if (!atom->is_lutram()) continue;
        const KRB_ATOM_ITERM* address = atom->get_input_term_by_type(DB_PORT_A_ADDRESS);
        if (address == nullptr || !address->is_connected()) {
            msg_local_debug("VOSK", 2, "LUTRAM %s has no address", atom->get_string_hpath().c_str());
            // The walk goes on, so one run reports every such LUTRAM.
            ok = false;
        }
    }
    return ok;
}
