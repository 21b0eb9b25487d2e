// Logical mapping of the physical ports of a block's timing graph: atoms for
// internal nodes, one node per logical port where a physical port carries
// several, clock inputs fed by one top-level port become top-level, and the
// arcs from an output to several top-level ports merge.
#include "vrl/dax/dax_physical_timing_graph.h"

#include "db_j4h4_krb/j4h4_port_map_db.h"
#include "db_krb_atom/krb_atom_iterm.h"
#include "db_krb_atom/krb_atom_logical_port.h"
#include "db_krb_atom/krb_atom_node.h"
#include "db_krb_atom/krb_atom_oterm.h"
#include "db_krb_atom/krb_port_type.h"
#include "kfm_blix/blix.h"
#include "kfm_gen/gen_process.h"
#include "vlg_virsk/virsk_timing_netlist.h"
#include "vrl/dax/dax_debug.h"
#include "vrl/dax/dax_physical_timing_api_switches.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <deque>
#include <string>
#include <vector>

namespace {

constexpr const char* DAX_PTG_MAPPING_SOURCE = "vrl/dax/dax_physical_timing_api";

// One flag for each walk direction, index 0 for forward and 1 for backward. Static storage makes
// both start as false.
std::atomic<bool> dax_ptg_mapping_banner_done[2];

void dax_ptg_mapping_banner(bool forward)
{
    // exchange hands back the old value, so exactly one caller per direction gets past this line
    // even when several threads build blocks at once.
    if (dax_ptg_mapping_banner_done[forward ? 0 : 1].exchange(true)) return;
    // The fixed numbers go where other calls pass __LINE__, which keeps the two directions apart
    // in the report.
    gen_hack_warning(DAX_PTG_MAPPING_SOURCE, forward ? 783 : 809, "the timing team", 0,
                     "Decide later if this is a well-formed graph.");
}

// Callers rely on this not returning: several of them dereference, right after the check, the
// pointer they have just tested. The unreachable marker would make a return undefined behaviour,
// so DAX_INTERNAL_ERROR has to keep leaving the function.
[[noreturn]] void dax_ptg_mapping_error(const std::string& text)
{
    DAX_INTERNAL_ERROR(text.c_str(), DAX_PTG_MAPPING_SOURCE);
    __builtin_unreachable();
}

// Namespaces of logical port symbols.
struct DAX_PTGM_PORT_NAMESPACES {
    BLIX input = BLIX::use_namespace("DB_INPUT_PORT_TYPE");
    BLIX output = BLIX::use_namespace("DB_OUTPUT_PORT_TYPE");
    BLIX reg = BLIX::use_namespace("REGISTER");
};
const DAX_PTGM_PORT_NAMESPACES& dax_ptgm_namespaces()
{
    // Built on the first call, which the language guarantees to happen once even across threads.
    // The symbol table is thus not touched during static initialisation.
    static const DAX_PTGM_PORT_NAMESPACES spaces;
    return spaces;
}

bool dax_ptgm_is_internal(const DAX_ATOM_TIMING_NODE& node)
{
    return node.get_direction() != KEVO_PORT_DIRECTION_INPUT && node.get_direction() != KEVO_PORT_DIRECTION_OUTPUT;
}

// Input and output nodes are tied to a terminal, and giving them a bare atom would contradict
// that. Each place that spreads atoms to unlabelled nodes asks here first.
void dax_ptgm_require_internal(const DAX_ATOM_TIMING_NODE& node)
{
    if (!dax_ptgm_is_internal(node))
        dax_ptg_mapping_error("m_port_direction != KEVO_PORT_DIRECTION_INPUT && m_port_direction != "
                              "KEVO_PORT_DIRECTION_OUTPUT");
}

// Setup and recovery arcs are split by the logical records of the node at their other end, not by
// that node's atom alone, so both arc loops of the splitting pass treat them apart.
bool dax_ptgm_is_constraint_to_split(int type)
{
    return type == KEVO_PHYSICAL_EDGE_TSU || type == KEVO_PHYSICAL_EDGE_RECOVERY;
}

// Appends and does not clear, so results for several atoms can be gathered in one list. An atom
// may own several nodes, and an unknown atom adds nothing.
void dax_ptgm_append_values(const DAX_PHYSICAL_TIMING_GRAPH::SPLIT_TABLE& table, std::uint32_t atom_id,
                           std::vector<std::int32_t>& out)
{
    const auto range = table.equal_range(atom_id);
    for (auto it = range.first; it != range.second; ++it) out.push_back(it->second);
}

std::vector<std::int32_t> dax_ptgm_all_values(const DAX_PHYSICAL_TIMING_GRAPH::SPLIT_TABLE& table)
{
    std::vector<std::int32_t> out;
    out.reserve(table.size());
    for (const auto& entry : table) out.push_back(entry.second);
    return out;
}

// An atom on an arithmetic chain: its carry input is driven or its carry
// output drives something. Split copies of a top-level carry port keep
// their arcs only towards atoms off the chain.
bool dax_ptgm_is_carry_chain_atom(const KRB_ATOM_NODE* atom)
{
    // Either terminal may be missing on an atom. Without a connected carry input the answer rests
    // on the carry output having at least one fanout; with neither terminal it is false.
    const KRB_ATOM_ITERM* cin = atom->get_input_term_by_type(DB_CARRY_IN);
    if (cin != nullptr && cin->is_connected()) return true;
    const KRB_ATOM_OTERM* cout = atom->get_output_term_by_type(DB_CARRY_OUT);
    return cout != nullptr && cout->begin_iterm_fanout() != cout->end_iterm_fanout();
}

// An atom whose input makes an output worth merging towards the block's
// top-level ports: a register or a logic cell of the fabric.
bool dax_ptgm_is_merge_target_atom(const KRB_ATOM_NODE* atom) { return atom->is_ff() || atom->is_lcell_comb(); }

// An output that reaches no top-level port although the port-map database
// maps it onto block ports: the ports it should have reached.
void dax_ptgm_report_output_without_top_level_port(const J4H4_PORT_MAP_DB* db, const KRB_ATOM_OTERM* oterm)
{
    if (db == nullptr || oterm == nullptr || oterm->get_node() == nullptr) return;
    // Rebuilds the database key from the terminal: atom id, output symbol and literal index. The
    // result is only printed, and an output the database does not map to block ports stays silent.
    const KRB_ATOM_LOGICAL_PORT port{
        static_cast<std::uint32_t>(oterm->get_node()->get_id()),
        BLIX::use(dax_ptgm_namespaces().output, krb_output_port_symbol_name(oterm->get_port_type())),
        static_cast<std::uint16_t>(oterm->get_literal_index())};
    const J4H4_PORT_MAP_DB::BLOCK_PORTS& ports = db->get(port, J4H4_PORT_MAP_TOP_LEVEL);
    if (ports.empty()) return;
    dax_debug_printf("oterm %s|%s does not lead to top level port:", oterm->get_node()->get_string_hpath().c_str(),
                     krb_output_port_type_name(oterm->get_port_type()).c_str());
    for (const std::string& name : ports) dax_debug_printf("\t%s", name.c_str());
}

} // namespace

