/*
 * Supplies the inherited propagation with its two family rules, where a chain begins and which
 * atom follows, plus a profiled entry point that runs it. Both rules use the same test of a chain
 * output, that it exists and has a fanout, so an atom accepted as a start also has an output the
 * successor lookup will follow. One driving output of the pair is enough for a start, while both
 * chain inputs must be free.
 */
#include "fitter/holma/holma_chain_loc_propagate_op.h"

#include "db_krb_atom/krb_atom_iterm.h"
#include "db_krb_atom/krb_atom_node.h"
#include "db_krb_atom/krb_atom_oterm.h"
#include "fitter/holma/holma_debug.h"
#include "kfm_gen/gen_profiler.h"

namespace {

constexpr const char* CHAIN_OP_SOURCE = "fitter/holma/holma_chain_loc_propagate_op";
constexpr auto CHAIN_OP_CHAIN_OUT = static_cast<DB_OUTPUT_PORT_TYPE>(0);
constexpr auto CHAIN_OP_CHAIN_OUT_ALT = static_cast<DB_OUTPUT_PORT_TYPE>(252);
constexpr auto CHAIN_OP_CHAIN_IN = static_cast<DB_INPUT_PORT_TYPE>(2);
constexpr auto CHAIN_OP_CHAIN_IN_ALT = static_cast<DB_INPUT_PORT_TYPE>(273);

bool chain_drives(const KRB_ATOM_OTERM* oterm)
{
    return oterm != nullptr && oterm->has_fanout(KRB_TRAVERSE::HIERARCHICAL);
}

bool chain_input_free(const KRB_ATOM_ITERM* iterm)
{
    // A missing terminal counts as free, and so does one tied to a constant, because no earlier
    // chain atom feeds it.
    return iterm == nullptr || !iterm->is_connected() || iterm->is_vcc_or_gnd();
}

} // namespace

bool HOLMA_CHAIN_LOC_PROPAGATE_OP::is_chain_start(KRB_ATOM_NODE* atom)
{
    if (atom == nullptr || !atom->is_lcell_comb()) return false;
    if (!chain_drives(atom->get_output_term_by_type(CHAIN_OP_CHAIN_OUT)) && !chain_drives(atom->get_output_term_by_type(CHAIN_OP_CHAIN_OUT_ALT)))
        return false;
    return chain_input_free(atom->get_input_term_by_type(CHAIN_OP_CHAIN_IN)) && chain_input_free(atom->get_input_term_by_type(CHAIN_OP_CHAIN_IN_ALT));
}

KRB_ATOM_NODE* HOLMA_CHAIN_LOC_PROPAGATE_OP::get_next_chain_atom(KRB_ATOM_NODE* atom)
{
    if (atom == nullptr) HOLMA_INTERNAL_ERROR("atom != 0", CHAIN_OP_SOURCE);
    for (DB_OUTPUT_PORT_TYPE type : {CHAIN_OP_CHAIN_OUT, CHAIN_OP_CHAIN_OUT_ALT}) {
        const KRB_ATOM_OTERM* oterm = atom->get_output_term_by_type(type);
        // The first output that passes settles the result: if its first fanout is null, the
        // function returns null without trying the other type.
        if (!chain_drives(oterm)) continue;
        const KRB_ATOM_ITERM* first = oterm->get_first_fanout(KRB_TRAVERSE::HIERARCHICAL);
        return first != nullptr ? first->get_node() : nullptr;
    }
    return nullptr;
}

bool holma_propagate_chain_assignments(GANDE_ENV* env)
{
    GEN_PROFILER bin("HOLMA", "Propagate Chain Assignments");
    HOLMA_CHAIN_LOC_PROPAGATE_OP op(env);
    return op.work();
}
