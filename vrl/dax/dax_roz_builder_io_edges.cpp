// Timing of I/O edges and the nodes of virtual pins and boundary outputs:
// an edge's corners read and written as a whole, the I/O simulation's
// buffer delays added to block arcs or written alone, delays of one edge
// replaced for one corner.
#include <algorithm>
#include "vrl_roz/roz_utility.h"
#include "db_hep/hep_atom_io.h"
#include "db_kip/kip_translator.h"
#include "db_krb_atom/krb_atom_iterm.h"
#include "db_krb_atom/krb_atom_node.h"
#include "db_krb_atom/krb_atom_oterm.h"
#include "db_krb_atom/krb_port_type.h"
#include "db_zal/zal_instance_name.h"
#include "kfm_cfg_ini/cfg_ini.h"
#include "vrl/dax/dax_debug.h"
#include "vrl/dax/dax_edge_corners.h"
#include "vrl/dax/dax_io_delay_chains.h"
#include "vrl/dax/dax_physical_timing_delay_cache.h"
#include "vrl/dax/dax_roz_builder.h"
#include "vrl/zeb/zeb_value_utils.h"
#include "vrl_roz/roz_netlist.h"
#include "vrl_roz/roz_node_unateness.h"

#include <array>
#include <cstdio>
#include <string>

namespace {

constexpr const char* DAX_RBIO_SOURCE = "vrl/dax/dax_roz_builder";
constexpr std::uint32_t DAX_RBIO_INPUT_FLAG = 1;
constexpr std::uint32_t DAX_RBIO_OUTPUT_FLAG = 2;
// Instance-name flags of pins.
constexpr unsigned DAX_RBIO_NAME_INPUT_PIN = ZAL_INSTANCE_NAME_FLAG::INPUT_PIN;
constexpr unsigned DAX_RBIO_NAME_OUTPUT_PIN = ZAL_INSTANCE_NAME_FLAG::OUTPUT_PIN;
constexpr unsigned DAX_RBIO_NAME_BIDIR_PIN = ZAL_INSTANCE_NAME_FLAG::BIDIR_PIN;
// Output port types of a virtual pin's registered outputs.
constexpr auto DAX_RBIO_PIN_OUT_A = static_cast<DB_OUTPUT_PORT_TYPE>(16);
constexpr auto DAX_RBIO_PIN_OUT_B = static_cast<DB_OUTPUT_PORT_TYPE>(17);

bool dax_rbio_aiot_supported(int family_code)
{
    return ZEB_VALUE_UTILS::is_advanced_io_analysis_supported(static_cast<DEV_FAMILY_ENUM>(family_code));
}

ROZ_UNATENESS_TYPE dax_rbio_edge_sense(const ROZ_EDGE* edge)
{
    switch (edge->get_unateness()) {
    case ROZ_NEG_UNATE: return ROZ_UNATENESS_NEGATIVE;
    case ROZ_NON_UNATE: return ROZ_UNATENESS_NON_UNATE;
    // Any value but negative or non-unate counts as positive.
    default: return ROZ_UNATENESS_POSITIVE;
    }
}

// The I/O simulation's record of the atom in seconds; all illegal when the
// corner's cache holds none.
DAX_TRANSITION_DELAYS dax_rbio_aiot_delays(const DAX_PHYSICAL_TIMING_DELAY_CACHE* cache, const KRB_ATOM_NODE* atom,
                                           int input_port_type)
{
    const std::array<std::int32_t, 8> ps = cache->get_delays_by_atom(atom, static_cast<std::uint32_t>(input_port_type));
    return dax_delays_from_int_ps(ps.data());
}

std::string dax_rbio_type_name(const KRB_ATOM_NODE* atom)
{
    return KIP_TRANSLATOR::get_debug_string_name(atom->get_atom_type());
}

} // namespace

void dax_arc_corners(const DAX_ATOM_TIMING_ARC& arc, DAX_EDGE_CORNERS& out)
{
    out.m_corners.clear();
    for (std::size_t c = 0; c < arc.size(); ++c) out.m_corners.push_back(arc.corner_entry(c));
    // The first corner's sense stands for the whole arc; an arc without corners takes code 0.
    const int first = arc.size() == 0 ? 0 : arc.corner(0).get_unateness();
    out.m_unateness = roz_get_unateness_from_krb_unateness(static_cast<KRB_UNATENESS_ENUM>(first));
}

