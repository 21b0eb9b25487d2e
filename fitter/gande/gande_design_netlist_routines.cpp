// The design's netlist edits: inserting and deleting atoms, rewiring,
// new terminals and logic cells, and unique names for what the fitter
// synthesizes.
#include "fitter/gande/gande_design.h"

#include "fitter/gande/gande_atom_dup_utility.h"
#include "fitter/gande/gande_debug.h"
#include "fitter/gande/gande_env.h"

#include "db_hep/hep_ram_util.h"
#include "db_krb/krb_lutmask.h"
#include "db_krb_atom/krb_atom_iterm.h"
#include "db_krb_atom/krb_atom_latch_info.h"
#include "db_krb_atom/krb_atom_lcell.h"
#include "db_krb_atom/krb_atom_netlist.h"
#include "db_krb_atom/krb_atom_node.h"
#include "db_krb_atom/krb_atom_oterm.h"
#include "db_krb_mgr/krb_chip_db_entry.h"
#include "db_krb_re/krb_re_netlist.h"
#include "db_zal/zal_instance_name.h"
#include "kfm_cfg_ini/cfg_ini.h"
#include "kfm_gen/gen_process.h"
#include "modules/db_ksh/ksh_boundary_port_manager.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace {

// Edits the atom netlist while keeping the design's own records, indexed by atom id, in step with
// it. insert_atom gives an atom its netlist, chip entry and record, and the delete methods hand
// the record back through cleanup_atom_before_deletion before the atom leaves the netlist.
// insert_fanout, delete_fanout and disconnect_iterm report the atoms at both ends to m_env before
// changing a link. create_new_lcell and duplicate_oterm take their names from
// create_unique_synthesized_name. A cell from create_new_lcell has no record yet, so it still has
// to go through insert_atom.
constexpr const char* GANDE_DESIGN_NETLIST_SOURCE = "fitter/gande/gande_design_netlist_routines";
// Marks an atom that delete_atom_no_free has cleaned up but left in the netlist.
constexpr std::uint32_t ATOM_FLAG_DELETED = 0x400;
constexpr unsigned NAME_FLAG_SYNTHESIZED_CELL = 0x4000;
// Set by set_oterm_name when the name did not come from the user, and cleared when it did.
constexpr std::uint32_t OTERM_FLAG_NOT_USER_NAMED = 1u << 30;

void log_unique_name(const char* stage, const ZAL_INSTANCE_NAME* name)
{
    // The setting is read on the first call and kept, so changing it later in the run has no
    // effect.
    static const bool debug = cfg_is_on("gande_unique_names_debug", false);
    if (!debug) return;
    if (stage == nullptr) GANDE_INTERNAL_ERROR("stage", GANDE_DESIGN_NETLIST_SOURCE);
    if (name == nullptr) GANDE_INTERNAL_ERROR("name", GANDE_DESIGN_NETLIST_SOURCE);
    gande_debug_printf("gande_unique_names_debug: %s %s, flags %s", stage, name->get_short_hpath().c_str(),
                       std::to_string(name->get_flags().get_value()).c_str());
}

} // namespace

