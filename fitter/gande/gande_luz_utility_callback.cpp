/*
 * Carries each atom change reported by the netlist utility first into the report table and then
 * into the design. atom_modified is the entry point, and it writes the record before it touches
 * the design, because a delete or merge removes the atom that the record still has to name. A
 * record runs from a source atom to a destination atom, so add_record sorts the two atoms of the
 * call into those roles by the kind of action. The design is asked of the hub or taken from the
 * constructor's pointer, depending on a choice made once in the constructor.
 */
#include "fitter/gande/gande_luz_utility_callback.h"

#include "fitter/gande/gande_debug.h"
#include "fitter/gande/gande_design.h"
#include "fitter/gande/gande_env.h"
#include "fitter/gande/gande_kub_table.h"
#include "fitter/gande/gande_placement_director.h"

#include "db_kip/kip_translator.h"
#include "db_krb_atom/krb_atom_node.h"
#include "db_krb_atom/krb_atom_oterm.h"

namespace {

constexpr const char* GANDE_LUZ_UTILITY_CALLBACK_SOURCE = "fitter/gande/gande_luz_utility_callback";

const ZAL_INSTANCE_NAME* preferred_oterm_name(const KRB_ATOM_NODE* node)
{
    // NODE must not be null. An atom without a preferred output term yields a null name, and the
    // record is then built with that null.
    const KRB_ATOM_OTERM* oterm = node->get_preferred_oterm();
    return oterm != nullptr ? oterm->get_instance_name() : nullptr;
}

} // namespace

GANDE_LUZ_UTILITY_CALLBACK::GANDE_LUZ_UTILITY_CALLBACK(GANDE_DESIGN* design, GANDE_KUB_TABLE* table)
    : m_gande_env(GANDE_ENV::get_env()), m_gande_design(design), m_table(table)
{
    if (m_gande_design == nullptr) GANDE_INTERNAL_ERROR("m_gande_design", GANDE_LUZ_UTILITY_CALLBACK_SOURCE);
    // This test has to come before the line below, which may clear m_gande_env on purpose. After
    // construction a null m_gande_env means that the design is fixed.
    if (m_gande_env == nullptr) GANDE_INTERNAL_ERROR("m_gande_env", GANDE_LUZ_UTILITY_CALLBACK_SOURCE);
    // A design other than the hub's is followed as given.
    if (m_gande_env->get_design() != design) m_gande_env = nullptr;
}

GANDE_LUZ_UTILITY_CALLBACK::~GANDE_LUZ_UTILITY_CALLBACK() = default;

GANDE_DESIGN* GANDE_LUZ_UTILITY_CALLBACK::get_design() const
{
    // The hub is asked again on each call, since the pointer kept in m_gande_design would be stale
    // once the hub had replaced its design.
    GANDE_DESIGN* design = m_gande_env != nullptr ? m_gande_env->get_design() : m_gande_design;
    if (design == nullptr) GANDE_INTERNAL_ERROR("m_gande_design", GANDE_LUZ_UTILITY_CALLBACK_SOURCE);
    return design;
}

int GANDE_LUZ_UTILITY_CALLBACK::translate_action(LUZ_ATOM_MOD_ACTION_ENUM action, const KRB_ATOM_NODE* node)
{
    switch (action) {
    case LUZ_ATOM_MOD_DUPLICATE: return GANDE_KUB_DUPLICATED_ACTION;
    case LUZ_ATOM_MOD_CREATE: return GANDE_KUB_CREATED_ACTION;
    case LUZ_ATOM_MOD_DELETE: return GANDE_KUB_DELETED_ACTION;
    case LUZ_ATOM_MOD_MODIFY: return GANDE_KUB_MODIFIED_ACTION;
    case LUZ_ATOM_MOD_MERGE:
        // A null node counts as no register and gives the plain merge action.
        return node != nullptr && node->is_ff() ? GANDE_KUB_MERGED_REGISTER_ACTION : GANDE_KUB_MERGED_ACTION;
    }
    GANDE_INTERNAL_ERROR("Unknown LUZ_ATOM_MOD_ACTION_ENUM", GANDE_LUZ_UTILITY_CALLBACK_SOURCE);
}