// Depth-first search from a top-level port for the terminal of the same atom, along fanout or
// fanin. The atom is handed back up the recursion, and each unattached node on a path that reached
// the terminal receives it on the way. For port -> a -> b -> input terminal, b is labelled first
// and then a.
KRB_ATOM_NODE* DAX_PHYSICAL_TIMING_GRAPH::find_node_atom(std::int32_t n, KRB_ATOM_NODE* atom, bool start, bool forward)
{
    // The mark means "on the current path" and is taken off on the way out. It breaks cycles, yet
    // a node can still be entered again by another path. Every exit must clear it, or later
    // searches would pass the node by.
    node(n).m_visited = true;
    KRB_ATOM_NODE* result = nullptr;
    bool search = true;
    {
        const DAX_ATOM_TIMING_NODE& here = node(n);
        if (here.has_object()) {
            // A forward walk must end at an input and a backward walk at an output, and the
            // terminal must belong to the wanted atom. Any other attached node except the start
            // also ends the walk, so it never passes through a foreign terminal.
            const bool facing = (here.get_direction() == KEVO_PORT_DIRECTION_OUTPUT && !forward) ||
                                (here.get_direction() == KEVO_PORT_DIRECTION_INPUT && forward);
            if (facing && here.get_atom() == atom) {
                result = atom;
                search = false;
            } else if (!start) {
                search = false;
            }
        }
    }
    if (search) {
        const std::vector<std::int32_t> edges = forward ? fanout(n) : fanin(n);
        if (edges.empty()) {
            // A dead end is only reported, once per direction, and gives no result on this branch.
            dax_ptg_mapping_banner(forward);
        } else {
            // There is no stop at the first hit: every branch is walked, because each path that
            // reaches the atom needs its nodes labelled.
            for (std::int32_t e : edges) {
                const std::int32_t next = forward ? edge_dst(e) : edge_src(e);
                if (node(next).m_visited) continue;
                KRB_ATOM_NODE* found = find_node_atom(next, atom, false, forward);
                if (found != nullptr) result = found;
            }
        }
        // The start keeps the attachment it came with. Any other node that gets here was
        // unattached, as an attached one has search switched off.
        if (result != nullptr && !start) {
            dax_ptgm_require_internal(node(n));
            node(n).set_atom(result);
        }
    }
    node(n).m_visited = false;
    return result;
}

