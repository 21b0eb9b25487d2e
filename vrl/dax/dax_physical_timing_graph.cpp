/*
 * Builds on the atom timing graph with the lookups that tie its nodes to a block's netlist and
 * port map, and with the rules for combining and finishing arcs. Arcs are added or merged by
 * source, destination and type, so repeated calls collect corners on one arc. The port lookups
 * feed is_node_kept() and get_port_class(), which decide whether a node must survive and which
 * side of the block it belongs to. finalize_arcs() comes last, once the arcs are complete. The
 * netlist, port map and atom lookup are borrowed and may be null, in which case the lookups report
 * nothing found.
 */
#include "vrl/dax/dax_physical_timing_graph.h"

#include "db_krb_atom/krb_atom_logical_port.h"
#include "kfm_blix/blix_scoped_symbol.h"
#include "kfm_cfg_ini/cfg_ini.h"
#include "vlg_virsk/virsk_timing_modules.h"
#include "vlg_virsk/virsk_timing_netlist.h"
#include "vrl/dax/dax_debug.h"
#include "vrl/dax/dax_port_map_data.h"

#include <cstdio>

namespace {

constexpr const char* DAX_PTG_SOURCE = "vrl/dax/dax_physical_timing_api";

// Initial entries that give the hash tables the container library's bucket
// count for 60.
constexpr std::uint32_t DAX_PTG_TABLE_ENTRIES = 48;

// The lookups return references, so "nothing found" needs an empty object that outlives the call;
// one static vector serves all of them.
const std::vector<KRB_ATOM_LOGICAL_PORT>& dax_ptg_no_records()
{
    static const std::vector<KRB_ATOM_LOGICAL_PORT> none;
    return none;
}

const DAX_PHYSICAL_TIMING_GRAPH::ATOM_LOOKUP& dax_ptg_no_atoms()
{
    static const DAX_PHYSICAL_TIMING_GRAPH::ATOM_LOOKUP none;
    return none;
}

// The arrays of the last graph this thread built: blocks are built one
// after another on each worker, and taking the arrays over spares each
// build their allocation, and the page faults of fresh memory, which
// threads share.
DAX_ATOM_TIMING_GRAPH::STORAGE& dax_ptg_thread_storage()
{
    static thread_local DAX_ATOM_TIMING_GRAPH::STORAGE storage;
    return storage;
}

} // namespace

DAX_PHYSICAL_TIMING_GRAPH::DAX_PHYSICAL_TIMING_GRAPH(const VIRSK_TIMING_NETLIST* netlist, const int* family_code,
                                                     const DAX_BLOCK_PORT_MAP_DATA* port_map,
                                                     const J4H4_PORT_MAP_DB* port_map_db,
                                                     const ATOM_LOOKUP* atom_lookup, bool routing_element_mode,
                                                     bool retimer_mode, bool naming)
    : m_pulses(DAX_PTG_TABLE_ENTRIES), m_pulse_nodes(DAX_PTG_TABLE_ENTRIES), m_family_code(family_code),
      m_netlist(netlist), m_port_map(port_map), m_port_map_db(port_map_db), m_atom_lookup(atom_lookup),
      m_pseudo_register_nodes(DAX_PTG_TABLE_ENTRIES), m_routing_element_mode(routing_element_mode),
      m_retimer_mode(retimer_mode), m_naming(naming)
{
    // The matching release_storage() is in the destructor, so the arrays return to the thread's
    // storage when this graph ends.
    adopt_storage(dax_ptg_thread_storage());
    // Trait 0: the block has a carry chain; its bottom carry input depends on
    // the family's adder.
    if (m_netlist != nullptr && m_netlist->has_bcm_trait(0)) {
        const int family = get_family();
        // The first matching test wins, and other families take the last path. For family 25 and a
        // block type "blk" the result is "blk/xsecmux/xcw_la_lcb_adder/leacinb", provided the
        // first test does not claim that family.
        const char* suffix = is_miradonte_family(family) ? "/xbothalf/xale0/xlut/cin"
                             : family == 25               ? "/xsecmux/xcw_la_lcb_adder/leacinb"
                                                          : "/xsecmux/xcarry_utpl/xcarry/leacinb";
        m_carry_in_path = m_netlist->get_ip_type_name() + suffix;
        m_carry_in_port_id = m_netlist->get_virsk_port_id(m_carry_in_path);
    }
}

// Hands the arrays to the storage of whichever thread runs the destructor. References to nodes or
// arcs must not be used after this.
DAX_PHYSICAL_TIMING_GRAPH::~DAX_PHYSICAL_TIMING_GRAPH() { release_storage(dax_ptg_thread_storage()); }

const VIRSK_TIMING_MODULES_INTERFACE* DAX_PHYSICAL_TIMING_GRAPH::get_modules() const
{
    return m_netlist != nullptr ? m_netlist->get_timing_modules_interface() : nullptr;
}

