// Loading the delay-calculation arcs of a block into its physical timing
// graph, register names of clock-related arcs, and the single arc of a
// routing element annotated through a block netlist.
#include "vrl/dax/dax_physical_timing_graph.h"

#include "db_j4h4_krb/j4h4_port_map_db.h"
#include "db_kip/kip_translator.h"
#include "db_krb_atom/krb_atom_logical_port.h"
#include "db_krb_atom/krb_atom_netlist.h"
#include "db_krb_atom/krb_atom_node.h"
#include "db_zal/zal_namespace.h"
#include "kfm_blix/blix_scoped_symbol.h"
#include "kfm_gen/gen_process.h"
#include "vlg_virsk/virsk_timing_modules.h"
#include "vlg_virsk/virsk_timing_netlist.h"
#include "vrl/dax/dax_debug.h"
#include "vrl/dax/dax_physical_timing_api_switches.h"

#include <algorithm>
#include <cstdio>
#include <iostream>
#include <tuple>
#include <unordered_map>

namespace {

// Passed as the source location of the internal errors and warnings raised below. It is a fixed
// tag and not this file's path, so search for the message text when tracing a report.
constexpr const char* DAX_PTG_LOAD_SOURCE = "vrl/dax/dax_physical_timing_api";
// The fixed namespace of register symbols.
constexpr BLIX::VALUE DAX_PTG_REGISTER_NAMESPACE = 5;

// A symbol's namespace never changes: each thread remembers those it asked
// the symbol table for, so that blocks built at once do not all take the
// table's lock for every port.
bool dax_ptg_load_in_namespace(const KRB_ATOM_LOGICAL_PORT& record, BLIX::VALUE name_space)
{
    // The table stores the namespace itself rather than the yes or no answer, so one entry per
    // symbol serves the input, output and register questions alike. Entries are not dropped while
    // the thread lives.
    static thread_local std::unordered_map<BLIX::VALUE, BLIX::VALUE> known;
    const auto found = known.find(record.port.value());
    if (found != known.end()) return found->second == name_space;
    const BLIX::VALUE value = record.port.get_namespace().value();
    known.emplace(record.port.value(), value);
    return value == name_space;
}

// One usable slot is enough. A corner whose slots all hold ILLEGAL gives false, and that is what
// makes add_virsk_arc drop an arc.
bool dax_ptg_load_any_legal(const VIRSK_ARC_CORNER& corner)
{
    for (float d : corner.m_delays)
        if (d != VIRSK_ARC_CORNER::ILLEGAL) return true;
    return false;
}

} // namespace

// Returns the direction and the port type as plain integers. The second number belongs to the
// input or the output enumeration depending on the first, so a caller must look at the direction
// before casting it. For an internal port it is -1 and must not be cast.
std::pair<int, int> dax_classify_port_symbol(const KRB_ATOM_LOGICAL_PORT& record)
{
    // Port types by symbol, remembered per thread as the namespaces are.
    static thread_local std::unordered_map<BLIX::VALUE, std::pair<int, int>> known;
    // The direction is settled before the table of known types is read, because the value stored
    // there differs for input and output symbols.
    const bool input = dax_ptg_load_in_namespace(record, DB_INPUT_PORT_TYPE_NAMESPACE::value);
    if (input || dax_ptg_load_in_namespace(record, DB_OUTPUT_PORT_TYPE_NAMESPACE::value)) {
        const auto found = known.find(record.port.value());
        if (found != known.end()) return found->second;
        const std::pair<int, int> kind =
            input ? std::pair<int, int>(KEVO_PORT_DIRECTION_INPUT,
                                        static_cast<int>(KIP_TRANSLATOR::get_input_port_type_by_symbol(record.port)))
                  : std::pair<int, int>(KEVO_PORT_DIRECTION_OUTPUT,
                                        static_cast<int>(KIP_TRANSLATOR::get_output_port_type_by_symbol(record.port)));
        known.emplace(record.port.value(), kind);
        return kind;
    }
    // A symbol from neither port namespace is accepted as internal only if the record carries a
    // non-zero sub_index or not_mapped. With sub_index 0 and not_mapped 1 the result is {INTERNAL,
    // -1}; with both zero the load stops here.
    if (record.sub_index == 0 && record.not_mapped == 0) DAX_INTERNAL_ERROR("Unhandled DB port type", DAX_PTG_LOAD_SOURCE);
    return {KEVO_PORT_DIRECTION_INTERNAL, -1};
}