// Takes an atom into the design: fills in a missing netlist and chip entry, reserves pin ids,
// stores the record under the atom's id and optionally loads its constraints. The return value
// reflects only the constraint load. If that fails, the atom stays inserted and is still reported
// as modified.
bool GANDE_DESIGN::insert_atom(KRB_ATOM_NODE* atom_node, bool load_constraints)
{
    // On by default but off in customer builds. The value is fixed at the first call.
    static const bool assert_unset_partition_id =
        cfg_is_on("gande_assert_unset_partition_id", true) && !gen_debug_is_customer_build();
    if (atom_node == nullptr) GANDE_INTERNAL_ERROR("atom_node != 0", GANDE_DESIGN_NETLIST_SOURCE);
    KSH_BOUNDARY_PORT_MANAGER* bpm = m_env->get_boundary_port_manager();
    // With no boundary port manager there are no partitions to check, and the atom is accepted as
    // it is.
    if (assert_unset_partition_id && bpm != nullptr && bpm->get_partition_id(atom_node) == KSH_OPEN) {
        const ZAL_INSTANCE_NAME* name = atom_node->get_instance_name();
        gande_debug_printf("ERROR: atom %d (%s) has not been assigned to a partition!", atom_node->get_id(),
                           name != nullptr ? name->get_short_hpath().c_str() : atom_node->get_string_hpath().c_str());
        GANDE_INTERNAL_ERROR("Assign the atom to a partition before calling GANDE_DESIGN::insert_atom()",
                             GANDE_DESIGN_NETLIST_SOURCE);
    }
    if (atom_node->get_parent_netlist() == nullptr) {
        KRB_ATOM_NETLIST* atom_netlist = m_env->get_atom_netlist();
        if (atom_netlist == nullptr) GANDE_INTERNAL_ERROR("atom_netlist != NULL", GANDE_DESIGN_NETLIST_SOURCE);
        atom_netlist->add_node(atom_node, false);
    }
    if (atom_node->get_chip_entry() == nullptr) {
        KRB_CHIP_DB_ENTRY* db_entry = m_env->get_chip_db_entry();
        if (db_entry == nullptr) GANDE_INTERNAL_ERROR("db_entry != NULL", GANDE_DESIGN_NETLIST_SOURCE);
        atom_node->set_chip_entry(db_entry);
    }
    // The id is read only after the atom has been placed in a netlist. It becomes an index into
    // m_atom_information_vector, so a negative one is refused.
    const int atom_id = atom_node->get_id();
    if (atom_id < 0) GANDE_INTERNAL_ERROR("atom_id >= 0", GANDE_DESIGN_NETLIST_SOURCE);

    GANDE_ATOM_INFORMATION* record = take_atom_record();
    const GANDE_DEVICE* device = m_env->get_device();
    const int atom_type = atom_node->get_wysiwyg_type();
    // A type no location of the part accepts has no pins to number.
    if (!atom_node->is_port() && device != nullptr && atom_type >= 0 && atom_type < GANDE_DEVICE::NO_ATOM_TYPE &&
        device->get_num_sub_locations_which_accept_atoms_of_type(atom_type) > 0) {
        // Each direction has its own counter, and the atom gets a consecutive block from it. With
        // the counter at 100 and 4 physical pins in that direction, the record starts at 100 and
        // the counter moves to 104, where the next atom's block begins.
        for (int dir = 0; dir < GANDE_DEVICE::NUM_PORT_PIN_DIRECTIONS; ++dir) {
            record->first_unique_pin_id[dir] = m_unique_pin_id_counter[dir];
            // Summed in long long so that the comparison with MAX_PIN_ID happens before the value
            // is narrowed back to int.
            const long long next = static_cast<long long>(m_unique_pin_id_counter[dir]) +
                                   device->get_num_physical_pins_driving_in_this_direction(
                                       atom_type, static_cast<GANDE_DEVICE::PORT_PIN_DIRECTION>(dir));
            if (next > MAX_PIN_ID) {
                give_back_atom_record(record);
                GANDE_INTERNAL_ERROR("GANDE_DESIGN::load_basic_atom_information: Running out of pin IDs.",
                                     GANDE_DESIGN_NETLIST_SOURCE);
            }
            m_unique_pin_id_counter[dir] = static_cast<int>(next);
        }
    }

    const std::size_t size = m_atom_information_vector.size();
    if (static_cast<std::size_t>(atom_id) >= size) {
        // Grows about five percent past the larger of the old size and the new id, so that a run
        // of insertions does not resize each time. With size 100 and id 250, 251 * 1.05 = 263.55
        // gives 263 slots. The added 1 keeps the id in range even for id 0 in an empty vector,
        // which gives one slot. New slots are null, meaning no record.
        const double grown = (static_cast<double>(std::max(size, static_cast<std::size_t>(atom_id))) + 1.0) * 1.05;
        m_atom_information_vector.resize(static_cast<std::size_t>(std::trunc(grown)), nullptr);
        const KRB_ATOM_NETLIST* netlist = m_env->get_atom_netlist();
        const std::size_t num_atoms = netlist != nullptr ? netlist->size(KRB_TRAVERSE::HIERARCHICAL) : 0;
        // Checked only when the vector grows. It warns when fewer than half of the slots could be
        // filled: 100 atoms against 263 slots warns, 132 atoms does not. A missing netlist counts
        // as zero atoms.
        if (2 * num_atoms < m_atom_information_vector.size())
            gande_debug_printf("GANDE_DESIGN::load_basic_atom_information: Warning: Atom ID numbering is sparse, "
                               "m_atom_information_vector implementation should be changed.");
    }
    record->atom_node = atom_node;
    record->location_constraint.clear();
    m_new_atom_list.push_back(atom_node);
    // An id may hold one record at a time. An occupied slot means that an earlier atom with this
    // id was not cleaned up, and overwriting the pointer would lose its record.
    if (m_atom_information_vector[atom_id] != nullptr) {
        give_back_atom_record(record);
        GANDE_INTERNAL_ERROR("m_atom_information_vector[atom_id] == 0", GANDE_DESIGN_NETLIST_SOURCE);
    }
    m_atom_information_vector[atom_id] = record;

    // With load_constraints false nothing is loaded and the result is true.
    const bool result = !load_constraints || load_user_constraint_information_for_one_atom(atom_node, true);
    if (is_switch_on(NETLIST_CHANGE_DEBUG)) {
        gande_debug_printf("%s: %s", "m_netlist_change_debug",
                           ("created atom " + std::to_string(atom_id) + " name " + get_atom_debug_name(atom_id)).c_str());
        if (is_switch_on(VERBOSE_DEBUG)) gande_debug_print_stack_trace();
    }
    m_env->indicate_that_atom_netlist_is_modified(atom_id, false);
    // The atoms fed by this one are reported as well, since an atom may arrive with its fanout
    // already connected. Terminals that belong to no node are passed over.
    for (const KRB_ATOM_OTERM* oterm : atom_node->oterms())
        for (const KRB_ATOM_ITERM* load : oterm->fanout(KRB_TRAVERSE::HIERARCHICAL))
            if (load->get_node() != nullptr) m_env->indicate_that_atom_netlist_is_modified(load->get_node()->get_id(), false);
    return result;
}