// Labels nodes in two stages. First each top-level port searches for its own atom's terminal. Then
// three flooding passes spread the atoms found so far: backward, forward, then both ways. Nodes
// not connected to a labelled one keep no atom.
void DAX_PHYSICAL_TIMING_GRAPH::assign_node_atoms()
{
    const DAX_PTGM_PORT_NAMESPACES& spaces = dax_ptgm_namespaces();
    for (std::int32_t n : nodes()) {
        if (!node(n).is_top_level()) continue;
        const KRB_ATOM_LOGICAL_PORT* info = get_port_info(node(n).m_bcm_port_id);
        const KRB_ATOM_LOGICAL_PORT record = info != nullptr ? *info : KRB_ATOM_LOGICAL_PORT{};
        // A null symbol is not asked for its namespace; an empty value stands in and matches
        // neither port namespace.
        const BLIX space = record.port.is_null() ? BLIX() : record.port.get_namespace();
        // An input port drives into the block, so its terminal lies downstream. An output port is
        // driven, so its terminal lies upstream.
        if (space == spaces.input) find_node_atom(n, node(n).get_atom(), true, true);
        else if (space == spaces.output) find_node_atom(n, node(n).get_atom(), true, false);
        else if (record.sub_index == 0 && record.not_mapped == 0) dax_ptg_mapping_error("Unhandled DB port type");
    }
    // For z -> y -> x -> A with only A labelled and y protected, pass 0 labels x and stops at y,
    // pass 1 finds nothing ahead, and pass 2 labels y and then z. A protected node can thus take
    // the atom of its driver in pass 1 before that of its load in pass 2.
    for (int pass = 0; pass < 3; ++pass) {
        // Filled anew for each pass with all labelled nodes, so a pass also spreads from those
        // labelled by the one before.
        std::deque<std::int32_t> queue;
        for (std::int32_t n : nodes())
            if (node(n).get_atom() != nullptr) queue.push_back(n);
        while (!queue.empty()) {
            const std::int32_t m = queue.front();
            queue.pop_front();
            KRB_ATOM_NODE* atom = node(m).get_atom();
            if (pass != 1) {
                for (std::int32_t e : fanin(m)) {
                    const std::int32_t s = edge_src(e);
                    // The first atom to reach a node stays. This also ends the flood, since a node
                    // is queued again only at the moment it gets its atom.
                    if (node(s).get_atom() != nullptr) continue;
                    const VIRSK_PORT_ID id = node(s).m_virsk_port_id;
                    if (pass == 0 && (is_dont_touch_or_preserve(id) || (is_retimer_mode() && is_retimer_port(id))))
                        continue;
                    dax_ptgm_require_internal(node(s));
                    node(s).set_atom(atom);
                    queue.push_back(s);
                }
            }
            if (pass != 0) {
                for (std::int32_t e : fanout(m)) {
                    const std::int32_t d = edge_dst(e);
                    if (node(d).get_atom() != nullptr) continue;
                    dax_ptgm_require_internal(node(d));
                    node(d).set_atom(atom);
                    queue.push_back(d);
                }
            }
        }
    }
}