// Returns the new edge's index, or NONE if the arc was dropped, so a caller that keeps the index
// has to allow for NONE.
std::int32_t DAX_PHYSICAL_TIMING_GRAPH::add_arc(std::int32_t src, std::int32_t dst, const DAX_ATOM_TIMING_ARC& a)
{
    // Only self-feeding constraints make sense from a node to itself. Other loops, which arise
    // when both ends resolve to one node, vanish silently, and that happens before the corner
    // check, so an empty loop of this kind raises no error.
    if (src == dst && !kevo_edge_type_is_self_feeding_constraint(a.get_type())) return NONE;
    if (!(a.size() > 0)) DAX_INTERNAL_ERROR("arc.size() > 0", DAX_PTG_LOAD_SOURCE);
    return add_edge(src, dst, a);
}

// The node is entered in neither the name table nor the id table, so get_or_create_port_node will
// not find it later and could make a second node of the same name.
std::int32_t DAX_PHYSICAL_TIMING_GRAPH::add_named_node(const std::string& name, KRB_ATOM_NODE* atom)
{
    DAX_ATOM_TIMING_NODE n(KEVO_PORT_DIRECTION_INTERNAL);
    n.m_port_name = name;
    n.set_atom(atom);
    return add_node(n);
}

// Each port is keyed in exactly one table: by block port id where it has one, otherwise by name. A
// hit returns the earlier node as it stands, so the attributes given at the first call win. The
// same two tables must therefore be handed in for all arcs that are to share nodes.
std::int32_t DAX_PHYSICAL_TIMING_GRAPH::get_or_create_port_node(const VIRSK_TIMING_NETLIST* netlist, VIRSK_PORT_ID id,
                                                                std::int64_t bcm_port_id, bool no_bcm_port_id,
                                                                const std::string& port_name, NAME_TABLE& names,
                                                                ID_TABLE& ids)
{
    if (no_bcm_port_id) {
        const auto found = names.find(port_name);
        if (found != names.end()) return found->second;
    } else {
        const auto found = ids.find(bcm_port_id);
        if (found != ids.end()) return found->second;
    }
    DAX_ATOM_TIMING_NODE n(KEVO_PORT_DIRECTION_INTERNAL);
    n.m_virsk_port_id = id;
    n.m_bcm_port_id = no_bcm_port_id ? DAX_ATOM_TIMING_NODE::ILLEGAL_PORT_ID : bcm_port_id;

    // The logical port the node stands for, if any.
    bool attach = false;
    KRB_ATOM_LOGICAL_PORT chosen;
    int direction = KEVO_PORT_DIRECTION_INTERNAL, port_type = -1;
    // This entry has two uses: it is the fallback for the logical port, and its mere presence
    // marks the node top-level further down, even when a port-map record was chosen instead. In
    // routing element mode it stays null, so such nodes get neither an atom nor the top-level mark
    // here.
    const KRB_ATOM_LOGICAL_PORT* top_entry = m_routing_element_mode ? nullptr : get_port_info(n.m_bcm_port_id);
    if (!m_routing_element_mode && !no_bcm_port_id) {
        // Stays null if there is no port map, if the map has no net for this id, or if the net
        // lists no logical ports. All three cases fall back to the top-level entry.
        const std::vector<KRB_ATOM_LOGICAL_PORT>* records = nullptr;
        if (m_port_map != nullptr) {
            const auto& nets = m_port_map->get_nets();
            const auto found = nets.find(static_cast<std::uint64_t>(bcm_port_id));
            if (found != nets.end() && !found->second.logical_ports.empty()) records = &found->second.logical_ports;
        }
        if (records == nullptr) {
            if (top_entry != nullptr) {
                // The fallback leaves direction at INTERNAL and port_type at -1, so the node is
                // tied to the atom as a whole and not to one of its terminals.
                chosen = *top_entry;
                attach = true;
            }
        } else {
            // In the records' sort order: the last output, else the first
            // input, else the first record.
            const KRB_ATOM_LOGICAL_PORT* last_output = nullptr;
            const KRB_ATOM_LOGICAL_PORT* first_input = nullptr;
            const KRB_ATOM_LOGICAL_PORT* first = nullptr;
            // One pass finds all three candidates without copying or sorting the list. The
            // comparisons are strict, so among equal records the one seen first is kept.
            for (const KRB_ATOM_LOGICAL_PORT& r : *records) {
                if (first == nullptr || r < *first) first = &r;
                if (dax_ptg_load_in_namespace(r, DB_OUTPUT_PORT_TYPE_NAMESPACE::value) &&
                    (last_output == nullptr || *last_output < r))
                    last_output = &r;
                if (dax_ptg_load_in_namespace(r, DB_INPUT_PORT_TYPE_NAMESPACE::value) &&
                    (first_input == nullptr || r < *first_input))
                    first_input = &r;
            }
            // The list is known to be non-empty at this point, so first is set and the last choice
            // can be dereferenced. For sorted records input A, output B, output C the pick is C;
            // without the outputs it is A.
            chosen = last_output != nullptr ? *last_output : first_input != nullptr ? *first_input : *first;
            std::tie(direction, port_type) = dax_classify_port_symbol(chosen);
            attach = true;
        }
    }
    if (attach) {
        const ATOM_LOOKUP& atoms = get_atom_lookup();
        const auto atom_it = atoms.find(static_cast<int>(chosen.atom_id));
        // The logical data and the atom lookup have to agree: a record naming an atom the lookup
        // lacks is fatal, because the terminal calls below need the atom.
        if (atom_it == atoms.end() || atom_it->second == nullptr)
            DAX_INTERNAL_ERROR("atom_it != m_atom_lookup.end()", DAX_PTG_LOAD_SOURCE);
        KRB_ATOM_NODE* atom = atom_it->second;
        n.set_direction(direction);
        // Port type and literal index together pick the terminal. A missing terminal is an error
        // rather than a reason to attach just the atom, since later passes ask output nodes for
        // their terminal.
        if (direction == KEVO_PORT_DIRECTION_INPUT) {
            KRB_ATOM_ITERM* iterm =
                atom->get_input_term_by_type(static_cast<DB_INPUT_PORT_TYPE>(port_type), chosen.literal_index);
            if (iterm == nullptr) DAX_INTERNAL_ERROR("iterm", DAX_PTG_LOAD_SOURCE);
            n.set_iterm(iterm);
        } else if (direction == KEVO_PORT_DIRECTION_OUTPUT) {
            KRB_ATOM_OTERM* oterm =
                atom->get_output_term_by_type(static_cast<DB_OUTPUT_PORT_TYPE>(port_type), chosen.literal_index);
            if (oterm == nullptr) DAX_INTERNAL_ERROR("oterm", DAX_PTG_LOAD_SOURCE);
            n.set_oterm(oterm);
        } else {
            n.set_atom(atom);
        }
    }

    const VIRSK_TIMING_MODULES_INTERFACE* modules = netlist != nullptr ? netlist->get_timing_modules_interface() : nullptr;
    // The test for a legal id comes first, so the modules are never queried with the illegal one.
    // Retimer nodes count only in retimer mode.
    const bool special = modules != nullptr && id != VIRSK_ILLEGAL_PORT_ID &&
                         (modules->is_dont_touch_node(id) || modules->is_preserve_node(id) ||
                          (m_retimer_mode && modules->is_retimer_node(id)));
    // The name is stored just for special ports, the carry-in port, and ports without a block id
    // while naming is on. The name passed in wins. Ports with a block id arrive from add_virsk_arc
    // with an empty name, and for them the netlist is asked if there is one.
    if (special || (id != VIRSK_ILLEGAL_PORT_ID && id == m_carry_in_port_id) || (no_bcm_port_id && m_naming))
        n.m_port_name = !port_name.empty() || netlist == nullptr ? port_name : netlist->get_port_name(id);

    if (top_entry != nullptr) n.set_top_level(true);

    const std::int32_t index = add_node(n);
    // Filed under the same key the lookup at the top used; the next arc touching this port then
    // finds the node instead of making a twin.
    if (no_bcm_port_id) names.emplace(port_name, index);
    else ids.emplace(bcm_port_id, index);
    return index;
}