// Drops the design's hold on an atom without touching the netlist or the atom's memory. The delete
// methods call it first, while the atom's id and name can still be read.
void GANDE_DESIGN::cleanup_atom_before_deletion(KRB_ATOM_NODE* atom)
{
    if (atom == nullptr) GANDE_INTERNAL_ERROR("atom != 0", GANDE_DESIGN_NETLIST_SOURCE);
    const int atom_id = atom->get_id();
    // The id indexes the record vector below, so it has to be within range before anything else
    // happens.
    if (!(atom_id >= 0 && atom_id <= get_max_atom_id(false)))
        GANDE_INTERNAL_ERROR("atom_id >= 0 && atom_id <= get_max_atom_id()", GANDE_DESIGN_NETLIST_SOURCE);
    if (is_switch_on(NETLIST_CHANGE_DEBUG)) {
        // The debug name is asked for only when a record exists. It also has to be built before
        // the record is given back further down.
        const std::string name = m_atom_information_vector[atom_id] != nullptr ? get_atom_debug_name(atom_id) : "";
        gande_debug_printf("%s: %s", "m_netlist_change_debug",
                           ("deleting atom " + std::to_string(atom_id) + " name " + name).c_str());
        if (is_switch_on(VERBOSE_DEBUG)) gande_debug_print_stack_trace();
    }
    m_env->indicate_that_atom_netlist_is_modified(atom_id, false);
    // Taken by reference so that setting slot to null clears the vector entry itself. The
    // comparison with atom keeps a record that another atom holds under the same id from being
    // given back.
    GANDE_ATOM_INFORMATION*& slot = m_atom_information_vector[atom_id];
    // An atom the design never took in has no record to give back.
    if (slot != nullptr && slot->atom_node == atom) {
        give_back_atom_record(slot);
        slot = nullptr;
    }
}

// Ends the design's use of the atom but leaves its memory to the caller. With remove false the
// atom is only flagged and stays in its netlist; with remove true it is taken out of the netlist
// as well.
void GANDE_DESIGN::delete_atom_no_free(KRB_ATOM_NODE* atom, bool remove)
{
    cleanup_atom_before_deletion(atom);
    if (!remove) {
        atom->set_flags(ATOM_FLAG_DELETED);
        return;
    }
    // An atom without a parent netlist is looked for in the environment's netlist instead.
    KRB_ATOM_NETLIST* netlist = atom->get_parent_netlist();
    if (netlist == nullptr) netlist = m_env->get_atom_netlist();
    if (netlist == nullptr) GANDE_INTERNAL_ERROR("atom_netlist != NULL", GANDE_DESIGN_NETLIST_SOURCE);
    netlist->delete_node(atom);
}

// Frees the atom only when it has also left the netlist. With remove false the netlist still
// refers to it, so freeing it would leave a dangling pointer there.
void GANDE_DESIGN::delete_atom(KRB_ATOM_NODE* atom, bool remove)
{
    delete_atom_no_free(atom, remove);
    if (remove && atom != nullptr) delete atom;
}

// For callers that are walking a node list. It always removes and frees the atom, so position must
// refer to an element and must not be used afterwards.
void GANDE_DESIGN::delete_atom(KRB_ATOM_NODE_LIST::iterator position)
{
    // The pointer is copied out first because position no longer gives access to the atom once its
    // element is gone.
    KRB_ATOM_NODE* atom = *position;
    cleanup_atom_before_deletion(atom);
    if (KRB_ATOM_NETLIST* parent = atom->get_parent_netlist()) {
        parent->delete_node(position);
    } else {
        KRB_ATOM_NETLIST* netlist = m_env->get_atom_netlist();
        if (netlist == nullptr) GANDE_INTERNAL_ERROR("atom_netlist != NULL", GANDE_DESIGN_NETLIST_SOURCE);
        netlist->delete_node(atom);
    }
    delete atom;
}