// Returns false, leaving the outputs untouched, for a node with at most one record. Otherwise
// output_node and output_atom describe the single output record, or are -1, and the table gives a
// node for each input record by atom id. Building the table adds nodes to the graph, so a second
// call for the same node would add them again.
bool DAX_PHYSICAL_TIMING_GRAPH::get_logical_mapping(std::int32_t n, std::int32_t& output_node,
                                                    std::int64_t& output_atom, SPLIT_TABLE& split_table)
{
    if (get_mapping_count(n) <= 1) return false;
    output_node = -1;
    output_atom = -1;
    split_table.clear();
    const KRB_ATOM_NODE* atom = node(n).get_atom();
    if (atom == nullptr) dax_ptg_mapping_error("orig_port_atom");
    const int atom_id = atom->get_id();
    const DAX_PTGM_PORT_NAMESPACES& spaces = dax_ptgm_namespaces();
    const std::vector<KRB_ATOM_LOGICAL_PORT> records = get_logical_ports(n);
    bool claimed = false;
    std::size_t ignored = 0;
    const KRB_ATOM_LOGICAL_PORT* first_output = nullptr;
    for (const KRB_ATOM_LOGICAL_PORT& record : records) {
        const BLIX space = record.port.is_null() ? BLIX() : record.port.get_namespace();
        if (space == spaces.input) {
            std::int32_t x;
            // The first input record on the node's own atom reuses the node; the rest get new
            // ones. An input node n on atom 7 with input records for atoms 7, 9 and 7 gives 7 ->
            // n, 9 -> new and 7 -> another new node.
            if (!claimed && static_cast<int>(record.atom_id) == atom_id &&
                node(n).get_direction() == KEVO_PORT_DIRECTION_INPUT) {
                x = n;
                claimed = true;
            } else {
                x = create_split_node(n, record);
            }
            split_table.emplace(record.atom_id, x);
        } else if (space == spaces.output) {
            // One physical port can have only one driver, so a second output record is fatal.
            if (first_output != nullptr) {
                char text[4096];
                std::snprintf(text, sizeof text,
                              "Multiple OTERM mappings to physical node: port %s on atom %u and port %s on atom %u "
                              "mapped to node %s",
                              blix_get_debug_string(record.port), record.atom_id,
                              blix_get_debug_string(first_output->port), first_output->atom_id, port_name(n).c_str());
                dax_ptg_mapping_error(text);
            }
            first_output = &record;
            output_node = n;
            output_atom = record.atom_id;
            // The output record must agree with the atom already attached to the node, because the
            // node itself goes on to stand for that output.
            if (static_cast<int>(record.atom_id) != atom_id) {
                char text[256];
                std::snprintf(text, sizeof text, "Node has wrong atom ID mapping at PHYS_NODE_ID %d (%u != %d)", n,
                              record.atom_id, atom_id);
                dax_ptg_mapping_error(text);
            }
            claimed = true;
        } else if (space == spaces.reg) {
            // Register records name a register and not a terminal, so they get no node. They are
            // counted so that a port holding nothing else is not taken for a mismatch below.
            ++ignored;
        } else {
            dax_debug_printf("Namespace not an oterm or iterm: %s::%s", blix_get_debug_string(space),
                             blix_get_debug_string(record.port));
            dax_ptg_mapping_error("Multiple port mappings to a non-ITERM/OTERM");
        }
    }
    // Some record must stand for the node itself, or its attachment contradicts the mapping. A
    // port with register records only passes, returns true and leaves the table empty, and the
    // caller skips that case.
    if (!claimed && ignored != records.size()) {
        char text[256];
        std::snprintf(text, sizeof text,
                      "Logical info on PHYS_NODE_ID %d (atom %d; direction %d) does not match any logical mapping", n,
                      atom_id, node(n).get_direction());
        dax_ptg_mapping_error(text);
    }
    return true;
}

// The new node shares the ids, name and top-level mark of the physical port but takes direction,
// atom and terminal from the record. It has no arcs yet; the caller must connect it.
std::int32_t DAX_PHYSICAL_TIMING_GRAPH::create_split_node(std::int32_t n, const KRB_ATOM_LOGICAL_PORT& record)
{
    const std::pair<int, int> kind = dax_classify_port_symbol(record);
    const ATOM_LOOKUP& atoms = get_atom_lookup();
    const auto found = atoms.find(static_cast<int>(record.atom_id));
    if (found == atoms.end()) dax_ptg_mapping_error("atom_it != m_atom_lookup.end()");
    KRB_ATOM_NODE* atom = found->second;
    DAX_ATOM_TIMING_NODE split(kind.first);
    split.m_bcm_port_id = node(n).m_bcm_port_id;
    split.m_virsk_port_id = node(n).m_virsk_port_id;
    if (kind.first == KEVO_PORT_DIRECTION_INPUT)
        split.set_iterm(atom->get_input_term_by_type(static_cast<DB_INPUT_PORT_TYPE>(kind.second), record.literal_index));
    else if (kind.first == KEVO_PORT_DIRECTION_OUTPUT)
        split.set_oterm(
            atom->get_output_term_by_type(static_cast<DB_OUTPUT_PORT_TYPE>(kind.second), record.literal_index));
    else
        split.set_atom(atom);
    if (node(n).is_top_level()) split.set_top_level(true);
    split.m_port_name = port_name(n);
    return add_node(split);
}

// Adds a copy of the arc for each pair: two sources and three destinations give six arcs, less any
// loops that are not self-feeding constraints. The original stays, and removing it is the caller's
// job. With an empty list nothing is added, so a caller that then removes the original loses the
// connection.
void DAX_PHYSICAL_TIMING_GRAPH::fan_out_arc(std::int32_t edge, const std::vector<std::int32_t>& sources,
                                            const std::vector<std::int32_t>& destinations)
{
    // Taken by value, because the loop adds edges to the same graph the original is stored in.
    const DAX_ATOM_TIMING_ARC copy = arc(edge);
    if (copy.size() == 0) dax_ptg_mapping_error("arc.size() > 0");
    const bool self_feeding = kevo_edge_type_is_self_feeding_constraint(copy.get_type());
    for (std::int32_t s : sources)
        for (std::int32_t d : destinations)
            if (s != d || self_feeding) add_edge(s, d, copy);
}

// Each target gets its own loop x -> x and no arcs run between targets, which is where this
// differs from fan_out_arc with the same list on both sides.
void DAX_PHYSICAL_TIMING_GRAPH::copy_self_feeding_arc(std::int32_t edge, const std::vector<std::int32_t>& targets)
{
    const DAX_ATOM_TIMING_ARC copy = arc(edge);
    if (!kevo_edge_type_is_self_feeding_constraint(copy.get_type()))
        dax_ptg_mapping_error("kevo_edge_type_is_self_feeding_constraint(m_graph.get_edge(edge_id).get_data().get_edge_type())");
    for (std::int32_t x : targets) add_edge(x, x, copy);
}

