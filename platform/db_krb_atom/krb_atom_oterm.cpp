/*
 * Keeps the fan-out of an output terminal as a doubly linked list threaded through the input
 * terminals themselves, with a first pointer, a last pointer and a count held here. Wiring goes
 * through insert_fanout or adopt_fanouts, which detach an input from its old driver and then hand
 * it to link. Fan-out queries answer from the stored head and count for a LOCAL traverse, and
 * otherwise walk an iterator.
 */
#include "db_krb_atom/krb_atom_oterm.h"

#include "db_krb_atom/krb_atom_iterm.h"
#include "db_krb_atom/krb_atom_netlist.h"
#include "db_krb_atom/krb_atom_node.h"
#include "db_krb_atom/krb_debug.h"

namespace {
const char* const k_krb_atom_oterm_source = "platform/db_krb_atom/krb_atom_oterm";
}

KRB_ATOM_OTERM::KRB_ATOM_OTERM(KRB_ATOM_NODE* node, DB_OUTPUT_PORT_TYPE port_type) : KRB_ATOM_TERM(node, port_type)
{
    KRB_ASSERT(port_type >= 0 && port_type < DB_MAX_OUTPUT_PORT_TYPE, k_krb_atom_oterm_source);
}

// The loop ends because unlinking the head moves m_first_fanout on. The inputs outlive this
// terminal, merely left without a driver.
KRB_ATOM_OTERM::~KRB_ATOM_OTERM()
{
    while (m_first_fanout != nullptr) m_first_fanout->unlink_from_source();
    if (KRB_ATOM_NODE* node = get_node()) node->forget_oterm(this);
}

DB_OUTPUT_PORT_TYPE KRB_ATOM_OTERM::get_any_usage_as() const
{
    int usage = any_usage();
    // With no usage the result is DB_MAX_OUTPUT_PORT_TYPE, one past the valid range, so check it
    // before using it as an index.
    return static_cast<DB_OUTPUT_PORT_TYPE>(usage < 0 ? DB_MAX_OUTPUT_PORT_TYPE : usage);
}

bool KRB_ATOM_OTERM::is_registered() const
{
    return test_flag_bits(FLAG_REGISTERED) || used_as(DB_REG_OUT);
}

void KRB_ATOM_OTERM::insert_fanout(KRB_ATOM_ITERM* iterm)
{
    KRB_ASSERT(iterm != nullptr, k_krb_atom_oterm_source);
    // Must come before link, which overwrites the input's list pointers and would leave the old
    // driver's list broken.
    iterm->unlink_from_source();
    iterm->clear_tie();
    link(iterm);
    // An input wired to a driver is one its atom uses: every pass that wires
    // an input (a new one included) gets it timed. A copy that should carry
    // another flag sets it after wiring.
    iterm->set_used(true);
}

// Appends at the tail; the input must already be unlinked. With A, B in the list, linking C sets
// C's previous to B, B's next to C and the count to 3.
void KRB_ATOM_OTERM::link(KRB_ATOM_ITERM* iterm)
{
    iterm->m_source = this;
    iterm->m_prev_fanout = m_last_fanout;
    iterm->m_next_fanout = nullptr;
    if (m_last_fanout) m_last_fanout->m_next_fanout = iterm;
    else m_first_fanout = iterm;
    m_last_fanout = iterm;
    ++m_num_fanout;
    if (KRB_ATOM_NETLIST* netlist = get_node() != nullptr ? get_node()->get_parent_netlist() : nullptr)
        netlist->note_change();
}

void KRB_ATOM_OTERM::delete_fanout(KRB_ATOM_ITERM* iterm, KRB_NET_ITERM::CONNECT_STATE state)
{
    KRB_ASSERT(iterm != nullptr, k_krb_atom_oterm_source);
    KRB_ASSERT(iterm->m_source == this, k_krb_atom_oterm_source);
    iterm->disconnect_from_source(state);
}

void KRB_ATOM_OTERM::adopt_fanouts(KRB_ATOM_OTERM* from, KRB_TRAVERSE traverse)
{
    KRB_ASSERT(from != nullptr, k_krb_atom_oterm_source);
    KRB_ASSERT(traverse == KRB_TRAVERSE::LOCAL, k_krb_atom_oterm_source);
    // Without this return the loop would move the head to the tail of the same list forever.
    if (from == this) return;
    while (KRB_ATOM_ITERM* iterm = from->m_first_fanout) {
        iterm->unlink_from_source();
        // Taking heads and appending them keeps their order, behind the fan-outs already here.
        // Unlike insert_fanout, this does not call set_used.
        link(iterm);
    }
}

KRB_ATOM_ITERM* KRB_ATOM_OTERM::get_first_fanout(KRB_TRAVERSE traverse) const
{
    if (traverse == KRB_TRAVERSE::LOCAL) return m_first_fanout;
    return *begin_iterm_fanout(traverse);
}

int KRB_ATOM_OTERM::get_number_of_fanout(KRB_TRAVERSE traverse) const
{
    if (traverse == KRB_TRAVERSE::LOCAL) return m_num_fanout;
    int count = 0;
    for (auto it = begin_iterm_fanout(traverse); !it.at_end(); ++it) ++count;
    return count;
}

bool KRB_ATOM_OTERM::has_fanout(KRB_TRAVERSE traverse) const
{
    if (traverse == KRB_TRAVERSE::LOCAL) return m_num_fanout > 0;
    return !begin_iterm_fanout(traverse).at_end();
}

bool KRB_ATOM_OTERM::has_fanout_exactly(int count, KRB_TRAVERSE traverse) const
{
    if (traverse == KRB_TRAVERSE::LOCAL) return m_num_fanout == count;
    int seen = 0;
    for (auto it = begin_iterm_fanout(traverse); !it.at_end(); ++it)
        if (++seen > count) return false;
    return seen == count;
}

bool KRB_ATOM_OTERM::has_fanout_greater_than(int count, KRB_TRAVERSE traverse) const
{
    if (traverse == KRB_TRAVERSE::LOCAL) return m_num_fanout > count;
    int seen = 0;
    for (auto it = begin_iterm_fanout(traverse); !it.at_end(); ++it)
        if (++seen > count) return true;
    return false;
}

KRB_ATOM_ITERM* KRB_ATOM_OTERM::get_only_fanout_or_die(KRB_TRAVERSE traverse) const
{
    if (!has_fanout_exactly(1, traverse))
        KRB_INTERNAL_ERROR("Output terminal " + get_string_hpath() + " does not have exactly one fan-out", k_krb_atom_oterm_source);
    return get_first_fanout(traverse);
}

ZAL_INSTANCE_NAME* KRB_ATOM_OTERM::get_instance_name() const
{
    KRB_ATOM_NODE* node = get_node();
    KRB_ATOM_NETLIST* netlist = node ? node->get_parent_netlist() : nullptr;
    return m_name.get_object(netlist ? netlist->get_namespace() : nullptr);
}