namespace {

// Tests only that both terminals exist and belong to atoms, which the callers need in order to
// report the atom ids. It does not test whether the two are connected to each other.
void check_connection(const KRB_ATOM_ITERM* iterm, const KRB_ATOM_OTERM* oterm)
{
    if (iterm == nullptr) GANDE_INTERNAL_ERROR("iterm != 0", GANDE_DESIGN_NETLIST_SOURCE);
    if (oterm == nullptr) GANDE_INTERNAL_ERROR("oterm != 0", GANDE_DESIGN_NETLIST_SOURCE);
    if (iterm->get_node() == nullptr) GANDE_INTERNAL_ERROR("iterm_atom != 0", GANDE_DESIGN_NETLIST_SOURCE);
    if (oterm->get_node() == nullptr) GANDE_INTERNAL_ERROR("oterm_atom != 0", GANDE_DESIGN_NETLIST_SOURCE);
}

} // namespace

void GANDE_DESIGN::insert_fanout(KRB_ATOM_ITERM* iterm, KRB_ATOM_OTERM* oterm)
{
    check_connection(iterm, oterm);
    m_env->indicate_that_atom_netlist_is_modified(iterm->get_node()->get_id(), false);
    m_env->indicate_that_atom_netlist_is_modified(oterm->get_node()->get_id(), false);
    oterm->insert_fanout(iterm);
}

// Counterpart of insert_fanout. Both atoms are reported while the link still exists, then the
// input is cut loose from this output.
void GANDE_DESIGN::delete_fanout(KRB_ATOM_ITERM* iterm, KRB_ATOM_OTERM* oterm)
{
    check_connection(iterm, oterm);
    m_env->indicate_that_atom_netlist_is_modified(iterm->get_node()->get_id(), false);
    m_env->indicate_that_atom_netlist_is_modified(oterm->get_node()->get_id(), false);
    oterm->delete_fanout(iterm, KRB_NET_ITERM::DISCONNECT);
}

// Same as delete_fanout, with the terminals passed in the opposite order.
void GANDE_DESIGN::break_connection_between_iterm_and_oterm(KRB_ATOM_OTERM* oterm, KRB_ATOM_ITERM* iterm)
{
    delete_fanout(iterm, oterm);
}

// Unlike delete_fanout, this finds the driving output itself. An input with no source is accepted,
// and then only its own atom is reported.
void GANDE_DESIGN::disconnect_iterm(KRB_ATOM_ITERM* iterm)
{
    if (iterm == nullptr) GANDE_INTERNAL_ERROR("iterm != 0", GANDE_DESIGN_NETLIST_SOURCE);
    if (iterm->get_node() == nullptr) GANDE_INTERNAL_ERROR("dst_atom != 0", GANDE_DESIGN_NETLIST_SOURCE);
    m_env->indicate_that_atom_netlist_is_modified(iterm->get_node()->get_id(), false);
    // The source has to be looked up before the disconnect, because afterwards the terminal no
    // longer leads to the atom that drove it.
    const KRB_ATOM_OTERM* source = iterm->get_source(KRB_TRAVERSE::HIERARCHICAL);
    if (source != nullptr && source->get_node() != nullptr)
        m_env->indicate_that_atom_netlist_is_modified(source->get_node()->get_id(), false);
    iterm->disconnect_from_source(KRB_NET_ITERM::DISCONNECT);
}

// Links an output port of one atom to an input port of another, creating whichever terminal is
// missing and reusing one that exists. An output terminal created here gets no synthesized name,
// unlike one made by create_new_output_term.
void GANDE_DESIGN::connect_atoms_at_specified_ports(KRB_ATOM_NODE* src_atom, KRB_ATOM_NODE* dst_atom,
                                                    DB_OUTPUT_PORT_TYPE oport, DB_INPUT_PORT_TYPE iport,
                                                    bool disconnect_dst)
{
    if (src_atom == nullptr) GANDE_INTERNAL_ERROR("src_atom != 0", GANDE_DESIGN_NETLIST_SOURCE);
    if (dst_atom == nullptr) GANDE_INTERNAL_ERROR("dst_atom != 0", GANDE_DESIGN_NETLIST_SOURCE);
    m_env->indicate_that_atom_netlist_is_modified(dst_atom->get_id(), false);
    m_env->indicate_that_atom_netlist_is_modified(src_atom->get_id(), false);
    if (src_atom->get_output_term_by_type(oport) == nullptr)
        src_atom->set_output_term_by_type(src_atom->create_output_term(oport), oport, 0);
    if (dst_atom->get_input_term_by_type(iport) == nullptr) {
        KRB_ATOM_ITERM* new_iterm = dst_atom->create_input_term(iport);
        if (new_iterm == nullptr) GANDE_INTERNAL_ERROR("new_iterm != 0", GANDE_DESIGN_NETLIST_SOURCE);
        dst_atom->set_input_term_by_type(new_iterm, iport, 0);
    }
    KRB_ATOM_ITERM* dst_iterm = dst_atom->get_input_term_by_type(iport);
    if (dst_iterm == nullptr) GANDE_INTERNAL_ERROR("dst_iterm != 0", GANDE_DESIGN_NETLIST_SOURCE);
    // An input has one driver, so an existing one must go before the new link is made. The caller
    // has to permit that through disconnect_dst; otherwise a driven input is an internal error.
    if (dst_iterm->is_connected()) {
        if (!disconnect_dst) GANDE_INTERNAL_ERROR("disconnect_dst", GANDE_DESIGN_NETLIST_SOURCE);
        disconnect_iterm(dst_iterm);
    }
    KRB_ATOM_OTERM* src_oterm = src_atom->get_output_term_by_type(oport);
    if (src_oterm == nullptr) GANDE_INTERNAL_ERROR("src_oterm != 0", GANDE_DESIGN_NETLIST_SOURCE);
    dst_iterm->insert_fanin(src_oterm);
}