// Gives each logical port of a shared physical port its own node and moves the arcs to the copies
// they concern. Suppose output i on atom 4 also stands for inputs on atoms 7 and 9. A data arc
// from i to a node on atom 7 then leaves from the copy for 7, and zero-delay arcs join i to both
// copies. Setup and recovery arcs, self-feeding loops and carry ports follow rules of their own.
void DAX_PHYSICAL_TIMING_GRAPH::split_multiply_mapped_nodes()
{
    // Has to come first, as the splitting below works on the arcs it finds.
    if (dax_physical_timing_switches().carry_utpl_clock_push_back) push_back_carry_utpl_clocks();
    const DAX_PTGM_PORT_NAMESPACES& spaces = dax_ptgm_namespaces();
    const bool carry_family = !is_miradonte() && get_netlist() != nullptr && get_netlist()->has_bcm_trait(0);
    const bool trait0 = get_netlist() != nullptr && get_netlist()->has_bcm_trait(0);
    const std::size_t num_corners = get_netlist() != nullptr ? get_netlist()->get_num_corners() : 1;
    // Nodes made by splitting are not visited. A new node may take a free
    // slot below the first new index, so the pass remembers which slots held
    // a node when it began.
    const std::int32_t n0 = static_cast<std::int32_t>(num_node_slots());
    std::vector<bool> existed(static_cast<std::size_t>(n0), false);
    for (std::int32_t n : nodes()) existed[static_cast<std::size_t>(n)] = true;
    for (std::int32_t i = 0; i < n0; ++i) {
        if (!existed[static_cast<std::size_t>(i)] || !is_live_node(i)) continue;
        std::int32_t out_node = -1;
        std::int64_t out_atom = -1;
        SPLIT_TABLE table;
        if (!get_logical_mapping(i, out_node, out_atom, table)) continue;
        const bool has_output = out_atom != -1;
        // Nothing to split. A single input entry without an output record is node i itself, for
        // example with one input and one register record.
        if (table.empty() || (table.size() == 1 && !has_output)) continue;
        // With an output record, i stays the driver and the table holds new nodes only, since i is
        // no input and cannot be reused for one. Without an output record, i is itself one of the
        // copies in the table.
        if (has_output) {
            if (node(i).get_direction() != KEVO_PORT_DIRECTION_OUTPUT)
                dax_ptg_mapping_error("inode_port_direction == KEVO_PORT_DIRECTION_OUTPUT");
            if (out_node != i) dax_ptg_mapping_error("oterm_node == inode");
        } else if (node(i).get_direction() != KEVO_PORT_DIRECTION_INPUT) {
            dax_ptg_mapping_error("inode_port_direction == KEVO_PORT_DIRECTION_INPUT");
        }
        // The only input sits on the atom that drives the port, so the signal comes back to its
        // own atom. The copy then goes in front of i instead of behind it.
        const bool feedback = table.size() == 1 && static_cast<std::int64_t>(table.begin()->first) == out_atom;

        // Nodes that stand for x's own logical ports.
        const auto own_split_nodes = [&](std::int32_t x) {
            std::vector<std::int32_t> out;
            if (get_mapping_count(x) == 0) return out;
            std::vector<std::uint32_t> ids;
            for (const KRB_ATOM_LOGICAL_PORT& r : get_logical_ports(x)) {
                if (!r.port.is_null() && r.port.get_namespace() == spaces.reg) continue;
                // The table lookup returns all nodes of an atom at once, so an atom listed twice
                // would append them twice and double the arcs.
                if (std::find(ids.begin(), ids.end(), r.atom_id) != ids.end()) continue;
                ids.push_back(r.atom_id);
                dax_ptgm_append_values(table, r.atom_id, out);
            }
            return out;
        };
        const auto split_nodes = [&](std::int32_t x) {
            // A node further on in this pass has not been split yet and may still stand for
            // several atoms, so all its records count. An earlier or newly made node stands for
            // one atom by now, and that atom must be set.
            if (x < n0 && x > i && existed[static_cast<std::size_t>(x)]) return own_split_nodes(x);
            std::vector<std::int32_t> out;
            const KRB_ATOM_NODE* a = node(x).get_atom();
            if (a == nullptr) dax_ptg_mapping_error("atom");
            dax_ptgm_append_values(table, static_cast<std::uint32_t>(a->get_id()), out);
            return out;
        };

        // Self-feeding arcs move onto the nodes of the port's own records.
        for (std::int32_t e : fanout(i)) {
            if (!kevo_edge_type_is_self_feeding_constraint(arc(e).get_type())) continue;
            // The copies may land on i again, so the loop has to run over the fanout as it was
            // before they were added. If no node matches the port's own records, the loop arc goes
            // away without a replacement.
            copy_self_feeding_arc(e, own_split_nodes(i));
            remove_edge(e);
        }

        // Set if a top-level port feeds a carry node. It changes the treatment of all the port's
        // data arcs below, not just of the one that leads to the carry node.
        bool carry = false;
        if (node(i).is_top_level())
            for (std::int32_t e : fanout(i))
                if (is_carry_walk_node(edge_dst(e), false)) carry = true;

        const std::vector<std::int32_t> all = dax_ptgm_all_values(table);
        // With feedback, i remains the real driver, so its outgoing arcs stay where they are.
        if (!feedback) {
            for (std::int32_t e : fanout(i)) {
                const int type = arc(e).get_type();
                if (kevo_edge_type_is_self_feeding_constraint(type)) continue;
                const std::int32_t d = edge_dst(e);
                if (dax_ptgm_is_constraint_to_split(type)) {
                    std::vector<std::int32_t> sources = split_nodes(d);
                    // If none of the copies belongs to the far node's records, the constraint is
                    // kept on all of them rather than lost.
                    if (sources.empty()) sources = all;
                    fan_out_arc(e, sources, {d});
                    remove_edge(e);
                    continue;
                }
                std::vector<std::int32_t> sources;
                const KRB_ATOM_NODE* d_atom = node(d).get_atom();
                if (d_atom != nullptr) dax_ptgm_append_values(table, static_cast<std::uint32_t>(d_atom->get_id()), sources);
                const bool location_643 =
                    node(i).is_top_level() && trait0 && d_atom != nullptr && d_atom->get_location_element() == 643;
                // An arc normally leaves from the copies on the destination's atom. Carry ports
                // override this unless the destination's location element is 643. With no matching
                // copy, all copies drive the destination, but if i has an output record and the
                // destination is no output, the arc stays on i.
                if (sources.empty() || (carry && !location_643)) {
                    if (carry) {
                        sources.clear();
                        for (std::int32_t x : all) {
                            const KRB_ATOM_NODE* xa = node(x).get_atom();
                            // In the carry family, copies on chain atoms get no arc here. If all
                            // copies are on the chain the list is empty, and the arc is removed
                            // without a replacement.
                            if (!carry_family || xa == nullptr || !dax_ptgm_is_carry_chain_atom(xa)) sources.push_back(x);
                        }
                        fan_out_arc(e, sources, {d});
                        remove_edge(e);
                    } else if (!has_output || node(d).get_direction() == KEVO_PORT_DIRECTION_OUTPUT) {
                        fan_out_arc(e, all, {d});
                        remove_edge(e);
                    }
                } else {
                    fan_out_arc(e, sources, {d});
                    remove_edge(e);
                }
            }
        }
        for (std::int32_t e : fanin(i)) {
            const int type = arc(e).get_type();
            if (kevo_edge_type_is_self_feeding_constraint(type)) continue;
            const std::int32_t s = edge_src(e);
            if (dax_ptgm_is_constraint_to_split(type)) {
                std::vector<std::int32_t> destinations = split_nodes(s);
                if (destinations.empty()) destinations = all;
                fan_out_arc(e, {s}, destinations);
                remove_edge(e);
            } else if (!has_output || feedback) {
                fan_out_arc(e, {s}, all);
                remove_edge(e);
            }
        }
        if (has_output) {
            // Only the rise-to-rise and fall-to-fall slots are set to zero; the slots for
            // inverting transitions keep their defaults. The join thus adds no delay and does not
            // invert.
            DAX_TRANSITION_DELAYS zero;
            zero[DAX_TRANSITION_DELAYS::MIN_RR] = zero[DAX_TRANSITION_DELAYS::MIN_FF] = 0.0f;
            zero[DAX_TRANSITION_DELAYS::MAX_RR] = zero[DAX_TRANSITION_DELAYS::MAX_FF] = 0.0f;
            const DAX_ATOM_TIMING_ARC sync(std::vector<DAX_TRANSITION_DELAYS>(num_corners, zero),
                                           KEVO_PHYSICAL_EDGE_SYNC);
            // Normally the output drives its copies. With feedback the arc runs from the copy to
            // i, which matches the incoming arcs just moved onto the copy.
            for (std::int32_t x : all) {
                if (feedback) add_arc(x, i, sync);
                else add_arc(i, x, sync);
            }
        }
    }
}