void GANDE_LUZ_UTILITY_CALLBACK::add_record(KRB_ATOM_NODE* node, KRB_ATOM_NODE* other, int algorithm,
                                            LUZ_ATOM_MOD_ACTION_ENUM action, const BLIX* port_symbol)
{
    const int kub_action = translate_action(action, node);
    // A modification leaves no row in the table. It returns before the null check below, so a null
    // node is accepted here.
    if (kub_action == GANDE_KUB_MODIFIED_ACTION) return;
    KRB_ATOM_NODE* kub_node = node;
    KRB_ATOM_NODE* kub_dest_node = nullptr;
    bool has_dest = false;
    // For a duplicate, NODE is the new atom and OTHER the one it was copied from. If B is copied
    // from A, the call passes node B and other A, and the row reads from A to B.
    if (kub_action == GANDE_KUB_DUPLICATED_ACTION) {
        kub_node = other;
        kub_dest_node = node;
        has_dest = true;
    } else if (kub_action == GANDE_KUB_MERGED_REGISTER_ACTION || kub_action == GANDE_KUB_MERGED_ACTION) {
        // In a merge NODE goes away and OTHER takes over, so the order of the call already fits
        // the row.
        kub_dest_node = other;
        has_dest = true;
    }
    if (kub_node == nullptr) GANDE_INTERNAL_ERROR("kub_node", GANDE_LUZ_UTILITY_CALLBACK_SOURCE);
    // An algorithm other than 1, 2 or 3 keeps these two values, and the row is still added.
    int operation = GANDE_NO_TABLE;
    int reason = GANDE_KUB_NO_REASON;
    switch (algorithm) {
    case 1:
        operation = GANDE_MANUAL_LOGIC_DUPLICATION_TABLE;
        reason = GANDE_KUB_MANUAL_LOGIC_DUP_ASSIGNMENT_REASON;
        break;
    case 2:
        operation = GANDE_PLACEMENT_TABLE;
        reason = GANDE_KUB_FITTER_PERIPHERY_PLACEMENT_REASON;
        break;
    case 3:
        operation = GANDE_REGISTER_PACKING_TABLE;
        reason = GANDE_KUB_TIMING_OPTIMIZATION_REASON;
        break;
    default: break;
    }
    GANDE_KUB_NETLIST_MOD mod(preferred_oterm_name(kub_node), kub_node->get_wysiwyg_type(), kub_action, operation,
                              reason, nullptr, nullptr, nullptr, nullptr);
    if (has_dest) {
        // A missing port symbol becomes the end marker, which the next test rejects. Duplicates
        // and merges therefore need a real output port, while creations and deletions ignore the
        // symbol.
        const BLIX port = port_symbol != nullptr ? *port_symbol : KIP_TRANSLATOR::get_max_oport_symbol();
        if (port == KIP_TRANSLATOR::get_max_oport_symbol())
            GANDE_INTERNAL_ERROR("port_type != GANDE_DB_MAX_OUTPUT_PORT_TYPE", GANDE_LUZ_UTILITY_CALLBACK_SOURCE);
        mod.set_output_port(port);
        if (kub_dest_node == nullptr) GANDE_INTERNAL_ERROR("kub_dest_node", GANDE_LUZ_UTILITY_CALLBACK_SOURCE);
        mod.set_dest_node(preferred_oterm_name(kub_dest_node));
        mod.set_dest_nep_type(kub_dest_node->get_wysiwyg_type());
        mod.set_dest_output_port(port);
    }
    m_table->add_netlist_modification(mod);
}

void GANDE_LUZ_UTILITY_CALLBACK::atom_modified(KRB_ATOM_NODE* node, KRB_ATOM_NODE* other, int algorithm,
                                               LUZ_ATOM_MOD_ACTION_ENUM action, const BLIX* port_symbol)
{
    if (m_table != nullptr) add_record(node, other, algorithm, action, port_symbol);
    // When the design is not the hub's, m_gande_env is null and the modified marks go to the
    // current hub. There may be none, hence the null tests below.
    GANDE_ENV* env = m_gande_env != nullptr ? m_gande_env : GANDE_ENV::get_env();
    switch (action) {
    case LUZ_ATOM_MOD_DUPLICATE:
    case LUZ_ATOM_MOD_CREATE:
        get_design()->insert_atom(node, m_insert_flag);
        if (GANDE_PLACEMENT_DIRECTOR* director = GANDE_PLACEMENT_DIRECTOR::get_director())
            director->indicate_atom_was_added_to_netlist(node->get_id(), nullptr, nullptr);
        break;
    case LUZ_ATOM_MOD_DELETE:
    case LUZ_ATOM_MOD_MERGE:
        // The surviving atom is marked as modified. A deletion may come without one.
        if (other != nullptr && env != nullptr) env->indicate_that_atom_netlist_is_modified(other->get_id(), false);
        get_design()->delete_atom(node, false);
        break;
    case LUZ_ATOM_MOD_MODIFY:
        if (node != nullptr && env != nullptr) env->indicate_that_atom_netlist_is_modified(node->get_id(), false);
        break;
    }
}