const DAX_PHYSICAL_TIMING_GRAPH::ATOM_LOOKUP& DAX_PHYSICAL_TIMING_GRAPH::get_atom_lookup() const
{
    return m_atom_lookup != nullptr ? *m_atom_lookup : dax_ptg_no_atoms();
}

// The type is part of the match, so arcs of different types between the same two nodes stay
// separate edges. NONE means there is no such edge.
std::int32_t DAX_PHYSICAL_TIMING_GRAPH::find_edge(std::int32_t src, std::int32_t dst, int type) const
{
    return find_fanout_edge(src, dst, type);
}

// The first arc for a pair and type is added whole; later ones only contribute their corners to
// it.
void DAX_PHYSICAL_TIMING_GRAPH::add_or_merge_arc(std::int32_t src, std::int32_t dst, const DAX_ATOM_TIMING_ARC& a)
{
    const std::int32_t e = find_edge(src, dst, a.get_type());
    if (e != NONE) arc(e).merge_corners(a);
    else add_arc(src, dst, a);
}

// Like add_or_merge_arc(), but brings both arcs to the same trigger edge before merging, because
// one arc must not mix corners measured from opposite edges.
void DAX_PHYSICAL_TIMING_GRAPH::add_or_merge_triggered_arc(std::int32_t src, std::int32_t dst,
                                                           const DAX_ATOM_TIMING_ARC& a)
{
    const std::int32_t e = find_edge(src, dst, a.get_type());
    if (e == NONE) {
        add_arc(src, dst, a);
        return;
    }
    // Works on a copy, since the swap below changes the arc and the caller's is const.
    DAX_ATOM_TIMING_ARC incoming = a;
    DAX_ATOM_TIMING_ARC& existing = arc(e);
    const int both = DAX_TRANSITION_DELAYS::TRIGGER_BOTH;
    // TRIGGER_BOTH on either side is compatible with anything, so only two different single edges
    // need work.
    if (incoming.get_trigger_edge() != both && existing.get_trigger_edge() != both &&
        incoming.get_trigger_edge() != existing.get_trigger_edge()) {
        // Swapping the transitions is expected to turn the trigger edge round; the second
        // comparison confirms it, and a remaining mismatch is an internal error naming both nodes.
        incoming.swap_transitions();
        if (incoming.get_trigger_edge() != existing.get_trigger_edge()) {
            char buffer[4096];
            std::snprintf(buffer, sizeof buffer, "arc %s -> %s unable to match trigger edge", node_label(src).c_str(),
                          node_label(dst).c_str());
            DAX_INTERNAL_ERROR(buffer, DAX_PTG_SOURCE);
        }
    }
    existing.merge_corners(incoming);
}

// Returns the logical ports mapped to a node, by way of its port id and the map's nets. The
// reference points into the port map or to the shared empty vector, so it must not outlive the
// map.
const std::vector<KRB_ATOM_LOGICAL_PORT>& DAX_PHYSICAL_TIMING_GRAPH::get_logical_ports(std::int32_t n) const
{
    if (m_routing_element_mode || m_port_map == nullptr) return dax_ptg_no_records();
    const std::int64_t id = node(n).m_bcm_port_id;
    // The illegal id has to be caught before the cast below, which would turn it into an
    // ordinary-looking key.
    if (id == DAX_ATOM_TIMING_NODE::ILLEGAL_PORT_ID) return dax_ptg_no_records();
    const auto& nets = m_port_map->get_nets();
    const auto found = nets.find(static_cast<std::uint64_t>(id));
    return found != nets.end() ? found->second.logical_ports : dax_ptg_no_records();
}

std::size_t DAX_PHYSICAL_TIMING_GRAPH::get_mapping_count(std::int32_t n) const
{
    // In this mode get_logical_ports() is always empty, so being top level stands in for a mapping
    // and counts as one.
    if (m_routing_element_mode) return node(n).is_top_level() ? 1 : 0;
    return get_logical_ports(n).size();
}

// Searches the map's existence table, not the nets used by get_logical_ports(), so a port can have
// an entry here and still have no mapping. The pointer refers into the port map, and null means no
// entry.
const KRB_ATOM_LOGICAL_PORT* DAX_PHYSICAL_TIMING_GRAPH::get_port_info(std::int64_t bcm_port_id) const
{
    if (m_port_map == nullptr || bcm_port_id == DAX_ATOM_TIMING_NODE::ILLEGAL_PORT_ID) return nullptr;
    const auto& entries = m_port_map->get_existence();
    const auto found = entries.find(static_cast<std::uint64_t>(bcm_port_id));
    return found != entries.end() ? &found->second.logical_port : nullptr;
}

bool DAX_PHYSICAL_TIMING_GRAPH::is_register_map_port(std::int64_t bcm_port_id) const
{
    if (m_port_map == nullptr || bcm_port_id == DAX_ATOM_TIMING_NODE::ILLEGAL_PORT_ID) return false;
    return m_port_map->get_register_keys().count(static_cast<std::uint64_t>(bcm_port_id)) != 0;
}

