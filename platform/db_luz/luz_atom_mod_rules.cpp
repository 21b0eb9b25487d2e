// The edits of the atom-modification utility that the rule manager must
// allow: tie to ground, removal, merge and duplication.
#include "db_luz/luz_atom_mod.h"

#include "db_kip/kip_translator.h"
#include "db_krb_atom/krb_atom_factory.h"
#include "db_krb_atom/krb_atom_iterm.h"
#include "db_krb_atom/krb_atom_netlist.h"
#include "db_krb_atom/krb_atom_node.h"
#include "db_krb_atom/krb_atom_oterm.h"

#include <algorithm>

namespace {

// Carries out netlist edits that the rule manager has to permit, on one atom or a pair. An edit
// that needs permission checks its arguments, asks allowed(), and in trial mode returns true at
// that point, before anything changes; otherwise it rewires the netlist and reports the change.
// Deferred removals share m_pending_removals: the atom is disconnected and reported at once, but
// is freed only by finish_removals(). merge_registers() compares the inputs in its own way and
// then hands the work to merge_atoms().
constexpr const char* LUZ_UTILITY_CALLER = "LUZ_ATOM_MOD_UTILITY";

BLIX port_symbol(const KRB_ATOM_OTERM* oterm)
{
    return oterm != nullptr ? KIP_TRANSLATOR::get_oport_symbol_by_type(oterm->get_port_type())
                            : KIP_TRANSLATOR::get_max_oport_symbol();
}

bool same_input(const KRB_ATOM_ITERM* a, const KRB_ATOM_ITERM* b)
{
    if (b == nullptr) return false;
    // Two inputs without a driver both have a null source, so the tie flags must be compared too:
    // otherwise one tied to VCC would match one tied to ground.
    return a->get_source() == b->get_source() && a->is_vcc() == b->is_vcc() && a->is_gnd() == b->is_gnd() &&
           a->is_inverted() == b->is_inverted();
}

// One type and settings, and every input of `from` fed as on `into`.
bool equivalent(const KRB_ATOM_NODE* from, const KRB_ATOM_NODE* into)
{
    // Equal terminal counts make the one-way loop below enough: with three inputs on each side and
    // all three of `from` matched by port and index, `into` has no extra one.
    if (from->get_atom_type() != into->get_atom_type() || from->get_mode() != into->get_mode() ||
        from->get_num_iterms() != into->get_num_iterms() || from->powers_up() != into->powers_up())
        return false;
    if (from->is_lcell() || from->is_lcell_comb())
        if (!(from->get_lutmask() == into->get_lutmask())) return false;
    for (const KRB_ATOM_ITERM* iterm : from->iterms())
        if (!same_input(iterm, into->get_input_term_by_type(iterm->get_port_type(), iterm->get_literal_index())))
            return false;
    return true;
}

} // namespace

bool LUZ_ATOM_MOD_UTILITY::allowed(const KRB_ATOM_NODE* atom, int op) const
{
    return LUZ_ATOM_MOD_MANAGER::get(false)->atom_mod_allowed(atom, static_cast<e_LUZ_ATOM_MOD_OPS>(op),
                                                              LUZ_UTILITY_CALLER, nullptr, nullptr, true);
}

bool LUZ_ATOM_MOD_UTILITY::tie_to_ground(KRB_ATOM_ITERM* iterm)
{
    if (iterm == nullptr || iterm->get_node() == nullptr) return false;
    if (!allowed(iterm->get_node(), LUZ_ATOM_MOD_OP_ANY)) return false;
    if (m_trial_mode) return true;
    // Kept before the disconnect, since the terminal no longer knows its driver afterwards and the
    // driver's atom has to be reported as well.
    KRB_ATOM_OTERM* source = iterm->get_source();
    if (source != nullptr) iterm->disconnect_from_source();
    iterm->clear_tie();
    iterm->set_gnd();
    notify_modified(iterm->get_node());
    if (source != nullptr) notify_modified(source->get_node());
    return true;
}

// Flag 0 deletes at once; any other value disconnects the atom now and leaves the freeing to
// finish_removals().
bool LUZ_ATOM_MOD_UTILITY::remove_atom(KRB_ATOM_NODE* node, int flag)
{
    if (node == nullptr) return false;
    if (!allowed(node, LUZ_ATOM_MOD_OP_DELETE)) return false;
    if (m_trial_mode) return true;
    if (flag == 0) {
        delete_atom(node, 0);
        return true;
    }
    // A second deferred request must not queue the atom again, or finish_removals() would free it
    // twice.
    if (std::find(m_pending_removals.begin(), m_pending_removals.end(), node) != m_pending_removals.end()) return true;
    // Reported before disconnect_all(), while the callback can still see the atom's connections.
    notify(node, nullptr, LUZ_ATOM_MOD_DELETE, KIP_TRANSLATOR::get_max_oport_symbol());
    for (KRB_ATOM_NODE* n : disconnect_all(node))
        if (n != node) notify_modified(n);
    m_pending_removals.push_back(node);
    return true;
}