void GANDE_DESIGN::connect_oterm_based_on_path(KRB_ATOM_OTERM* old_oterm, KRB_ATOM_NODE* node,
                                               KRB_ATOM_OTERM* new_oterm)
{
    // The matching inputs are collected in a separate vector before the loop starts, so changing
    // their sources here cannot disturb the search.
    for (KRB_ATOM_ITERM* iterm : get_list_of_iterms_driven_by_oterm_on_node(old_oterm, node)) {
        iterm->disconnect_from_source(KRB_NET_ITERM::DISCONNECT);
        new_oterm->insert_fanout(iterm);
    }
}

// Compares sources found by hierarchical traversal, so a driver reached across a hierarchy
// boundary also matches. The result is a fresh vector, empty for a null node, and it does not
// follow later rewiring.
std::vector<KRB_ATOM_ITERM*> GANDE_DESIGN::get_list_of_iterms_driven_by_oterm_on_node(const KRB_ATOM_OTERM* oterm,
                                                                                      const KRB_ATOM_NODE* node) const
{
    std::vector<KRB_ATOM_ITERM*> iterms;
    if (node == nullptr) return iterms;
    for (KRB_ATOM_ITERM* iterm : node->iterms())
        if (iterm->get_source(KRB_TRAVERSE::HIERARCHICAL) == oterm) iterms.push_back(iterm);
    return iterms;
}

// Does not look for a terminal already on the port, so callers that may find one there should test
// first, as connect_atoms_at_specified_ports does.
KRB_ATOM_ITERM* GANDE_DESIGN::create_new_input_term(KRB_ATOM_NODE* atom, DB_INPUT_PORT_TYPE port)
{
    if (atom == nullptr) GANDE_INTERNAL_ERROR("atom!=0", GANDE_DESIGN_NETLIST_SOURCE);
    KRB_ATOM_ITERM* iterm = atom->create_input_term(port);
    if (iterm == nullptr) GANDE_INTERNAL_ERROR("iterm!=0", GANDE_DESIGN_NETLIST_SOURCE);
    atom->set_input_term_by_type(iterm, port, 0);
    return iterm;
}

KRB_ATOM_OTERM* GANDE_DESIGN::create_new_output_term(KRB_ATOM_NODE* atom, DB_OUTPUT_PORT_TYPE port,
                                                     const char* suffix)
{
    if (atom == nullptr) GANDE_INTERNAL_ERROR("atom!=0", GANDE_DESIGN_NETLIST_SOURCE);
    KRB_ATOM_OTERM* oterm = atom->create_output_term(port);
    if (oterm == nullptr) GANDE_INTERNAL_ERROR("oterm!=0", GANDE_DESIGN_NETLIST_SOURCE);
    atom->set_output_term_by_type(oterm, port, 0);
    // The output's name is built from the atom's name plus suffix, with reuse allowed. A null
    // suffix is stopped inside create_unique_synthesized_name.
    oterm->set_instance_name(create_unique_synthesized_name(atom->get_instance_name(), suffix, true));
    return oterm;
}

// Tries the plain extension first, then numbered ones, until a name is free or may be reused. For
// "_Duplicate", if that name exists and cannot be reused, and the next index is 1, "_Duplicate_1"
// is tried. With reuse false the returned name is always a newly created one.
ZAL_INSTANCE_NAME* GANDE_DESIGN::create_unique_synthesized_name(ZAL_INSTANCE_NAME* iname, const char* ext,
                                                               bool reuse)
{
    if (iname == nullptr) GANDE_INTERNAL_ERROR("iname", GANDE_DESIGN_NETLIST_SOURCE);
    if (ext == nullptr) GANDE_INTERNAL_ERROR("ext", GANDE_DESIGN_NETLIST_SOURCE);
    ZAL_INSTANCE_NAME* first = iname->find_synthesized_name(ext, 0);
    if (first == nullptr) {
        ZAL_INSTANCE_NAME* created = iname->create_synthesized_name(ext, false, true);
        log_unique_name("Created", created);
        return created;
    }
    log_unique_name("Existing", first);
    // The caller's wish is not enough: the existing name must also carry flag 1 to be handed out
    // again.
    if (reuse && first->get_flags().test_flag(1)) {
        log_unique_name("Reusing", first);
        return first;
    }
    for (;;) {
        // The index comes from the first name on every pass, not from the numbered name just
        // found. The loop therefore relies on get_next_index moving on with each call.
        const std::string numbered = std::string(ext) + "_" + std::to_string(first->get_next_index());
        ZAL_INSTANCE_NAME* found = iname->find_synthesized_name(numbered, 0);
        if (found == nullptr) {
            ZAL_INSTANCE_NAME* created = iname->create_synthesized_name(numbered, false, true);
            log_unique_name("Created", created);
            return created;
        }
        log_unique_name("Existing", found);
        if (reuse && found->get_flags().test_flag(1)) {
            log_unique_name("Reusing", found);
            return found;
        }
    }
}