// Copies the delays, derives the arc type, finds or makes both end nodes, and then files the arc
// either in m_pulses under its destination or in the graph as an edge. src_node and dst_node are
// written only in routing element mode when an end matches the wanted port; otherwise the caller's
// values stay as they were, so they need to be initialised.
void DAX_PHYSICAL_TIMING_GRAPH::add_virsk_arc(const VIRSK_TIMING_NETLIST* pulse_netlist, const VIRSK_TIMING_ARC& varc,
                                              NAME_TABLE& names, ID_TABLE& ids, VIRSK_PORT_ID re_src_port,
                                              VIRSK_PORT_ID re_dst_port, std::int32_t& src_node,
                                              std::int32_t& dst_node, bool pulse)
{
    // Corner 0 alone decides. An arc with nothing legal there is dropped even if corner 1 has
    // delays, and it is dropped before any node is made, so it leaves no stray ports behind.
    if (!varc.m_corners.empty() && !dax_ptg_load_any_legal(varc.m_corners[0])) return;

    DAX_TIMING_MODEL_ENTRY entry;
    entry.m_timing_type = varc.m_timing_type;
    entry.m_corners.resize(varc.m_corners.size());
    for (std::size_t c = 0; c < varc.m_corners.size(); ++c) {
        for (int slot = 0; slot < 8; ++slot) entry.m_corners[c].m_delays[slot] = varc.m_corners[c].m_delays[slot];
        entry.m_corners[c].m_detailed = varc.m_corners[c].m_detailed;
    }
    DAX_ATOM_TIMING_ARC a;
    a.resize_corners(varc.m_corners.size());
    // SYNC is only the starting type; set_type_from_timing has the last word, which is why the
    // type is read after it and not before.
    a.set_type(KEVO_PHYSICAL_EDGE_SYNC);
    a.set_type_from_timing(entry);
    const int type = a.get_type();

    // With a pulse netlist the port ids in the arc are that netlist's own, so names must be read
    // from it and not from the block's netlist.
    const VIRSK_TIMING_NETLIST* arc_netlist = pulse_netlist != nullptr ? pulse_netlist : m_netlist;
    const VIRSK_TIMING_MODULES_INTERFACE* pulse_modules =
        pulse_netlist != nullptr ? pulse_netlist->get_timing_modules_interface() : nullptr;
    const bool neighbour_pulse = pulse_modules != nullptr &&
                                 (type == KEVO_PHYSICAL_EDGE_SYNC || type == KEVO_PHYSICAL_EDGE_PULSE_WIDTH) &&
                                 pulse_modules->is_clock_pulse_port(varc.m_dst);

    // Block port ids are asked for only when the arc comes from the block's own netlist. For a
    // pulse netlist both stay illegal, and its nodes are therefore keyed by name.
    std::int64_t src_bcm = DAX_ATOM_TIMING_NODE::ILLEGAL_PORT_ID, dst_bcm = DAX_ATOM_TIMING_NODE::ILLEGAL_PORT_ID;
    if (pulse_netlist == nullptr) {
        src_bcm = get_bcm_port_id(varc.m_src);
        dst_bcm = get_bcm_port_id(varc.m_dst);
    }
    const bool src_no_bcm = src_bcm == DAX_ATOM_TIMING_NODE::ILLEGAL_PORT_ID;
    const bool dst_no_bcm = dst_bcm == DAX_ATOM_TIMING_NODE::ILLEGAL_PORT_ID;

    std::string src_name, dst_name;
    // Names are fetched only for ends without a block port id, as the others are looked up by
    // number.
    if (src_no_bcm && arc_netlist != nullptr) src_name = arc_netlist->get_port_name(varc.m_src);
    if (dst_no_bcm) {
        if (neighbour_pulse) {
            dst_name = pulse_modules->get_neighbour_pulse_port_name(varc.m_dst);
            if (dst_name.empty()) DAX_INTERNAL_ERROR("!dst_port_str.empty()", DAX_PTG_LOAD_SOURCE);
        } else if (arc_netlist != nullptr) {
            dst_name = arc_netlist->get_port_name(varc.m_dst);
        }
    }

    const std::int32_t src = get_or_create_port_node(arc_netlist, varc.m_src, src_bcm, src_no_bcm, src_name, names, ids);
    std::int32_t dst;
    if (neighbour_pulse) {
        // The pulse continues at the block netlist's port of that name.
        const VIRSK_PORT_ID block_id =
            m_netlist != nullptr ? m_netlist->get_virsk_port_id(dst_name) : VIRSK_ILLEGAL_PORT_ID;
        // The node is made against the block netlist and keyed by the neighbour's name, so it
        // meets any node the block already has under that name in the same table. Without a block
        // netlist the port id is the illegal one and the name still serves as key.
        dst = get_or_create_port_node(m_netlist, block_id, dst_bcm, dst_no_bcm, dst_name, names, ids);
    } else {
        dst = get_or_create_port_node(arc_netlist, varc.m_dst, dst_bcm, dst_no_bcm, dst_name, names, ids);
    }

    // Marks the two ends the caller asked for. An end qualifies only if it has no block port id
    // and its netlist port is the wanted one. It must not be tied to an atom, because its
    // direction is set by hand here. Several arcs may touch the same end; the marking then just
    // repeats with equal values.
    if (m_routing_element_mode) {
        if (src_no_bcm && varc.m_src == re_src_port) {
            DAX_ATOM_TIMING_NODE& n = node(src);
            if (n.has_object()) DAX_INTERNAL_ERROR("!m_atom", DAX_PTG_LOAD_SOURCE);
            n.set_direction(KEVO_PORT_DIRECTION_INPUT);
            n.set_routing_element_end(true);
            src_node = src;
        }
        if (dst_no_bcm && varc.m_dst == re_dst_port) {
            DAX_ATOM_TIMING_NODE& n = node(dst);
            if (n.has_object()) DAX_INTERNAL_ERROR("!m_atom", DAX_PTG_LOAD_SOURCE);
            n.set_direction(KEVO_PORT_DIRECTION_OUTPUT);
            n.set_routing_element_end(true);
            dst_node = dst;
        }
    }

    // Pulse arcs only have their end nodes noted. The check of detailed delays is made for the
    // other arcs alone.
    if (pulse) {
        m_pulse_nodes.insert(src);
        m_pulse_nodes.insert(dst);
    } else {
        dax_verify_detailed_delays(a, "dax_initial");
    }

    if (!(a.size() > 0)) DAX_INTERNAL_ERROR("arc.size() > 0", DAX_PTG_LOAD_SOURCE);
    // Pulse-width arcs never become edges. They are kept by destination node, one for each, so a
    // second one for the same pin is fatal and names both ends.
    if (type == KEVO_PHYSICAL_EDGE_PULSE_WIDTH) {
        if (m_pulses.find(dst) != m_pulses.end()) {
            char buffer[4096];
            std::snprintf(buffer, sizeof buffer,
                          "Found multiple pulse width arcs associated with pin %s. Currently looking at arc starting "
                          "at %s",
                          port_name(dst).c_str(), port_name(src).c_str());
            DAX_INTERNAL_ERROR(buffer, DAX_PTG_LOAD_SOURCE);
        }
        m_pulses.insert(dst, a);
        return;
    }
    add_or_merge_arc(src, dst, a);
}

