/*
 * Keeps the two ends of a connection in step: the terminal's source pointer and its place in that
 * source's doubly linked fan-out list. Connecting is handed to the source's insert_fanout, while
 * disconnecting, tying to a constant and destruction all pass through unlink_from_source. The two
 * source searches cross blackbox boundaries with krb_hier_get_equivalent_iterm and share one hop
 * limit.
 */
#include "db_krb_atom/krb_atom_iterm.h"

#include "db_krb_atom/krb_atom_netlist.h"
#include "db_krb_atom/krb_atom_node.h"
#include "db_krb_atom/krb_atom_oterm.h"
#include "db_krb_atom/krb_debug.h"
#include "db_krb_atom/krb_hier.h"

namespace {
const char* const k_krb_atom_iterm_source = "platform/db_krb_atom/krb_atom_iterm";
// Deeper than any design's hierarchy: a longer walk is a loop.
constexpr int k_max_boundary_hops = 4096;
} // namespace

KRB_ATOM_ITERM::KRB_ATOM_ITERM(KRB_ATOM_NODE* node, DB_INPUT_PORT_TYPE port_type) : KRB_ATOM_TERM(node, port_type)
{
    KRB_ASSERT(port_type >= 0 && port_type < DB_MAX_INPUT_PORT_TYPE, k_krb_atom_iterm_source);
}

KRB_ATOM_ITERM::~KRB_ATOM_ITERM()
{
    // Unlinking reaches the netlist through get_node() to count the change, so it runs before the
    // node is told to forget this terminal.
    unlink_from_source();
    if (KRB_ATOM_NODE* node = get_node()) node->forget_iterm(this);
}

DB_INPUT_PORT_TYPE KRB_ATOM_ITERM::get_any_usage_as() const
{
    int usage = any_usage();
    return static_cast<DB_INPUT_PORT_TYPE>(usage < 0 ? DB_MAX_INPUT_PORT_TYPE : usage);
}

KRB_ATOM_OTERM* KRB_ATOM_ITERM::get_source(KRB_TRAVERSE traverse) const
{
    if (traverse == KRB_TRAVERSE::LOCAL) return m_source;
    KRB_ATOM_OTERM* source = m_source;
    for (int hops = 0; source != nullptr; ++hops) {
        // Hops count from 0, so 4096 sources are examined before a loop trips the assertion.
        KRB_ASSERT(hops < k_max_boundary_hops, k_krb_atom_iterm_source);
        KRB_ATOM_ITERM* other_side = krb_hier_get_equivalent_iterm(source);
        if (other_side == nullptr) return source;
        // An undriven other side makes source null, which ends the loop.
        source = other_side->m_source;
    }
    return nullptr;
}

KRB_ATOM_OTERM* KRB_ATOM_ITERM::get_source_including_boundary_ports() const
{
    KRB_ATOM_OTERM* source = m_source;
    for (int hops = 0; source != nullptr; ++hops) {
        KRB_ASSERT(hops < k_max_boundary_hops, k_krb_atom_iterm_source);
        KRB_ATOM_ITERM* other_side = krb_hier_get_equivalent_iterm(source);
        // Looks one step ahead, unlike get_source, so null comes back only when this terminal
        // itself has no driver.
        if (other_side == nullptr || other_side->m_source == nullptr) return source;
        source = other_side->m_source;
    }
    return nullptr;
}

void KRB_ATOM_ITERM::insert_fanin(KRB_ATOM_OTERM* source)
{
    KRB_ASSERT(source != nullptr, k_krb_atom_iterm_source);
    source->insert_fanout(this);
}

void KRB_ATOM_ITERM::disconnect_from_source(KRB_NET_ITERM::CONNECT_STATE state)
{
    unlink_from_source();
    switch (state) {
    case KRB_NET_ITERM::GND: tie(FLAG_GND, false); break;
    case KRB_NET_ITERM::VCC: tie(FLAG_VCC, false); break;
    case KRB_NET_ITERM::DISCONNECT: break;
    default: KRB_INTERNAL_ERROR("state == DISCONNECT || state == GND || state == VCC", k_krb_atom_iterm_source);
    }
}

void KRB_ATOM_ITERM::unlink_from_source()
{
    KRB_ATOM_OTERM* source = m_source;
    if (source == nullptr) return;
    // A missing neighbour means this terminal is the list's head or tail, so the source's own
    // pointer moves instead. Taking A out of A, B, C makes B first and clears B's previous
    // pointer.
    if (m_prev_fanout) m_prev_fanout->m_next_fanout = m_next_fanout;
    else source->m_first_fanout = m_next_fanout;
    if (m_next_fanout) m_next_fanout->m_prev_fanout = m_prev_fanout;
    else source->m_last_fanout = m_prev_fanout;
    --source->m_num_fanout;
    m_source = nullptr;
    m_prev_fanout = m_next_fanout = nullptr;
    if (KRB_ATOM_NETLIST* netlist = get_node() != nullptr ? get_node()->get_parent_netlist() : nullptr)
        netlist->note_change();
}

void KRB_ATOM_ITERM::tie(std::uint32_t which, bool logical)
{
    unlink_from_source();
    // Clearing first keeps an old constant from staying beside the new one. A logical tie to GND
    // then sets 2 | 4 = 6.
    clear_tie();
    set_flag_bits(which | (logical ? FLAG_LOGICAL_TIE : 0u));
}

void KRB_ATOM_ITERM::set_global(KRB_ATOM_ITERM_GLOBAL_TYPE_ENUM type)
{
    KRB_ASSERT(type >= -16 && type < 16, k_krb_atom_iterm_source);
    m_global_type = static_cast<std::int8_t>(type);
}

void KRB_ATOM_ITERM::set_connected_to_delay_chain(int chain_type, int index)
{
    // -1 marks "no chain" in this field, and 127 is the most a signed byte holds.
    KRB_ASSERT(chain_type >= 0 && chain_type < 128, k_krb_atom_iterm_source);
    m_delay_chain_type = static_cast<std::int8_t>(chain_type);
    m_delay_chain_index = static_cast<std::int16_t>(index);
}