// Builds a cell beside ref_atom, in the same hierarchy and partition, with no connections made.
// The caller receives the pointer and still has to insert and wire the cell.
KRB_ATOM_NODE* GANDE_DESIGN::create_new_lcell(KRB_ATOM_NODE* ref_atom, const char* suffix)
{
    if (ref_atom == nullptr) GANDE_INTERNAL_ERROR("ref_atom!=0", GANDE_DESIGN_NETLIST_SOURCE);
    const KRB_ATOM_OTERM* ref_oterm = ref_atom->get_preferred_oterm();
    // The name of the preferred output is used as the base where there is one, and the atom's own
    // name otherwise.
    ZAL_INSTANCE_NAME* base = ref_oterm != nullptr ? ref_oterm->get_instance_name() : ref_atom->get_instance_name();
    ZAL_INSTANCE_NAME* name = create_unique_synthesized_name(base, suffix, true);
    name->set_flag(NAME_FLAG_SYNTHESIZED_CELL);
    auto* new_atom = new KRB_ATOM_QZV_LCELL(0);
    new_atom->set_hierarchy(ref_atom->get_hierarchy());
    new_atom->set_instance_name(name);
    // The partition is copied here because insert_atom, with its partition check on, refuses an
    // atom whose partition is KSH_OPEN.
    if (KSH_BOUNDARY_PORT_MANAGER* bpm = m_env->get_boundary_port_manager())
        bpm->set_partition_id(new_atom, bpm->get_partition_id(ref_atom));
    KRB_LUTMASK mask;
    mask.set_value(4, 0);
    new_atom->set_sum_lutmask(mask, false);
    return new_atom;
}

// Checks the request and settles the names, then leaves the copying to the duplication utility. A
// null return means that duplication is not legal for this atom and port, so callers must test for
// it. Ports other than the combinational and registered outputs are an internal error.
KRB_ATOM_NODE* GANDE_DESIGN::duplicate_oterm(KRB_ATOM_NODE* atom, DB_OUTPUT_PORT_TYPE port_type,
                                             ZAL_INSTANCE_NAME* iname, bool copy_fanin, bool no_reuse)
{
    if (!(port_type == ::DB_COMB_OUT || port_type == ::DB_REG_OUT))
        GANDE_INTERNAL_ERROR("port_type == ::DB_COMB_OUT || port_type == ::DB_REG_OUT", GANDE_DESIGN_NETLIST_SOURCE);
    if (atom == nullptr) GANDE_INTERNAL_ERROR("node", GANDE_DESIGN_NETLIST_SOURCE);
    GANDE_ATOM_DUP_UTILITY* atom_dup_util = m_env->get_atom_dup_util();
    if (atom_dup_util == nullptr) GANDE_INTERNAL_ERROR("atom_dup_util", GANDE_DESIGN_NETLIST_SOURCE);
    if (!atom_dup_util->is_legal_to_duplicate(atom, port_type)) return nullptr;
    static const bool use_new_iname = cfg_is_on("duplicate_oterm_use_new_iname_for_atom_name", true);
    // A supplied iname names the atom too, unless the setting turns that off. In that case, or
    // without iname, a "_Duplicate" name is derived from the atom. no_reuse is inverted because
    // the naming routine takes a reuse flag.
    ZAL_INSTANCE_NAME* atom_name = iname != nullptr && use_new_iname
                                       ? iname
                                       : create_unique_synthesized_name(atom->get_instance_name(), "_Duplicate",
                                                                        !no_reuse);
    // A supplied iname always names the output, whatever the setting says. With the setting on,
    // atom and output therefore share one name object.
    ZAL_INSTANCE_NAME* oterm_name = iname;
    if (oterm_name == nullptr) {
        const KRB_ATOM_OTERM* preferred = atom->get_preferred_oterm();
        oterm_name = create_unique_synthesized_name(
            preferred != nullptr ? preferred->get_instance_name() : atom->get_instance_name(), "_Duplicate", !no_reuse);
    }
    return atom_dup_util->duplicate(atom, port_type, atom_name, oterm_name, copy_fanin);
}