DAX_TRANSITION_DELAYS dax_roz_edge_delays(const ROZ_EDGE* edge, int corner)
{
    return dax_transition_delays_from_kevo(ROZ_UTILITY::get_delay_given_edge(edge, corner));
}

DAX_TRANSITION_DELAYS dax_transition_delays_from_kevo(const KEVO_TIMING_EDGE_DELAYS& delays)
{
    DAX_TRANSITION_DELAYS d;
    std::copy(delays.m_slots, delays.m_slots + 8, d.m_delays);
    return d;
}

void DAX_ROZ_BUILDER::read_edge_corners(const ROZ_EDGE* edge, DAX_EDGE_CORNERS& out) const
{
    // Works as a pair with write_edge_corners: read everything, change the entries, write back.
    // Both address corners by position, so the entries must keep the order and number of the
    // builder's corners.
    out.m_unateness = dax_rbio_edge_sense(edge);
    // Old content of the result is discarded, so an entry without a stored detailed graph holds an
    // empty one instead of a leftover.
    out.m_corners.assign(m_corners.size(), {});
    for (std::size_t c = 0; c < m_corners.size(); ++c) {
        int ps[8];
        edge->get_all_delays(get_internal_corner(c), ps);
        out.m_corners[c].m_delays = dax_delays_from_int_ps(ps);
        if (!m_switches.m_detailed_timing) continue;
        const KEVO_DETAILED_TIMING_GRAPH* stored =
            m_netlist->get_detailed_timing_manager(get_internal_corner(c)).find(edge->get_id());
        if (stored != nullptr) out.m_corners[c].m_detailed = *stored;
    }
}

void DAX_ROZ_BUILDER::write_edge_corners(ROZ_EDGE* edge, const DAX_EDGE_CORNERS& in)
{
    // Entries are matched to corners by index, so a shorter list would be read past its end and a
    // longer one would lose its tail.
    if (in.m_corners.size() != m_corners.size())
        DAX_INTERNAL_ERROR("entries.size() == m_corners.size()", DAX_RBIO_SOURCE);
    edge->set_unateness(in.m_unateness);
    for (std::size_t c = 0; c < m_corners.size(); ++c) {
        int ps[8];
        dax_delays_to_int_ps(in.m_corners[c].m_delays, ps);
        edge->set_or_add_all_delays(ps, get_internal_corner(c), false);
        if (!m_switches.m_detailed_timing) continue;
        ROZ_DETAILED_TIMING_MANAGER& detailed = m_netlist->get_detailed_timing_manager(get_internal_corner(c));
        // A graph that no longer exists is erased, otherwise the manager would keep the old one
        // under this edge's id.
        if (in.m_corners[c].m_detailed.exists()) detailed.insert(edge->get_id(), in.m_corners[c].m_detailed);
        else detailed.erase(edge->get_id());
    }
}

void DAX_ROZ_BUILDER::annotate_io_edge_from_block(ROZ_EDGE* edge, int input_port_type, int output_port_type,
                                                  const KRB_ATOM_NODE* atom)
{
    if (edge == nullptr) DAX_INTERNAL_ERROR("edge != NULL", DAX_RBIO_SOURCE);
    DAX_EDGE_CORNERS entries;
    // The order matters: the simulation's delays are added on a copy that is written back whole,
    // so the chain delay, which changes the edge in place, has to come last or the write would
    // undo it.
    read_edge_corners(edge, entries);
    if (cfg_is_on("a2t_add_aiot_delay", true)) add_advanced_io_delays(entries, input_port_type, output_port_type, atom);
    write_edge_corners(edge, entries);
    add_io_delay_chain_delays(edge, input_port_type, atom);
}