// Compares the eight stored delays of a corner with its detailed graph, within the tolerance from
// the switches. The arc itself is not changed; the standard output stream is handed to the check
// for its messages.
void dax_verify_detailed_delays(const DAX_ATOM_TIMING_ARC& arc, const char* label)
{
    const double tolerance = dax_physical_timing_switches().detailed_timing_delay_tolerance;
    for (std::size_t c = 0; c < arc.size(); ++c) {
        const KEVO_DETAILED_TIMING_GRAPH& detailed = arc.corner_detailed_graph(c);
        // Stops at the first corner without a detailed graph: if corner 1 has none, corner 2 is
        // not compared either.
        if (!detailed.exists()) break;
        KEVO_DETAILED_TIMING_ARC expected;
        for (int slot = 0; slot < 8; ++slot) expected.m_delays[slot] = arc.corner(c)[slot];
        detailed.verify_delays(std::cout, label, DAX_ATOM_TIMING_ARC::type_name(arc.get_type()), expected, tolerance);
    }
}

// Two sources are tried in turn for each clock-related arc. The port-map database comes first and
// marks its answer with FLAG_REGISTER_MAP; only arcs without that flag fall through to the
// register symbols among the source port's logical records.
void DAX_PHYSICAL_TIMING_GRAPH::assign_register_names()
{
    for (std::int32_t e : edges()) {
        DAX_ATOM_TIMING_ARC& a = arc(e);
        if (!kevo_edge_type_is_clock_related(a.get_type())) continue;
        const DAX_ATOM_TIMING_NODE& s = node(edge_src(e));
        const DAX_ATOM_TIMING_NODE& d = node(edge_dst(e));
        KRB_ATOM_NODE* atom = s.get_atom();
        // The database is keyed by one atom and two block ports, so both ids must be legal and
        // both ends must sit on the same atom.
        if (m_port_map_db != nullptr && s.m_bcm_port_id != DAX_ATOM_TIMING_NODE::ILLEGAL_PORT_ID &&
            d.m_bcm_port_id != DAX_ATOM_TIMING_NODE::ILLEGAL_PORT_ID && atom != nullptr && atom == d.get_atom()) {
            std::uint32_t index = 0;
            BLIX symbol;
            m_port_map_db->get_register_name(static_cast<std::uint32_t>(atom->get_id()),
                                             static_cast<std::uint64_t>(s.m_bcm_port_id),
                                             static_cast<std::uint64_t>(d.m_bcm_port_id), index, symbol);
            // Index 0 together with a null symbol means the database had no answer. Either one
            // alone is enough to name the register.
            if (index != 0 || !symbol.is_null()) {
                const ZAL_INSTANCE_NAME* instance = nullptr;
                const KRB_ATOM_NETLIST* parent = atom->get_parent_netlist();
                // Index 0 stands for no instance name, so the netlist's namespace is consulted
                // only for other values. The instance stays null if the atom has no parent netlist
                // or that has no namespace.
                if (index != 0 && parent != nullptr && parent->get_namespace() != nullptr)
                    instance = parent->get_namespace()->get_instance_name(index);
                a.set_register(instance, symbol);
                a.set_flags(a.get_flags() | DAX_ATOM_TIMING_ARC::FLAG_REGISTER_MAP);
            }
        }
        // Also skips arcs that carried the flag before this pass, so a name from the register map
        // is not overwritten by the fallback.
        if ((a.get_flags() & DAX_ATOM_TIMING_ARC::FLAG_REGISTER_MAP) != 0) continue;
        if (get_mapping_count(edge_src(e)) == 0) continue;
        // A copy, because it may be sorted below. The pointer named points into it and is used
        // before the copy goes out of scope.
        std::vector<KRB_ATOM_LOGICAL_PORT> candidates = get_logical_ports(edge_src(e));
        const KRB_ATOM_LOGICAL_PORT* named = nullptr;
        // The two branches can pick different records. For register symbols stored as R1, R3, R2
        // and sorting by number, the first takes R1, the smallest, and the second takes R2, the
        // last in stored order.
        if (!is_miradonte()) {
            std::stable_sort(candidates.begin(), candidates.end());
            for (const KRB_ATOM_LOGICAL_PORT& c : candidates)
                if (dax_ptg_load_in_namespace(c, DAX_PTG_REGISTER_NAMESPACE)) {
                    named = &c;
                    break;
                }
        } else {
            for (const KRB_ATOM_LOGICAL_PORT& c : candidates)
                if (dax_ptg_load_in_namespace(c, DAX_PTG_REGISTER_NAMESPACE)) named = &c;
        }
        if (named != nullptr) a.set_register(nullptr, named->port);
    }
}