void GANDE_DESIGN::set_oterm_name(KRB_ATOM_OTERM* oterm, ZAL_INSTANCE_NAME* name, bool user_name)
{
    if (oterm == nullptr) GANDE_INTERNAL_ERROR("oterm != 0", GANDE_DESIGN_NETLIST_SOURCE);
    if (oterm->get_node() == nullptr) GANDE_INTERNAL_ERROR("atom != 0", GANDE_DESIGN_NETLIST_SOURCE);
    m_env->indicate_that_atom_netlist_is_modified(oterm->get_node()->get_id(), false);
    oterm->set_instance_name(name);
    if (user_name) oterm->clear_flag_bits(OTERM_FLAG_NOT_USER_NAMED);
    else oterm->set_flag_bits(OTERM_FLAG_NOT_USER_NAMED);
}

// Exchanges the inputs on two ports and carries along what is tied to the ports: the implicit leim
// indices, two mode bits on one family, and the latch information. Either port may be empty. If
// only a has a terminal, it ends up on b and a is left empty.
void GANDE_DESIGN::swap_iterms_connected_to_ports(KRB_ATOM_NODE* atom, DB_INPUT_PORT_TYPE a, DB_INPUT_PORT_TYPE b)
{
    if (atom == nullptr) GANDE_INTERNAL_ERROR("atom != 0", GANDE_DESIGN_NETLIST_SOURCE);
    KRB_CHIP_DB_ENTRY* entry = m_env->get_chip_db_entry();
    KRB_RE_NETLIST* krb_re_netlist = entry != nullptr ? entry->get_re_netlist() : nullptr;
    if (krb_re_netlist == nullptr) GANDE_INTERNAL_ERROR("krb_re_netlist != 0", GANDE_DESIGN_NETLIST_SOURCE);
    if (a == b) return;
    m_env->indicate_that_atom_netlist_is_modified(atom->get_id(), false);
    KRB_ATOM_ITERM* a_iterm = atom->get_input_term_by_type(a);
    KRB_ATOM_ITERM* b_iterm = atom->get_input_term_by_type(b);
    // Both indices are saved and then set to -1 while the terminals are out of their slots. Each
    // is restored on the terminal it came from, so it follows the terminal and not the port.
    const int a_leim = a_iterm != nullptr ? krb_re_netlist->get_implicit_leim_index(a_iterm) : -1;
    const int b_leim = b_iterm != nullptr ? krb_re_netlist->get_implicit_leim_index(b_iterm) : -1;
    if (a_iterm != nullptr) krb_re_netlist->set_implicit_leim_index(a_iterm, -1);
    if (b_iterm != nullptr) krb_re_netlist->set_implicit_leim_index(b_iterm, -1);
    // Both terminals leave their slots and come back under each other's port.
    if (a_iterm != nullptr) {
        // The whole terminal is taken off the atom and returned under one port only, so one that
        // serves several ports cannot be moved this way.
        if (!iterm_has_only_one_usage(a_iterm))
            GANDE_INTERNAL_ERROR("this->iterm_has_only_one_usage(a_iterm)", GANDE_DESIGN_NETLIST_SOURCE);
        atom->remove_iterm(a_iterm);
    }
    if (b_iterm != nullptr) {
        if (!iterm_has_only_one_usage(b_iterm))
            GANDE_INTERNAL_ERROR("this->iterm_has_only_one_usage(b_iterm)", GANDE_DESIGN_NETLIST_SOURCE);
        atom->remove_iterm(b_iterm);
    }
    // Starts only after both terminals are out, so the slot being filled is free. Moving a into
    // b's port while b was still there would put two terminals on one port.
    if (a_iterm != nullptr) {
        a_iterm->set_port_type(b);
        atom->set_input_term_by_type(a_iterm, b, 0);
        krb_re_netlist->set_implicit_leim_index(a_iterm, a_leim);
    }
    if (b_iterm != nullptr) {
        b_iterm->set_port_type(a);
        atom->set_input_term_by_type(b_iterm, a, 0);
        krb_re_netlist->set_implicit_leim_index(b_iterm, b_leim);
    }
    constexpr int FAMILY_CODE_WITH_QFBK_BITS = 65;
    // Evaluated after the exchange, so it sees the terminal that now sits on DB_DATA_C. Other
    // families skip this block.
    if (static_cast<int>(m_env->get_base_family_code()) == FAMILY_CODE_WITH_QFBK_BITS &&
        is_connected(atom, DB_DATA_C)) {
        if (is_in_qfbk_mode(atom)) GANDE_INTERNAL_ERROR("!this->is_in_qfbk_mode(atom)", GANDE_DESIGN_NETLIST_SOURCE);
        // If bit 29 is already set, both bits stay as they are. Otherwise bit 28 is cleared, where
        // legal, before 29 is set, so this step does not leave the two set together.
        if (atom->bit_is_legal(29) && !atom->test_bit(29)) {
            if (atom->bit_is_legal(28) && atom->test_bit(28)) atom->clear_bit(28);
            atom->set_bit(29);
        }
    }
    // The latch information refers to input ports, so it must be swapped along with the terminals.
    // It is edited in a local copy and has to be written back. Atoms for which none is returned
    // are left alone.
    KRB_ATOM_LATCH_INFO latch_info;
    if (hep_get_atom_latch_info(atom, &latch_info)) {
        latch_info.swap_input_ports(a, b);
        hep_set_atom_latch_info(atom, latch_info);
    }
}