// Translates a netlist port id into the key used by the port map tables. Without a map, or for an
// illegal id, the result is the illegal id that the other lookups test for.
std::int64_t DAX_PHYSICAL_TIMING_GRAPH::get_bcm_port_id(VIRSK_PORT_ID id) const
{
    if (m_port_map == nullptr || id == VIRSK_ILLEGAL_PORT_ID) return DAX_ATOM_TIMING_NODE::ILLEGAL_PORT_ID;
    return static_cast<std::int64_t>(m_port_map->get_key_of_id(id));
}

// Either mark is enough. Without timing modules no port counts as marked.
bool DAX_PHYSICAL_TIMING_GRAPH::is_dont_touch_or_preserve(VIRSK_PORT_ID id) const
{
    const VIRSK_TIMING_MODULES_INTERFACE* modules = get_modules();
    if (modules == nullptr || id == VIRSK_ILLEGAL_PORT_ID) return false;
    return modules->is_dont_touch_node(id) || modules->is_preserve_node(id);
}

bool DAX_PHYSICAL_TIMING_GRAPH::is_retimer_port(VIRSK_PORT_ID id) const
{
    const VIRSK_TIMING_MODULES_INTERFACE* modules = get_modules();
    return modules != nullptr && id != VIRSK_ILLEGAL_PORT_ID && modules->is_retimer_node(id);
}

// Any single rule keeps the node, and the node must be live, since a dead one is an internal
// error. The tests only read the graph, so the answer can change as the pulse and pseudo register
// tables fill up.
bool DAX_PHYSICAL_TIMING_GRAPH::is_node_kept(std::int32_t n) const
{
    if (!is_live_node(n)) DAX_INTERNAL_ERROR("m_graph.is_valid_node_id(port_id)", DAX_PTG_SOURCE);
    const DAX_ATOM_TIMING_NODE& p = node(n);
    if (get_mapping_count(n) >= 1) return true;
    // get_port_info() does not look at the mode itself, so routing element mode is excluded here.
    if (!m_routing_element_mode && get_port_info(p.m_bcm_port_id) != nullptr) return true;
    // The register keys count only while no pseudo register nodes are recorded. Once node 7 is in
    // that table, node 9 is no longer kept for its register key alone, while node 7 is kept by the
    // next test.
    if (is_register_map_port(p.m_bcm_port_id) && m_pseudo_register_nodes.size() == 0) return true;
    if (m_pseudo_register_nodes.find(n) != m_pseudo_register_nodes.end()) return true;
    if (m_pulse_nodes.find(n) != m_pulse_nodes.end()) return true;
    if (is_dont_touch_or_preserve(p.m_virsk_port_id)) return true;
    return m_retimer_mode && is_retimer_port(p.m_virsk_port_id);
}

// Gives 0 for input, 1 for output and 2 for anything else when the port map decides. A top-level
// input or output returns its own direction constant first, without consulting the map; a
// top-level node of another direction goes on to the map.
int DAX_PHYSICAL_TIMING_GRAPH::get_port_class(std::int32_t n) const
{
    const DAX_ATOM_TIMING_NODE& p = node(n);
    if (p.is_top_level() &&
        (p.get_direction() == KEVO_PORT_DIRECTION_INPUT || p.get_direction() == KEVO_PORT_DIRECTION_OUTPUT))
        return p.get_direction();
    const KRB_ATOM_LOGICAL_PORT* info = get_port_info(p.m_bcm_port_id);
    if (info == nullptr) return 2;
    const BLIX::VALUE space = info->port.get_namespace().value();
    if (space == DB_INPUT_PORT_TYPE_NAMESPACE::value) return 0;
    if (space == DB_OUTPUT_PORT_TYPE_NAMESPACE::value) return 1;
    return 2;
}

// Call this after the last merge, as a corner merged later would miss these steps. The switch is
// read once per process, so changing the setting after the first call has no effect.
void DAX_PHYSICAL_TIMING_GRAPH::finalize_arcs()
{
    // "virsk_detailed_timing_all_paths" keeps every path for the reports.
    static const bool all_paths = cfg_is_on("virsk_detailed_timing_all_paths", false);
    for (std::int32_t e : edges()) {
        DAX_ATOM_TIMING_ARC& a = arc(e);
        for (std::size_t c = 0; c < a.size(); ++c) {
            KEVO_DETAILED_TIMING_GRAPH& detailed = a.corner_detailed_graph(c);
            if (!all_paths) detailed.isolate_critical_paths();
            // Runs after the isolation, so it works on the paths that remain, and it runs whether
            // or not all paths are kept.
            detailed.propagate_illegal_transitions();
        }
        // Checked once per arc, after all its corners have been processed.
        dax_verify_detailed_delays(a, "dax_final:");
    }
}