// Asks neither the rule manager nor trial mode, so a call changes the netlist in a trial as well.
// An atom already pending is left for finish_removals() even when defer is false.
bool LUZ_ATOM_MOD_UTILITY::take_deleted_atom(KRB_ATOM_NODE* node, bool defer)
{
    if (node == nullptr) return false;
    if (std::find(m_pending_removals.begin(), m_pending_removals.end(), node) != m_pending_removals.end()) return true;
    if (!defer) {
        delete_atom(node, 0);
        return true;
    }
    notify(node, nullptr, LUZ_ATOM_MOD_DELETE, KIP_TRANSLATOR::get_max_oport_symbol());
    for (KRB_ATOM_NODE* n : disconnect_all(node))
        if (n != node) notify_modified(n);
    m_pending_removals.push_back(node);
    return true;
}

// The count is taken before the list is emptied: with one atom waiting, the first call returns 1
// and the next returns 0. Pointers to the atoms must not be used afterwards.
int LUZ_ATOM_MOD_UTILITY::finish_removals()
{
    const int count = static_cast<int>(m_pending_removals.size());
    for (KRB_ATOM_NODE* node : m_pending_removals) free_atom(node);
    m_pending_removals.clear();
    return count;
}

// Moves the loads of `from` to the matching outputs of `into`, then frees `from`. With
// test_equivalence false the caller vouches that both atoms behave alike.
bool LUZ_ATOM_MOD_UTILITY::merge_atoms(KRB_ATOM_NODE* from, KRB_ATOM_NODE* into, bool test_equivalence)
{
    if (from == nullptr || into == nullptr || from == into) return false;
    if (test_equivalence && !equivalent(from, into)) return false;
    if (!allowed(from, LUZ_ATOM_MOD_OP_DELETE) || !allowed(into, LUZ_ATOM_MOD_OP_ANY)) return false;
    if (m_trial_mode) return true;
    notify(from, into, LUZ_ATOM_MOD_MERGE, port_symbol(from->get_preferred_oterm()));
    std::vector<KRB_ATOM_NODE*> touched{into};
    for (KRB_ATOM_OTERM* oterm : from->oterms()) {
        if (oterm->get_first_fanout() == nullptr) continue;
        // The loads are noted before adopt_fanouts() takes them off this output.
        for (KRB_ATOM_ITERM* load : oterm->fanout()) touched.push_back(load->get_node());
        into->create_oterm_by_type(oterm->get_port_type(), oterm->get_literal_index())->adopt_fanouts(oterm);
    }
    for (KRB_ATOM_NODE* n : disconnect_all(from)) touched.push_back(n);
    free_atom(from);
    // `from` can be in the list if it fed itself; it has been freed by now, so it is skipped by
    // comparing pointers alone.
    for (KRB_ATOM_NODE* n : touched)
        if (n != from) notify_modified(n);
    return true;
}