// A missing terminal counts as unconnected, which lets the port version below pass on its lookup
// without a null test.
bool GANDE_DESIGN::is_connected(const KRB_ATOM_ITERM* iterm) const { return iterm != nullptr && iterm->is_connected(); }

bool GANDE_DESIGN::is_connected(const KRB_ATOM_NODE* node, DB_INPUT_PORT_TYPE port) const
{
    if (node == nullptr) GANDE_INTERNAL_ERROR("node", GANDE_DESIGN_NETLIST_SOURCE);
    return is_connected(node->get_input_term_by_type(port));
}

bool GANDE_DESIGN::iterm_has_only_one_usage(const KRB_ATOM_ITERM* iterm) const
{
    if (iterm == nullptr) GANDE_INTERNAL_ERROR("iterm != 0", GANDE_DESIGN_NETLIST_SOURCE);
    int usages = 0;
    // Stops at the second usage, since more would not change the answer. Zero usages also give
    // false.
    for (auto it = iterm->begin_usage(); it != iterm->end_usage() && usages < 2; ++it) ++usages;
    return usages == 1;
}

bool GANDE_DESIGN::is_in_qfbk_mode(const KRB_ATOM_NODE* node) const
{
    if (node == nullptr) GANDE_INTERNAL_ERROR("node", GANDE_DESIGN_NETLIST_SOURCE);
    // Legality is tested before the bit is read, so an atom that does not support the bit reports
    // false.
    return node->bit_is_legal(KRB_ATOM_BITS_QFBK_MODE) && node->test_bit(KRB_ATOM_BITS_QFBK_MODE);
}

// True only if the output has exactly one fanout, that fanout is marked global, and it lies on
// dst_atom. A missing output terminal gives false, as does a second fanout anywhere in the
// hierarchy, even one on dst_atom itself.
bool GANDE_DESIGN::atom_output_port_has_single_global_fanout(const KRB_ATOM_NODE* src_atom,
                                                             const KRB_ATOM_NODE* dst_atom,
                                                             DB_OUTPUT_PORT_TYPE src_atom_output_port) const
{
    if (!(src_atom != nullptr && dst_atom != nullptr))
        GANDE_INTERNAL_ERROR("src_atom != nullptr && dst_atom != nullptr", GANDE_DESIGN_NETLIST_SOURCE);
    if (src_atom_output_port == ::DB_MAX_OUTPUT_PORT_TYPE)
        GANDE_INTERNAL_ERROR("src_atom_output_port != ::DB_MAX_OUTPUT_PORT_TYPE", GANDE_DESIGN_NETLIST_SOURCE);
    const KRB_ATOM_OTERM* oterm = src_atom->get_output_term_by_type(src_atom_output_port);
    if (oterm == nullptr || !oterm->has_fanout_exactly(1, KRB_TRAVERSE::HIERARCHICAL)) return false;
    const KRB_ATOM_ITERM* fanout = oterm->get_first_fanout(KRB_TRAVERSE::HIERARCHICAL);
    return fanout != nullptr && fanout->is_global() && fanout->get_node() != nullptr &&
           fanout->get_node()->get_id() == dst_atom->get_id();
}

// Looks for an input fed by the same atom's registered output. Feedback from its combinational
// output does not count, and null or any other kind of atom gives false.
bool GANDE_DESIGN::atom_contains_register_loop_back(const KRB_ATOM_NODE* atom) const
{
    // Logic cells and the registers of the logic fabric.
    if (atom == nullptr || !(atom->is_lcell() || atom->is_ff())) return false;
    for (const KRB_ATOM_ITERM* iterm : atom->iterms()) {
        // Comes before the connection test, so even an unconnected terminal must have a port
        // usage.
        if (iterm->get_any_usage_as() == ::DB_MAX_INPUT_PORT_TYPE)
            GANDE_INTERNAL_ERROR("port_type != ::DB_MAX_INPUT_PORT_TYPE", GANDE_DESIGN_NETLIST_SOURCE);
        if (!iterm->is_connected()) continue;
        const KRB_ATOM_OTERM* source = iterm->get_source(KRB_TRAVERSE::HIERARCHICAL);
        if (source != nullptr && source->get_node() == atom && source->get_any_usage_as() == ::DB_REG_OUT) return true;
    }
    return false;
}