// Drops setup and recovery arcs whose atom and port pair the database lists as unregistered. It
// acts only where is_miradonte() holds, and the warning is raised before the database is looked
// for, so it appears even when nothing can be removed.
void DAX_PHYSICAL_TIMING_GRAPH::remove_unregistered_register_pairs()
{
    if (!is_miradonte()) return;
    gen_hack_warning(DAX_PTG_LOAD_SOURCE, __LINE__, "the timing team", 137659,
                     "handle register unmapping more gracefully");
    if (m_port_map_db == nullptr) return;
    for (std::int32_t e : edges()) {
        const int type = arc(e).get_type();
        if (type != KEVO_PHYSICAL_EDGE_TSU && type != KEVO_PHYSICAL_EDGE_RECOVERY) continue;
        const DAX_ATOM_TIMING_NODE& s = node(edge_src(e));
        const DAX_ATOM_TIMING_NODE& d = node(edge_dst(e));
        const KRB_ATOM_NODE* atom = s.get_atom();
        // A source without an atom is still looked up, under the id with all 32 bits set
        // (4294967295).
        const std::uint32_t atom_id = atom != nullptr ? static_cast<std::uint32_t>(atom->get_id()) : ~0u;
        if (m_port_map_db->is_unregister_map(atom_id, static_cast<std::uint64_t>(s.m_bcm_port_id),
                                             static_cast<std::uint64_t>(d.m_bcm_port_id)))
            remove_edge(e);
    }
}