void DAX_ROZ_BUILDER::add_advanced_io_delays(DAX_EDGE_CORNERS& entries, int input_port_type, int output_port_type,
                                             const KRB_ATOM_NODE* atom)
{
    if (!dax_rbio_aiot_supported(m_family_code)) return;
    // Set before the loop because the sense decides below which transitions the detailed arc
    // keeps.
    if (is_miradonte()) entries.m_unateness = roz_get_unateness_for_node(atom, input_port_type, output_port_type);
    const std::size_t count = std::min(entries.m_corners.size(), m_corners.size());
    for (std::size_t c = 0; c < count; ++c) {
        DAX_ATOM_TIMING_ARC::CORNER& entry = entries.m_corners[c];
        DAX_TRANSITION_DELAYS added = dax_rbio_aiot_delays(get_delay_cache(c), atom, input_port_type);
        // An atom the I/O simulation left without a record keeps its block
        // timing: a sum with nothing would erase every transition.
        if (!added.has_legal_value()) continue;
        // Must use the full record. The masking below marks slots illegal, and adding those here
        // would wipe the matching transitions of the total.
        entry.m_delays = dax_delays_add(entry.m_delays, added);
        if (!m_switches.m_detailed_timing || !entry.m_detailed.exists()) continue;
        using T = DAX_TRANSITION_DELAYS;
        // The detailed arc shows only transitions the sense allows: positive keeps RR and FF,
        // negative keeps RF and FR, and non-unate keeps all eight slots.
        if (entries.m_unateness == ROZ_UNATENESS_POSITIVE) {
            for (const int slot : {T::MIN_RF, T::MIN_FR, T::MAX_RF, T::MAX_FR}) added[slot] = DAX_ILLEGAL_DELAY;
            entry.m_detailed.constrain_unateness(0);
        } else if (entries.m_unateness == ROZ_UNATENESS_NEGATIVE) {
            for (const int slot : {T::MIN_RR, T::MIN_FF, T::MAX_RR, T::MAX_FF}) added[slot] = DAX_ILLEGAL_DELAY;
            entry.m_detailed.constrain_unateness(1);
        }
        // The same delays are appended as a labelled arc, so that the detailed graph accounts for
        // what was added to the total.
        KEVO_DETAILED_TIMING_ARC arc;
        arc.m_label = "AIOT";
        for (int i = 0; i < 8; ++i) arc.m_delays[i] = added[i];
        entry.m_detailed.append_arc(arc);
    }
}

void DAX_ROZ_BUILDER::annotate_io_edge_from_aiot(ROZ_EDGE* edge, int input_port_type, const KRB_ATOM_NODE* atom,
                                                 bool fixed)
{
    annotate_io_edge_from_aiot(edge, input_port_type, DB_BUFFER_OUT, atom, fixed);
}

void DAX_ROZ_BUILDER::annotate_io_edge_from_aiot(ROZ_EDGE* edge, int input_port_type, int output_port_type,
                                                 const KRB_ATOM_NODE* atom, bool fixed)
{
    // When the simulation's delays are switched off or unsupported, the edge's present delays stay
    // and only the pad chain is added; a fixed edge isn't touched at all.
    if (!cfg_is_on("a2t_add_aiot_delay", true) || !dax_rbio_aiot_supported(m_family_code)) {
        if (!fixed) add_io_delay_chain_delays(edge, input_port_type, atom);
        return;
    }
    // Unlike annotate_io_edge_from_block, this path sets the sense and replaces the delays, so
    // what the edge held before doesn't count.
    edge->set_unateness(is_miradonte() ? roz_get_unateness_for_node(atom, input_port_type, output_port_type)
                                       : ROZ_UNATENESS_POSITIVE);
    // Marks the transitions a fixed edge lacks. Its delays are picoseconds: RR and FF run from 0
    // to 3000, that is 0 to 3 ns, and RF and FR stay illegal, the same in every corner.
    constexpr int X = ROZ_ILLEGAL_DELAY;
    // Min then max of RR, RF, FR, FF.
    const std::array<std::int32_t, 8> fixed_ps = {0, X, X, 0, 3000, X, X, 3000};
    for (std::size_t c = 0; c < m_corners.size(); ++c) {
        const std::array<std::int32_t, 8> ps =
            fixed ? fixed_ps : get_delay_cache(c)->get_delays_by_atom(atom, static_cast<std::uint32_t>(input_port_type));
        edge->set_or_add_all_delays(ps.data(), get_internal_corner(c), false);
        // A stored graph would still describe the delays just replaced.
        if (m_switches.m_detailed_timing) m_netlist->get_detailed_timing_manager(get_internal_corner(c)).erase(edge->get_id());
    }
    if (!fixed) add_io_delay_chain_delays(edge, input_port_type, atom);
}