bool LUZ_ATOM_MOD_UTILITY::duplicate_atom(KRB_ATOM_NODE* source, KRB_ATOM_NODE** holder, const std::string& name)
{
    // Cleared first, so that a refusal or a trial run leaves the caller with null rather than an
    // old pointer.
    if (holder != nullptr) *holder = nullptr;
    if (source == nullptr || source->get_parent_netlist() == nullptr) return false;
    // Only logic cells and registers can be copied: a pad or an I/O buffer
    // is one of a kind on its pin.
    if (!source->is_lcell() && !source->is_lcell_comb() && !source->is_ff()) return false;
    if (!allowed(source, LUZ_ATOM_MOD_OP_DUPLICATE)) return false;
    if (m_trial_mode) return true;
    KRB_ATOM_NODE* copy = KRB_ATOM_FACTORY::create_node(source->get_atom_type(), false);
    if (copy == nullptr) return false;
    copy->set_mode(source->get_mode());
    if (source->is_lcell() || source->is_lcell_comb())
        copy->set_sum_lutmask(source->get_lutmask(), source->is_sum_lutmask_from_user());
    // An empty name gives, for example, dst~dup for an atom whose path is dst.
    const std::string copy_name = name.empty() ? source->get_string_hpath() + "~dup" : name;
    copy->set_instance_name(copy_name);
    for (const KRB_ATOM_ITERM* iterm : source->iterms()) {
        KRB_ATOM_ITERM* made = copy->create_iterm_by_type(iterm->get_port_type(), iterm->get_literal_index());
        if (iterm->get_any_usage_as() != iterm->get_port_type()) made->set_usage_as(iterm->get_any_usage_as());
        if (KRB_ATOM_OTERM* driver = iterm->get_source()) driver->insert_fanout(made);
        else if (iterm->is_vcc()) made->set_vcc();
        else if (iterm->is_gnd()) made->set_gnd();
        // Used as the original's input is: timing reads the flag.
        made->set_used(iterm->is_used());
        if (iterm->is_inverted()) made->set_invert();
    }
    for (const KRB_ATOM_OTERM* oterm : source->oterms())
        copy->create_oterm_by_type(oterm->get_port_type(), oterm->get_literal_index())->set_instance_name(copy_name);
    // Added only when its terminals are complete, so the callback below meets a finished atom
    // inside the netlist.
    source->get_parent_netlist()->add_node(copy, true);
    ++m_num_created;
    notify(copy, source, LUZ_ATOM_MOD_DUPLICATE, port_symbol(source->get_preferred_oterm()));
    if (m_report_copies_created) notify_atom_created(copy);
    if (holder != nullptr) *holder = copy;
    return true;
}

bool LUZ_ATOM_MOD_UTILITY::transfer_fanouts(KRB_ATOM_OTERM* from, KRB_ATOM_OTERM* to, KRB_ATOM_NODE* destination)
{
    if (from == nullptr || to == nullptr || destination == nullptr || to->get_node() == nullptr) return false;
    if (destination->get_parent_netlist() != to->get_node()->get_parent_netlist()) return false;
    // Collected first, so that the permission question and the trial answer come before any
    // change, and a destination without loads of `from` is refused.
    std::vector<KRB_ATOM_ITERM*> moved;
    for (KRB_ATOM_ITERM* iterm : destination->iterms())
        if (iterm->get_source() == from) moved.push_back(iterm);
    if (moved.empty() || !allowed(destination, LUZ_ATOM_MOD_OP_ANY)) return false;
    if (m_trial_mode) return true;
    for (KRB_ATOM_ITERM* iterm : moved) {
        iterm->disconnect_from_source();
        to->insert_fanout(iterm);
    }
    notify_modified(from->get_node());
    notify_modified(to->get_node());
    notify_modified(destination);
    return true;
}

namespace {

bool same_input(const KRB_ATOM_NODE* a, const KRB_ATOM_NODE* b, DB_INPUT_PORT_TYPE port)
{
    const KRB_ATOM_ITERM* x = a->get_input_term_by_type(port);
    const KRB_ATOM_ITERM* y = b->get_input_term_by_type(port);
    const bool x_used = x != nullptr && (x->is_connected() || x->is_vcc_or_gnd());
    const bool y_used = y != nullptr && (y->is_connected() || y->is_vcc_or_gnd());
    // An unused terminal counts as an absent one: a register with an unconnected DB_ENA matches
    // one that has no DB_ENA terminal.
    if (!x_used || !y_used) return x_used == y_used;
    return x->get_source(KRB_TRAVERSE::FULL_HIERARCHICAL) == y->get_source(KRB_TRAVERSE::FULL_HIERARCHICAL) &&
           x->is_vcc() == y->is_vcc() && x->is_gnd() == y->is_gnd() && x->is_inverted() == y->is_inverted();
}

} // namespace

bool LUZ_ATOM_MOD_UTILITY::merge_registers(KRB_ATOM_NODE* from, KRB_ATOM_NODE* into)
{
    if (from == nullptr || into == nullptr || from == into || !from->is_ff() || !into->is_ff()) return false;
    for (DB_INPUT_PORT_TYPE port : {DB_DATA_IN, DB_CLK, DB_ENA, DB_ACLR})
        if (!same_input(from, into, port)) return false;
    if (from->powers_up() != into->powers_up()) return false;
    if (!LUZ_ATOM_MOD_MANAGER::get(false)->atoms_are_compatible_for_merge({from, into}, LUZ_UTILITY_CALLER)) return false;
    // The test in equivalent() is left out, because it would refuse registers that differ just in
    // an unused terminal: three inputs against two already fails its count.
    return merge_atoms(from, into, false);
}