// Handles an input a whose only SYNC arc comes from a top-level node s that is not an input
// itself. The delay of s -> a is folded into the arcs around a, the arc is removed and a becomes
// the top-level port. Inputs with no SYNC fan-in, or with several, are left alone.
void DAX_PHYSICAL_TIMING_GRAPH::push_back_input_ports()
{
    const bool questionable_ok = dax_physical_timing_switches().allow_questionable_graph_structure;
    const auto top_non_input = [&](std::int32_t s) {
        return node(s).is_top_level() && node(s).get_direction() != KEVO_PORT_DIRECTION_INPUT;
    };
    for (std::int32_t a : nodes()) {
        if (node(a).get_direction() != KEVO_PORT_DIRECTION_INPUT) continue;
        std::int32_t sync_edge = -1;
        int sync_count = 0;
        for (std::int32_t e : fanin(a)) {
            if (arc(e).get_type() != KEVO_PHYSICAL_EDGE_SYNC) continue;
            ++sync_count;
            // sync_edge still holds the previous arc here, so both of the first two drivers are
            // examined. A top-level driver among them is fatal unless the switch allows
            // questionable graphs, in which case the count of two makes the node be skipped below.
            if (sync_count == 2 && (top_non_input(edge_src(e)) || top_non_input(edge_src(sync_edge))) &&
                !questionable_ok) {
                const std::string name = port_name(a);
                const KRB_ATOM_NODE* atom = node(a).get_atom();
                std::printf("Multiple arcs to %s - about to error out\n", name.c_str());
                char text[4096];
                std::snprintf(text, sizeof text, "Port %s on atom %d mapped as ITERM has multiple timing fan-in!",
                              name.c_str(), atom != nullptr ? atom->get_id() : -1);
                dax_ptg_mapping_error(text);
            }
            sync_edge = e;
        }
        if (sync_count != 1) continue;
        const std::int32_t s = edge_src(sync_edge);
        if (!top_non_input(s)) continue;
        // A copy, since it is applied to several arcs and the edge it comes from is removed
        // further down.
        const DAX_ATOM_TIMING_ARC clock = arc(sync_edge);
        const bool miradonte = is_miradonte();
        for (std::int32_t e : fanout(a)) {
            const int type = arc(e).get_type();
            // Arcs that carry the signal onward get the clock delay put in front, so that they
            // start at the port. Constraints and self-feeding loops have no path to lengthen and
            // absorb the delay in their own way.
            if (type == KEVO_PHYSICAL_EDGE_TCO || type == KEVO_PHYSICAL_EDGE_TDQ || type == KEVO_PHYSICAL_EDGE_SYNC ||
                type == KEVO_PHYSICAL_EDGE_ASYNC)
                arc(e).prepend(clock);
            else if (dax_ptgm_is_constraint_to_split(type) || kevo_edge_type_is_self_feeding_constraint(type))
                arc(e).absorb_clock_fanout(clock, miradonte);
        }
        // Setup and recovery arcs that end at a are measured against the clock arriving there.
        // Moving that end back to the port runs against the arc s -> a, hence the reversed copy.
        DAX_ATOM_TIMING_ARC reversed = clock;
        reversed.reverse();
        for (std::int32_t e : fanin(a))
            if (dax_ptgm_is_constraint_to_split(arc(e).get_type())) arc(e).append(reversed);
        for (std::int32_t e : fanout(s)) {
            // Loops on the old port move to a. This comes after the fanout of a was adjusted, so
            // the moved loops do not absorb the clock delay.
            if (edge_dst(e) != s || !kevo_edge_type_is_self_feeding_constraint(arc(e).get_type())) continue;
            DAX_ATOM_TIMING_ARC loop = arc(e);
            // The detailed graphs described the loop at s, so they are cleared and only the plain
            // delays are carried over.
            for (std::size_t c = 0; c < loop.size(); ++c) loop.corner_detailed_graph(c).clear();
            add_or_merge_triggered_arc(a, a, loop);
            remove_edge(e);
        }
        remove_edge(sync_edge);
        // A top-level port is identified by its block port id, so a node without one cannot take
        // over that part.
        if (node(a).m_bcm_port_id == DAX_ATOM_TIMING_NODE::ILLEGAL_PORT_ID)
            dax_ptg_mapping_error("m_bcm_port_id != IHC_ILLEGAL_PORT_ID");
        node(a).set_top_level(true);
    }
}