// The pad's delay chain on a buffer edge adds its delay to every transition
// the edge has, in each corner.
void DAX_ROZ_BUILDER::add_io_delay_chain_delays(ROZ_EDGE* edge, int input_port_type, const KRB_ATOM_NODE* atom)
{
    // The chain is added on top of what the edge holds, so a second call on the same edge would
    // add it twice; call it once, after the delays have been written.
    const std::uint32_t chain = dax_io_delay_chain_kind(atom, input_port_type);
    if (chain == 0) return;
    for (std::size_t c = 0; c < m_corners.size(); ++c) {
        const int chain_ps = dax_io_delay_chain_delay(atom, chain, get_corner_model(c));
        int all[8];
        if (chain_ps == 0 || !edge->get_all_delays(get_internal_corner(c), all)) continue;
        // The illegal marker has to be kept as it is, since adding to it would give a number that
        // looks real. With a chain of 150, 400 becomes 550 and an illegal slot stays illegal.
        for (int& d : all)
            if (d != ROZ_ILLEGAL_DELAY) d += chain_ps;
        edge->set_or_add_all_delays(all, get_internal_corner(c), false);
    }
}

void DAX_ROZ_BUILDER::set_edge_delays(ROZ_NODE* src, ROZ_NODE* dst, const DAX_TRANSITION_DELAYS& delays, int corner)
{
    // Delays are in seconds and printed in picoseconds, so 2.5e-10 shows as 250.000; the RR slots
    // stand for the whole set in this line.
    dax_debug_printf("update_miradonte_timing_for_atom: feedback_comp_delay-> max=%.3f ps, min=%.3f ps",
                     static_cast<double>(delays[DAX_TRANSITION_DELAYS::MAX_RR]) * 1e12,
                     static_cast<double>(delays[DAX_TRANSITION_DELAYS::MIN_RR]) * 1e12);
    // A null node is treated like a missing edge, so both end in the same error: the edge must
    // have been created earlier.
    ROZ_EDGE* edge = src != nullptr && dst != nullptr ? src->fanout_edges_find_edge_with_destination(dst) : nullptr;
    if (edge == nullptr) DAX_INTERNAL_ERROR("edge != NULL", DAX_RBIO_SOURCE);
    const int internal = get_internal_corner(static_cast<std::size_t>(corner));
    // In update-only mode the existing sense is kept and just the delays change.
    if (!update_roz_only()) edge->set_unateness(ROZ_UNATENESS_POSITIVE);
    int ps[8];
    dax_delays_to_int_ps(delays, ps);
    edge->set_or_add_all_delays(ps, internal, false);
    if (m_switches.m_detailed_timing) m_netlist->get_detailed_timing_manager(internal).erase(edge->get_id());
}