// Reduces the graph to the corner 0 summary of one arc. A lone edge is taken whatever its ends.
// With more edges, tolerant mode takes the first one between the wanted nodes and strict mode
// demands exactly one. For three edges of which two match, tolerant mode succeeds and strict mode
// ends in the error at the bottom.
void DAX_PHYSICAL_TIMING_GRAPH::get_routing_element_arc(const VIRSK_TIMING_NETLIST* netlist,
                                                        DAX_ATOM_TIMING_ARC::SUMMARY& result, std::int32_t src_node,
                                                        std::int32_t dst_node, bool tolerant)
{
    const std::vector<std::int32_t> live = edges();
    const auto take = [&](std::int32_t e) {
        const DAX_ATOM_TIMING_ARC& a = arc(e);
        if (!(a.size() > 0)) DAX_INTERNAL_ERROR("i < m_corners.size()", DAX_PTG_LOAD_SOURCE);
        result = DAX_ATOM_TIMING_ARC::summarize(a.corner_entry(0));
    };
    if (live.size() == 1) {
        const int type = arc(live[0]).get_type();
        if (arc(live[0]).size() == 0) DAX_INTERNAL_ERROR("i < m_corners.size()", DAX_PTG_LOAD_SOURCE);
        // Only arcs that carry a signal onward are accepted. A lone constraint, such as a setup
        // arc, has no delay to annotate and is fatal in both modes.
        if (type != KEVO_PHYSICAL_EDGE_TCO && type != KEVO_PHYSICAL_EDGE_TDQ && type != KEVO_PHYSICAL_EDGE_SYNC &&
            type != KEVO_PHYSICAL_EDGE_ASYNC)
            DAX_INTERNAL_ERROR("The edge should be a connection", DAX_PTG_LOAD_SOURCE);
        take(live[0]);
        return;
    }
    if (tolerant) {
        if (live.empty()) {
            gen_hack_warning(DAX_PTG_LOAD_SOURCE, __LINE__, "the timing team", 176794,
                             "Missing liberty leads to no timing arc");
            // An empty graph yields a summary with four zero delays, so the caller gets a usable
            // arc of no delay. The fields are written out so that the result does not depend on
            // the summary's defaults.
            result = DAX_ATOM_TIMING_ARC::SUMMARY{};
            result.m_max_rise = result.m_max_fall = result.m_min_rise = result.m_min_fall = 0.0f;
            result.m_unateness = 0;
            result.m_detailed.clear();
            return;
        }
        for (std::int32_t e : live)
            if (edge_src(e) == src_node && edge_dst(e) == dst_node) {
                take(e);
                return;
            }
    } else {
        // The loop runs to the end on purpose: it has to count all matches, and a TDQ arc anywhere
        // is fatal here, though a lone TDQ arc passes the single-edge case above.
        std::int32_t first = NONE;
        int matches = 0;
        for (std::int32_t e : live) {
            if (arc(e).get_type() == KEVO_PHYSICAL_EDGE_TDQ)
                DAX_INTERNAL_ERROR("phys_arc.get_edge_type() != KEVO_PHYSICAL_EDGE_TYPE_TDQ", DAX_PTG_LOAD_SOURCE);
            if (edge_src(e) == src_node && edge_dst(e) == dst_node) {
                if (first == NONE) first = e;
                ++matches;
            }
        }
        if (matches == 1) {
            take(first);
            return;
        }
    }
    const std::string name = netlist != nullptr ? netlist->get_name() : std::string();
    if (netlist != nullptr) {
        std::string error;
        // The netlist is written out before the error because the error does not return. A failed
        // write is only printed, so it cannot hide the real message.
        if (!netlist->write_netlist("dax_failing_netlist_" + name, &error)) dax_debug_printf("%s", error.c_str());
    }
    char buffer[4096];
    std::snprintf(buffer, sizeof buffer,
                  "Found %u arcs when trying to do RE annotation from Node ID (%d) to Node ID (%d) of netlist %s",
                  static_cast<unsigned>(live.size()), src_node, dst_node, name.c_str());
    DAX_INTERNAL_ERROR(buffer, DAX_PTG_LOAD_SOURCE);
}

// Resets only the warnings kept by the gen library. The once-only flags of the mapping banner are
// private to the mapping code and stay set.
void DAX_PHYSICAL_TIMING_GRAPH::reset_banners_for_test()
{
    gen_reset_hack_warnings_for_test();
}