// Picks out the arcs that lead to a block output. Top-level nodes that are attached inputs are
// excluded, because they are ports feeding an atom inside, as made by push_back_input_ports.
bool DAX_PHYSICAL_TIMING_GRAPH::is_top_level_data_arc(const DAX_ATOM_TIMING_ARC& data, std::int32_t dst) const
{
    const DAX_ATOM_TIMING_NODE& d = node(dst);
    if (!d.is_top_level() || (d.get_direction() == KEVO_PORT_DIRECTION_INPUT && d.has_object())) return false;
    return data.get_type() == KEVO_PHYSICAL_EDGE_TDQ || data.get_type() == KEVO_PHYSICAL_EDGE_SYNC;
}

// Replaces the data arcs from one output to several top-level ports by a single arc holding their
// merged corners. The first such arc survives and the others are removed. Outputs that are
// top-level themselves are passed over, as are, unless the switch includes all, those driving
// neither a register nor a logic cell.
void DAX_PHYSICAL_TIMING_GRAPH::merge_top_level_output_nodes()
{
    const DAX_PHYSICAL_TIMING_SWITCHES& switches = dax_physical_timing_switches();
    for (std::int32_t b : nodes()) {
        if (node(b).get_direction() != KEVO_PORT_DIRECTION_OUTPUT || node(b).is_top_level())
            continue;
        const KRB_ATOM_OTERM* oterm = node(b).get_oterm();
        if (!switches.top_level_node_merging_for_all_oterms) {
            if (oterm == nullptr) dax_ptg_mapping_error("oterm");
            bool target = false;
            for (auto it = oterm->begin_iterm_fanout(KRB_TRAVERSE::FULL_HIERARCHICAL); it != oterm->end_iterm_fanout();
                 ++it) {
                const KRB_ATOM_ITERM* iterm = *it;
                if (iterm != nullptr && iterm->get_node() != nullptr && dax_ptgm_is_merge_target_atom(iterm->get_node()))
                    target = true;
            }
            if (!target) continue;
        }
        const std::vector<std::int32_t> out_edges = fanout(b);
        const bool has_first = !out_edges.empty() && arc(out_edges.front()).size() > 0;
        // The reference comes from the first outgoing arc of any kind, which need not lead to a
        // top-level port. If its unateness differs from that of the top-level arcs, the node is
        // not merged.
        const int reference =
            has_first ? arc(out_edges.front()).corner(0).get_unateness() : DAX_TRANSITION_DELAYS::UNATENESS_NONE;
        const std::size_t corners = out_edges.empty() ? 0 : arc(out_edges.front()).size();
        bool mergeable = true;
        bool any = false;
        for (std::int32_t e : out_edges) {
            if (!is_top_level_data_arc(arc(e), edge_dst(e))) continue;
            any = true;
            const int unateness = arc(e).size() > 0 ? arc(e).corner(0).get_unateness() : DAX_TRANSITION_DELAYS::UNATENESS_NONE;
            // Arcs of different or unknown sense cannot share one set of delays. Only corner 0 is
            // compared, and a non-unate arc blocks the merge even if it is the only one.
            if (unateness == KRB_NON_UNATE || unateness != reference) mergeable = false;
        }
        if (!mergeable) {
            if (switches.strict_checks_for_top_level_node_merging) {
                const std::string text = "Could not merge output top-level nodes for an oterm on bcm " +
                                         (get_netlist() != nullptr ? get_netlist()->get_name() : std::string());
                dax_ptg_mapping_error(text);
            }
            continue;
        }
        // mergeable is still true if no arc leads to a top-level port, so this case needs its own
        // test. The output is reported and left unchanged.
        if (!any) {
            dax_ptgm_report_output_without_top_level_port(get_port_map_db(), oterm);
            continue;
        }
        // Starts from default corners, as many as the first outgoing arc has. The type is SYNC, so
        // a surviving TDQ arc becomes SYNC as well.
        DAX_ATOM_TIMING_ARC merged(std::vector<DAX_TRANSITION_DELAYS>(corners), KEVO_PHYSICAL_EDGE_SYNC);
        int count = 0;
        for (std::int32_t e : out_edges) {
            if (!is_top_level_data_arc(arc(e), edge_dst(e))) continue;
            // Merging has to come before the removal, since the edge's delays are read here. With
            // arcs e1, e2 and e3 all three are merged, e2 and e3 are removed and e1 is left to
            // take the result.
            merged.merge_corners(arc(e));
            if (++count > 1) remove_edge(e);
        }
        // A single arc keeps its own delays and type; the merged copy is thrown away.
        if (count <= 1) continue;
        std::vector<std::int32_t> remaining;
        // The fanout is read afresh, because out_edges still lists the edges just removed.
        for (std::int32_t e : fanout(b))
            if (is_top_level_data_arc(arc(e), edge_dst(e))) {
                arc(e) = merged;
                remaining.push_back(e);
            }
        if (remaining.size() > 1) {
            const std::string name = get_netlist() != nullptr ? get_netlist()->get_name() : std::string();
            dax_debug_printf("%d fanouts for %s", static_cast<int>(remaining.size()), name.c_str());
            for (std::int32_t e : remaining)
                dax_debug_printf("Multiple top-level fanouts: %s %s", node_label(edge_src(e)).c_str(),
                                 node_label(edge_dst(e)).c_str());
        }
        // The loop above removes all but the first arc, so anything other than one survivor means
        // the graph and the count disagree. The remaining arcs are printed before this so that the
        // failure can be traced.
        if (remaining.size() != 1) dax_ptg_mapping_error("num_top_level_fanouts == 1");
    }
}