ROZ_NODE* DAX_ROZ_BUILDER::create_boundary_oterm_node(KRB_ATOM_OTERM* oterm)
{
    if (oterm == nullptr) DAX_INTERNAL_ERROR("oterm != 0", DAX_RBIO_SOURCE);
    // The two modes exclude each other: updating requires that the node exists, and building
    // requires that it doesn't, so a second creation for one terminal stops the run instead of
    // making a twin.
    if (ROZ_NODE* existing = m_netlist->get_node_for_oterm(oterm)) {
        if (!update_roz_only()) DAX_INTERNAL_ERROR("update_roz_only()", DAX_RBIO_SOURCE);
        return existing;
    }
    if (update_roz_only()) DAX_INTERNAL_ERROR("!update_roz_only()", DAX_RBIO_SOURCE);
    ROZ_NODE* node = m_netlist->create_node(DAX_ROZ_NETLIST_WRITER::NODE_BOUNDARY, oterm);
    if (node == nullptr) DAX_INTERNAL_ERROR("node != 0", DAX_RBIO_SOURCE);
    // Default name, kept when the atom is no pad, when the setting is on, or when no boundary port
    // is found for the pad.
    std::string name = oterm->get_string_hpath();
    const KRB_ATOM_NODE* atom = oterm->get_node();
    if (atom->is_io_pad() && !cfg_is_on("dax_create_top_level_boundary_ports", false)) {
        const KRB_ATOM_ITERM* boundary_in = atom->get_input_term_by_type(DB_PAD_BOUNDARY_IN);
        const KRB_ATOM_OTERM* boundary_out = atom->get_output_term_by_type(DB_PAD_BOUNDARY_OUT);
        const KRB_ATOM_NODE* port = HEP_ATOM_IO::get_bp_from_io_pad(atom);
        // The output side is tried first, so a pad that has both boundary terminals is checked and
        // named as the driver of the port.
        if (boundary_out != nullptr && port != nullptr) {
            // Type 420 is the only one accepted next to a pad; anything else stops the run with
            // both atoms described.
            if (static_cast<int>(port->get_atom_type()) != 420) {
                char text[1024];
                // snprintf cuts the text to 1023 characters and terminates it, so very long paths
                // lose the tail of the message rather than overrun the buffer.
                std::snprintf(text, sizeof text,
                              "Found an ILLEGAL connection in the ATOM NETLIST:\n\tSource ATOM:%s\n\tSource ATOM "
                              "ID:%u\n\tSource ATOM_TYPE:%s\n\tSource OTERM port_type:%s\n\n\tDestination "
                              "ATOM:%s\n\tDestination ATOM ID:%u\n\tDestination ATOM_TYPE:%s\n",
                              atom->get_string_hpath().c_str(), static_cast<unsigned>(atom->get_id()),
                              dax_rbio_type_name(atom).c_str(),
                              krb_output_port_type_name(DB_PAD_BOUNDARY_OUT).c_str(), port->get_string_hpath().c_str(),
                              static_cast<unsigned>(port->get_id()), dax_rbio_type_name(port).c_str());
                DAX_INTERNAL_ERROR(text, DAX_RBIO_SOURCE);
            }
            name = port->get_string_hpath();
        } else if (boundary_in != nullptr && port != nullptr) {
            // Here the port is the driver, so source and destination swap places in the message.
            if (static_cast<int>(port->get_atom_type()) != 420) {
                char text[1024];
                std::snprintf(text, sizeof text,
                              "Found an ILLEGAL connection in the ATOM NETLIST: (non-BoundaryPort Atom driving an "
                              "input PAD)\n\tSource ATOM:%s\n\tSource ATOM ID:%u\n\tSource ATOM_TYPE:%s\n\tDestination "
                              "ATOM:%s\n\tDestination ATOM ID:%u\n\tDestination ATOM_TYPE:%s\n\tDestination ITERM "
                              "port_type:%s\n",
                              port->get_string_hpath().c_str(), static_cast<unsigned>(port->get_id()),
                              dax_rbio_type_name(port).c_str(), atom->get_string_hpath().c_str(),
                              static_cast<unsigned>(atom->get_id()), dax_rbio_type_name(atom).c_str(),
                              krb_input_port_type_name(DB_PAD_BOUNDARY_IN).c_str());
                DAX_INTERNAL_ERROR(text, DAX_RBIO_SOURCE);
            }
            name = port->get_string_hpath();
        }
    }
    node->set_instance_name(name);
    return node;
}

ROZ_NODE* DAX_ROZ_BUILDER::get_virtual_pin_node(KRB_ATOM_NODE* atom)
{
    if (atom == nullptr) DAX_INTERNAL_ERROR("krb_node != nullptr", DAX_RBIO_SOURCE);
    if (!atom->is_pin()) DAX_INTERNAL_ERROR("!krb_node->is_pin()", DAX_RBIO_SOURCE);
    if (m_netlist == nullptr) DAX_INTERNAL_ERROR("this->m_netlist != nullptr", DAX_RBIO_SOURCE);
    // Clock and clear inputs stand apart from the data input.
    KRB_ATOM_ITERM* special[2] = {nullptr, nullptr};
    if (atom->implements(DB_CLK)) special[0] = atom->get_input_term_by_type(DB_CLK);
    if (atom->implements(DB_ACLR)) special[1] = atom->get_input_term_by_type(DB_ACLR);
    // Matters when output port 16 isn't implemented: a clock or clear terminal then selects
    // DB_REG_OUT, otherwise DB_COMB_OUT is used.
    const bool has_special = special[0] != nullptr || special[1] != nullptr;
    KRB_ATOM_OTERM* out = nullptr;
    if (atom->implements(DAX_RBIO_PIN_OUT_A)) {
        out = atom->get_output_term_by_type(DAX_RBIO_PIN_OUT_A);
        // Port 17 is tried only when 16 is implemented but has no terminal.
        if (out == nullptr) out = atom->get_output_term_by_type(DAX_RBIO_PIN_OUT_B);
    } else {
        out = atom->get_output_term_by_type(has_special ? DB_REG_OUT : DB_COMB_OUT);
    }
    if (out == nullptr) DAX_INTERNAL_ERROR("destination_oterm != nullptr", DAX_RBIO_SOURCE);
    ROZ_NODE* node = m_netlist->get_node_for_oterm(out);
    // Creation is legal only while building; in update-only mode a missing node stops the run
    // inside the call.
    if (node == nullptr) node = create_boundary_oterm_node(out);
    if (node == nullptr) DAX_INTERNAL_ERROR("destination_node != nullptr", DAX_RBIO_SOURCE);

    KRB_ATOM_ITERM* driven = nullptr;
    for (KRB_ATOM_ITERM* iterm : atom->iterms()) {
        // Takes the first driven terminal that is neither clock nor clear; later ones are ignored,
        // so the pin gets at most one edge.
        if (iterm == special[0] || iterm == special[1] || iterm->get_source() == nullptr) continue;
        driven = iterm;
        break;
    }
    // The pin's direction comes from the name flags of the preferred output terminal, which need
    // not be the terminal chosen above.
    const KRB_ATOM_OTERM* preferred = atom->get_preferred_oterm();
    if (preferred == nullptr) DAX_INTERNAL_ERROR("preferred_oterm != nullptr", DAX_RBIO_SOURCE);
    const ZAL_INSTANCE_NAME* iname = preferred->get_instance_name();
    if (iname == nullptr) DAX_INTERNAL_ERROR("iname != nullptr", DAX_RBIO_SOURCE);
    // Tested first, so a name that carries this flag is an input whatever else it carries, and it
    // gets no edge.
    if (iname->check_flag(DAX_RBIO_NAME_INPUT_PIN)) {
        node->set_flags(node->get_flags() | DAX_RBIO_INPUT_FLAG);
        return node;
    }
    if (!iname->check_flag(DAX_RBIO_NAME_OUTPUT_PIN) && !iname->check_flag(DAX_RBIO_NAME_BIDIR_PIN))
        DAX_INTERNAL_ERROR("Found a virtual pin without input/output flags on the preferred iname!!!", DAX_RBIO_SOURCE);
    // Confirms that the terminal still maps to this node before flags are put on it.
    if (m_netlist->get_node_for_oterm(out) != node) DAX_INTERNAL_ERROR("destination_node->get_oterm()", DAX_RBIO_SOURCE);
    // An output pin gets 2 and a bidirectional one 2 + 1 = 3; the OR into the node's flags keeps
    // those set earlier.
    std::uint32_t flags = DAX_RBIO_OUTPUT_FLAG;
    if (iname->check_flag(DAX_RBIO_NAME_BIDIR_PIN)) flags |= DAX_RBIO_INPUT_FLAG;
    node->set_flags(node->get_flags() | flags);
    if (driven == nullptr) return node;
    ROZ_NODE* in_node = m_netlist->get_node_for_iterm(driven);
    ROZ_NODE* result = node;
    // The result depends on whether the input side was already there: with an existing input node
    // the output node is returned, while an input node fetched from the writer here is returned
    // itself.
    if (in_node == nullptr) {
        in_node = m_writer.get_iterm_node(driven);
        result = in_node;
    }
    m_writer.find_or_create_edge(in_node, node, 20);
    return result;
}
