/*
 * Finds the routing elements behind the connected terminals of placed atoms, follows the
 * unbranched chain of elements from each, and records the chains in the chip database's FCD and
 * BLC networks. run drives this: it reloads the device data, indexes the nodes the networks
 * already hold, then translates the inputs and the outputs of each atom that needs it.
 * translate_port joins the two halves, siso_walk to find a path and add_path to store it. The
 * graph number of an edge steers both: 3 goes to FCD, 1 to BLC, and 2 is a CRF edge, which ends a
 * walk. m_lookup, filled by run and extended by add_path, lets later paths reuse the nodes of
 * earlier ones.
 */
#include "fitter/holma/holma_port_translation_util.h"

#include "db_j4h4_krb/j4h4_logical_port_factory.h"
#include "db_j4h4_krb/j4h4_port_map_db.h"
#include "db_kip/kip_translator.h"
#include "db_krb_atom/krb_atom_iterm.h"
#include "db_krb_atom/krb_atom_netlist.h"
#include "db_krb_atom/krb_atom_node.h"
#include "db_krb_atom/krb_atom_oterm.h"
#include "db_krb_mgr/krb_chip_db_entry.h"
#include "fitter/gande/gande_env.h"
#include "fitter/holma/holma_debug.h"
#include "kfm_cfg_ini/cfg_ini.h"
#include "vlg_dev/dev_device.h"
#include "vlg_dev/dev_die_info.h"
#include "vlg_molp/molp_die_info.h"
#include "vlg_molp/molp_place_block.h"
#include "vlg_molp/molp_place_info.h"
#include "vlg_molp/molp_route_info.h"
#include "vlg_wapl/wapl_bundle.h"
#include "vlg_wapl/wapl_device.h"
#include "vlg_wapl/wapl_intent_instance.h"
#include "vlg_wapl/wapl_tree.h"
#include "vlg_yust/yust_utility.h"
#include "vrl/dax/dax_physical_timing_api_switches.h"

#include <algorithm>
#include <unordered_set>

namespace {

constexpr const char* PORT_TRANSLATION_SOURCE = "fitter/holma/holma_port_translation_util";
// All bits set. It marks a missing element, block or instance, and in siso_walk it also ends the
// loop.
constexpr std::uint32_t PORT_TRANSLATION_ILLEGAL = 0xFFFFFFFFu;
constexpr int REGISTER_IMPLEMENTATION = 392;
constexpr int TEST_ATOM_KIND = 1545;
constexpr int SKIPPED_KIND = 1339;

// The device property vocabulary is interned once this library is loaded.
const bool s_property_symbols_interned = [] {
    // Nothing in this file reads the flag; initialising it is what makes this call run once,
    // during static initialisation.
    dax_use_property_symbols();
    return true;
}();

// The upper half of a physical port key is the instance: 0x0000000500000002 belongs to instance 5.
std::uint32_t port_instance_of(std::uint64_t key)
{
    return static_cast<std::uint32_t>(key >> 32);
}

} // namespace

HOLMA_PORT_TRANSLATION_UTIL::HOLMA_PORT_TRANSLATION_UTIL(GANDE_ENV* env)
{
    m_chip_db_entry = env->get_chip_db_entry();
    if (m_chip_db_entry == nullptr) HOLMA_INTERNAL_ERROR("m_chip_db_entry", PORT_TRANSLATION_SOURCE);
    const DEV_DEVICE* device = YUST_UTILITY::get_current_device();
    // A missing device and a missing die both end as a null m_die_info, so the one check below
    // catches either.
    const DEV_DIE_INFO* die = device != nullptr ? device->get_die_info() : nullptr;
    m_die_info = die != nullptr ? die->get_molp_die_info() : nullptr;
    if (m_die_info == nullptr) HOLMA_INTERNAL_ERROR("m_die_info", PORT_TRANSLATION_SOURCE);
    m_route_info = m_die_info->get_route_info();
    m_place_info = m_die_info->get_place_info();
    m_atom_netlist = env->get_atom_netlist();
    // Called here so that the port queries work before the first run; run calls it again to pick
    // up the bundle current at that time.
    refresh_bundle();
    m_verbose = cfg_is_on("holma_verbose_port_translation", false);
    m_ignore_test_atoms = cfg_is_on("port_translation_ignore_te_test_atoms", true);
}

void HOLMA_PORT_TRANSLATION_UTIL::refresh_bundle()
{
    const WAPL_BUNDLE* bundle = WAPL_BUNDLE_SINGLETON::get_bundle();
    if (bundle == nullptr) HOLMA_INTERNAL_ERROR("WAPL chip must be loaded before running delay annotation!", PORT_TRANSLATION_SOURCE);
    m_device = bundle->get_device();
    // May be null, unlike the bundle itself. The methods that use it test for that and then report
    // no ports.
    m_port_map = bundle->get_port_map_db();
}

bool HOLMA_PORT_TRANSLATION_UTIL::atom_needs_port_translation(const KRB_ATOM_NODE* atom)
{
    // A flip-flop is turned away in this one mode only; in another mode it is judged by the list
    // below like other atoms.
    if (atom->is_ff() && atom->get_mode() == REGISTER_IMPLEMENTATION) return false;
    return !(atom->is_lcell_comb() || atom->is_ram() || atom->is_lutram() || atom->is_mac() || atom->is_fp_mac() ||
             atom->is_jtag_ela());
}

// Finds the block by place and element type: exactly one block at the instance's coordinate must
// have the instance's element. Finding none or two is an internal error, so the result is always a
// usable id.
std::uint32_t HOLMA_PORT_TRANSLATION_UTIL::get_place_block_gid(std::uint32_t instance_id) const
{
    const WAPL_INTENT_INSTANCE instance = m_device->get_intent_instance(static_cast<int>(instance_id));
    const WAPL_COORDINATE coordinate = instance.get_coordinate();
    std::vector<MOLP_GID> gids = m_place_info->get_top_level_blocks_at_coordinate(coordinate.x, coordinate.y);
    if (gids.empty()) HOLMA_INTERNAL_ERROR("place_block_gids.size() > 0", PORT_TRANSLATION_SOURCE);
    // An I/O bank is an instance of its own, above the I/O blocks it holds:
    // the banks of the blocks here are looked at too.
    const std::size_t tops = gids.size();
    // The bound is the count before the loop, because the body appends to gids: the banks added
    // here are not searched for parents of their own. Indexing also stays valid when push_back
    // moves the storage.
    for (std::size_t i = 0; i < tops; ++i) {
        const MOLP_GID bank = m_place_info->get_hierarchy_info()->get_parent(gids[i]);
        // Blocks can share a bank. Adding it twice would make it match twice below and stop the
        // run with the uniqueness error.
        if (bank != MOLP_ILLEGAL_GID && m_place_info->is_bank_block(bank) &&
            std::find(gids.begin(), gids.end(), bank) == gids.end())
            gids.push_back(bank);
    }
    std::uint32_t place_block_gid = PORT_TRANSLATION_ILLEGAL;
    for (MOLP_GID gid : gids) {
        const MOLP_PLACE_BLOCK* block = m_place_info->get_place_block(gid);
        if (block == nullptr) HOLMA_INTERNAL_ERROR("place_block", PORT_TRANSLATION_SOURCE);
        // Both element numbers are cut to 16 bits, so that they compare equal whatever the width
        // of their types.
        if (static_cast<std::uint16_t>(block->get_element_enum()) != static_cast<std::uint16_t>(coordinate.element))
            continue;
        if (place_block_gid != PORT_TRANSLATION_ILLEGAL) HOLMA_INTERNAL_ERROR("place_block_gid == DEV_ILLEGAL_GLOBAL_ID", PORT_TRANSLATION_SOURCE);
        place_block_gid = gid;
    }
    if (place_block_gid == PORT_TRANSLATION_ILLEGAL)
        HOLMA_INTERNAL_ERROR("place_block_gid != DEV_ILLEGAL_GLOBAL_ID", PORT_TRANSLATION_SOURCE);
    return place_block_gid;
}

// Appends one element id for each physical port that the logical port maps to, in mapping order
// and without removing duplicates. A terminal with several mappings thus yields several ids, and
// one without any yields none.
void HOLMA_PORT_TRANSLATION_UTIL::add_terminal_gids(const KRB_ATOM_NODE* atom, const KRB_ATOM_LOGICAL_PORT& port,
                                                    const std::string& usage, int port_type,
                                                    std::vector<std::uint32_t>& result, bool verbose,
                                                    const char* indent) const
{
    if (m_port_map == nullptr) return;
    const J4H4_PORT_MAP_DB::PHYSICAL_PORTS& entries = m_port_map->get_physical_ports(port, J4H4_PORT_MAP_TOP_LEVEL);
    for (std::size_t mapping = 0; mapping < entries.size(); ++mapping) {
        const std::uint32_t instance_id = port_instance_of(entries[mapping]);
        // Two markers for a missing instance are possible, the tree's own and the all-ones value;
        // either would make the block search below meaningless.
        if (static_cast<int>(instance_id) == WAPL_TREE::INVALID || instance_id == PORT_TRANSLATION_ILLEGAL)
            HOLMA_INTERNAL_ERROR("instance_id != WAPL_TREE::INVALID", PORT_TRANSLATION_SOURCE);
        std::string icd_name = m_device->get_port_name(entries[mapping]);
        // The route data is asked for the last part of the name only: "a/b/c" becomes "c", and a
        // name without a slash is used whole.
        const std::size_t slash = icd_name.find_last_of('/');
        if (slash != std::string::npos) icd_name = icd_name.substr(slash + 1);
        const std::uint32_t block = get_place_block_gid(instance_id);
        std::uint32_t gid = m_route_info->get_block_icd_port_gid(block, port_type, icd_name);
        // The caller's type is 1 for inputs and 2 for outputs. A port not found under it is looked
        // up once more under type 3 before the failure counts as an internal error.
        if (gid == PORT_TRANSLATION_ILLEGAL) gid = m_route_info->get_block_icd_port_gid(block, 3, icd_name);
        if (gid == PORT_TRANSLATION_ILLEGAL) HOLMA_INTERNAL_ERROR("port_re_gid != DEV_ILLEGAL_GLOBAL_ID", PORT_TRANSLATION_SOURCE);
        if (verbose) {
            holma_debug_printf("%s", "");
            holma_debug_printf("%sTERM %s of atom %i (%s) of type = %s has a ICD name of %s with gid=%u (mapping %d)",
                               indent, usage.c_str(), atom->get_id(), atom->get_string_hpath().c_str(),
                               KIP_TRANSLATOR::get_debug_string_name(atom->get_atom_type()).c_str(), icd_name.c_str(),
                               gid, static_cast<int>(mapping));
        }
        result.push_back(gid);
    }
}

std::vector<std::uint32_t> HOLMA_PORT_TRANSLATION_UTIL::get_port_gids(const KRB_ATOM_NODE* atom, bool inputs) const
{
    std::vector<std::uint32_t> result;
    if (m_verbose) {
        holma_debug_printf("%s", "");
        holma_debug_printf("Processing atom %d of type = %s", atom->get_id(),
                           KIP_TRANSLATOR::get_debug_string_name(atom->get_atom_type()).c_str());
    }
    // A pad's link to a top-level port of the design (its simulation input
    // or output) is no wire of the device: it has nothing to translate.
    const auto from_top_port = [](const KRB_ATOM_ITERM* iterm) {
        // A terminal whose source or source node is missing does not count as coming from a
        // top-level port, so it is still translated.
        const KRB_ATOM_OTERM* source = iterm->get_source(KRB_TRAVERSE::HIERARCHICAL);
        return source != nullptr && source->get_node() != nullptr && source->get_node()->is_port();
    };
    const auto to_top_ports_only = [](const KRB_ATOM_OTERM* oterm) {
        // One load that is not a top-level port is enough to keep the output. With no loads at all
        // the answer would be true, but the caller tests has_fanout first.
        for (const KRB_ATOM_ITERM* load : oterm->fanout(KRB_TRAVERSE::HIERARCHICAL))
            if (load->get_node() == nullptr || !load->get_node()->is_port()) return false;
        return true;
    };
    if (inputs) {
        // Unconnected and constant inputs have no routed signal to follow. The top-port test
        // applies to I/O pads only.
        for (const KRB_ATOM_ITERM* iterm : atom->iterms())
            if (iterm->is_connected() && !iterm->is_vcc_or_gnd() && !(atom->is_io_pad() && from_top_port(iterm)))
                add_terminal_gids(atom, J4H4_LOGICAL_PORT_FACTORY::create(iterm),
                                  KIP_TRANSLATOR::get_debug_string_name(iterm->get_any_usage_as()), 1, result,
                                  m_verbose, "");
    } else {
        for (const KRB_ATOM_OTERM* oterm : atom->oterms())
            if (oterm->has_fanout(KRB_TRAVERSE::HIERARCHICAL) && !(atom->is_io_pad() && to_top_ports_only(oterm)))
                add_terminal_gids(atom, J4H4_LOGICAL_PORT_FACTORY::create(oterm),
                                  KIP_TRANSLATOR::get_debug_string_name(oterm->get_any_usage_as()), 2, result,
                                  m_verbose, "");
    }
    return result;
}

// Unlike get_port_gids, this does not ask whether the terminal is connected or leads to a
// top-level port. Logging follows the argument, not m_verbose.
std::vector<std::uint32_t> HOLMA_PORT_TRANSLATION_UTIL::get_port_gids_of(const KRB_ATOM_OTERM* oterm, bool verbose) const
{
    std::vector<std::uint32_t> result;
    add_terminal_gids(oterm->get_node(), J4H4_LOGICAL_PORT_FACTORY::create(oterm),
                      KIP_TRANSLATOR::get_debug_string_name(oterm->get_any_usage_as()), 2, result, verbose, "\t");
    return result;
}

std::vector<std::uint32_t> HOLMA_PORT_TRANSLATION_UTIL::get_port_gids_of(const KRB_ATOM_ITERM* iterm, bool verbose) const
{
    std::vector<std::uint32_t> result;
    add_terminal_gids(iterm->get_node(), J4H4_LOGICAL_PORT_FACTORY::create(iterm),
                      KIP_TRANSLATOR::get_debug_string_name(iterm->get_any_usage_as()), 1, result, verbose, "\t");
    return result;
}

// Gives an id only when the mapping is unambiguous; no port map, no physical port and several
// ports all give -1. The size test also makes front() valid, since add_terminal_gids appends one
// id per mapping. An id with its top bit set comes back negative, so compare the result with -1
// rather than testing its sign.
int HOLMA_PORT_TRANSLATION_UTIL::get_only_port_gid(const KRB_ATOM_ITERM* iterm) const
{
    if (m_port_map == nullptr ||
        m_port_map->get_physical_ports(J4H4_LOGICAL_PORT_FACTORY::create(iterm), J4H4_PORT_MAP_TOP_LEVEL).size() != 1)
        return -1;
    return static_cast<int>(get_port_gids_of(iterm, false).front());
}

int HOLMA_PORT_TRANSLATION_UTIL::get_only_port_gid(const KRB_ATOM_OTERM* oterm) const
{
    if (m_port_map == nullptr ||
        m_port_map->get_physical_ports(J4H4_LOGICAL_PORT_FACTORY::create(oterm), J4H4_PORT_MAP_TOP_LEVEL).size() != 1)
        return -1;
    return static_cast<int>(get_port_gids_of(oterm, false).front());
}

void HOLMA_PORT_TRANSLATION_UTIL::node_line(std::uint32_t gid) const
{
    if (!m_verbose) return;
    holma_debug_printf("\t- %s:%s (GID %u)", m_route_info->get_name(gid).c_str(),
                       m_route_info->get_name(m_route_info->get_dev_element_from_gid(gid), 0).c_str(), gid);
}

// Follows the chain from start one element at a time and returns it in walking order, start first.
// An empty result means the chain is of no use: an element had no neighbours, or more than one
// candidate to go on to. A walk that ends at the hop limit, or because no unvisited neighbour is
// left, keeps what it has collected.
std::vector<std::uint32_t> HOLMA_PORT_TRANSLATION_UTIL::siso_walk(std::uint32_t start, bool fanin)
{
    if (m_verbose) {
        holma_debug_printf("%s", "");
        holma_debug_printf("* Now SISO walking");
    }
    std::vector<std::uint32_t> path{start};
    // Guards against loops: if the only neighbour was visited before, no next element is chosen
    // and the walk ends.
    std::unordered_set<std::uint32_t> visited{start};
    node_line(start);
    int hops = 0;
    std::uint32_t current = start;
    std::vector<std::uint32_t> fan;
    while (current != PORT_TRANSLATION_ILLEGAL) {
        // Tested before the step, so at most MAX_HOPS elements are expanded. Unlike the aborts
        // below, this one keeps the path.
        if (hops >= MAX_HOPS) {
            if (m_verbose) holma_debug_printf("\t\t- Too many hops (%d > max=%d). Aborting", hops, MAX_HOPS);
            break;
        }
        ++hops;
        fan_gids(current, fanin, fan);
        if (fan.empty()) {
            if (m_verbose) holma_debug_printf("\t\t- Aborted: node has no fan");
            path.clear();
            break;
        }
        std::uint32_t next = PORT_TRANSLATION_ILLEGAL;
        bool crf = false;
        bool several = false;
        for (const std::uint32_t neighbour : fan) {
            const int kind = element_kind(neighbour);
            // Neighbours of these kinds do not count as branches, so an element with one real
            // neighbour and one of these still continues the chain. Test atoms are passed over
            // only while the switch is on, which is the default.
            if (kind == SKIPPED_KIND || (kind == TEST_ATOM_KIND && m_ignore_test_atoms)) continue;
            const int graph = edge_graph(neighbour, current);
            // A CRF edge is only noted here and acted on after the loop, so the remaining
            // neighbours are still looked at.
            if (graph == 2) {
                crf = true;
                continue;
            }
            if (next == PORT_TRANSLATION_ILLEGAL && !several) {
                if (visited.count(neighbour) != 0) continue;
                next = neighbour;
                path.push_back(next);
                visited.insert(next);
            } else {
                // A further candidate makes the choice ambiguous. The flag stays set, so a third
                // neighbour cannot be chosen as if it were the first.
                several = true;
                next = PORT_TRANSLATION_ILLEGAL;
            }
        }
        if (crf) {
            // A CRF edge at the start element means that the port needs no translation. The path
            // is cut back to start alone, which add_path ignores because it holds no edge.
            if (hops == 1) {
                if (m_verbose) holma_debug_printf("\t\t- Aborted: node has fan-in with 1 or more CRF edges right at the very "
                                   "beginning (Port translation not required)");
                path.assign(1, start);
            } else {
                if (m_verbose) holma_debug_printf("\t\t- Ended: node has fan-in with 1 or more CRF edges");
            }
            break;
        }
        if (several) {
            if (m_verbose) holma_debug_printf("\t\t- Aborted: node has fan-in with more than 1 non-CRF edge");
            path.clear();
            break;
        }
        if (next != PORT_TRANSLATION_ILLEGAL) node_line(next);
        // When nothing was chosen this is the illegal value, which ends the loop with the path
        // kept.
        current = next;
    }
    return path;
}

// The walk goes against the signal, so reversing it puts the source first and gid last.
std::vector<std::uint32_t> HOLMA_PORT_TRANSLATION_UTIL::get_fanin_siso_path(std::uint32_t gid)
{
    std::vector<std::uint32_t> path = siso_walk(gid, true);
    std::reverse(path.begin(), path.end());
    return path;
}

std::vector<std::uint32_t> HOLMA_PORT_TRANSLATION_UTIL::get_fanout_siso_path(std::uint32_t gid)
{
    // This result is reversed too: the farthest element comes first and gid last. translate_port,
    // in contrast, keeps an output's path starting at the port.
    std::vector<std::uint32_t> path = siso_walk(gid, false);
    std::reverse(path.begin(), path.end());
    return path;
}

// Expects the path in signal order, because the earlier element of each pair becomes the parent.
// Each edge picks its own network, so an element where the graph changes is put in both. For a
// path A, B, C with A to B in graph 1 and B to C in graph 3, BLC gets B as a child of A, and FCD
// gets B as a root with child C.
void HOLMA_PORT_TRANSLATION_UTIL::add_path(const std::vector<std::uint32_t>& path)
{
    if (path.size() < 2) return;
    if (m_verbose) holma_debug_printf("* Now adding path to KRB_RE_NETWORKs");
    for (std::size_t i = 0; i + 1 < path.size(); ++i) {
        const std::uint32_t a = path[i];
        const std::uint32_t b = path[i + 1];
        const int graph = edge_graph(a, b);
        KRB_CHIP_DB_ENTRY::RE_NETWORK* network = nullptr;
        const char* name = nullptr;
        if (graph == 3) {
            network = m_chip_db_entry->get_fcd_re_network();
            name = "FCD";
        } else if (graph == 1) {
            network = m_chip_db_entry->get_blc_re_network();
            name = "BLC";
        } else {
            HOLMA_INTERNAL_ERROR("SISO walker is adding crf edge, and it shouldn't have", PORT_TRANSLATION_SOURCE);
        }
        if (m_verbose) holma_debug_printf("\t- ====Found edge categorization==== GID %u to GID %u is %s", a, b, name);
        // Indexed by graph number, since one element can have different nodes in the two networks.
        LOOKUP& lookup = m_lookup[graph];
        int a_node;
        if (const auto it = lookup.find(a); it != lookup.end()) {
            if (m_verbose) holma_debug_printf("\t- ====Observed preadded node==== GID %u to %s", a, name);
            a_node = it->second;
        } else {
            // An element new to this network starts a tree of its own. On a path this happens at
            // its first pair or where the graph changes; otherwise the previous pair has already
            // entered it as b.
            a_node = network->append_root(node_id_of(a));
            ++m_counts.nodes;
            if (m_verbose) holma_debug_printf("\t- ====Adding node==== GID %u to %s", a, name);
            lookup[a] = a_node;
        }
        // An element already in this network keeps its place there. No edge from a is added and
        // the counts do not change, so the path entered first decides its parent.
        if (lookup.count(b) != 0) {
            if (m_verbose) holma_debug_printf("\t- ====Observed preadded node==== GID %u to %s", b, name);
            continue;
        }
        if (m_verbose) holma_debug_printf("\t- ====Adding node==== GID %u to %s", b, name);
        if (m_verbose) holma_debug_printf("\t- ====Adding edge==== GID %u->GID %u to %s", a, b, name);
        // The new node is recorded at once, because the next pair starts from it as a. A path of
        // three new elements in one graph adds 3 nodes and 2 edges.
        lookup[b] = network->append_child(a_node, node_id_of(b));
        ++m_counts.nodes;
        ++m_counts.edges;
    }
}

std::vector<std::uint32_t> HOLMA_PORT_TRANSLATION_UTIL::translate_port(std::uint32_t gid, bool input)
{
    // Counts the ports tried, including those whose walk comes back empty and adds nothing.
    ++m_counts.ports;
    std::vector<std::uint32_t> path = siso_walk(gid, input);
    // An input's path runs with the signal: source first.
    if (input) std::reverse(path.begin(), path.end());
    // An output's path already runs with the signal, as its walk follows the fan-out from the
    // port, so both directions reach add_path in the order it needs.
    add_path(path);
    return path;
}

void HOLMA_PORT_TRANSLATION_UTIL::fan_gids(std::uint32_t gid, bool fanin, std::vector<std::uint32_t>& out) const
{
    out.clear();
    auto it = fanin ? m_route_info->begin_fanin_gids(gid) : m_route_info->begin_fanout_gids(gid);
    const auto end = fanin ? m_route_info->end_fanin_gids(gid) : m_route_info->end_fanout_gids(gid);
    // Each id is stored with its top bit set, so 0x00000012 becomes 0x80000012. The visited set
    // and m_lookup compare whole ids, so one element must not appear in two forms.
    for (; it != end; ++it) out.push_back((static_cast<std::uint32_t>(*it) & 0x7FFFFFFFu) | 0x80000000u);
}

int HOLMA_PORT_TRANSLATION_UTIL::element_kind(std::uint32_t gid) const
{
    return m_route_info->get_dev_element_from_gid(gid);
}

int HOLMA_PORT_TRANSLATION_UTIL::edge_graph(std::uint32_t from, std::uint32_t to) const
{
    return m_route_info->get_top_level_graph_from_edge(from, to);
}

// The networks store node ids rather than global ids. run turns them back with get_global_id, and
// both calls must pass the same first argument, 0, to match.
int HOLMA_PORT_TRANSLATION_UTIL::node_id_of(std::uint32_t gid) const
{
    return m_route_info->get_node_id(0, gid);
}

void HOLMA_PORT_TRANSLATION_UTIL::run()
{
    refresh_bundle();
    // Node numbers and counts from an earlier run must not carry over; the lookups are rebuilt
    // from the networks themselves just below.
    for (LOOKUP& l : m_lookup) l.clear();
    m_counts = HOLMA_PORT_TRANSLATION_COUNTS();
    const struct {
        int graph;
        const char* name;
        KRB_CHIP_DB_ENTRY::RE_NETWORK* network;
    } networks[] = {{3, "FCD", m_chip_db_entry->get_fcd_re_network()},
                    {1, "BLC", m_chip_db_entry->get_blc_re_network()}};
    for (const auto& n : networks) {
        // Seeds the lookup with the nodes already present. Without this, add_path would enter an
        // element a second time instead of joining the existing node.
        for (std::size_t id = 0; id < n.network->num_node_ids(); ++id) {
            const auto node = static_cast<int>(id);
            // Ids of freed nodes remain in the range but carry no element.
            if (n.network->is_free(node)) continue;
            const std::uint32_t gid = m_route_info->get_global_id(0, n.network->data(node));
            m_lookup[n.graph][gid] = node;
            if (m_verbose)
                holma_debug_printf("\t- ====Adding lookup==== %s: GID %u -> TREE ID %u", n.name, gid,
                                   static_cast<unsigned>(node));
        }
    }
    if (m_verbose) holma_debug_printf("Port translation begins");
    for (auto it = m_atom_netlist->begin_node_list(KRB_TRAVERSE::HIERARCHICAL); it != m_atom_netlist->end_node_list();
         ++it) {
        const KRB_ATOM_NODE* atom = *it;
        if (atom == nullptr) HOLMA_INTERNAL_ERROR("atom != 0", PORT_TRANSLATION_SOURCE);
        if (!(atom->get_id() >= 0 && atom->get_id() < KRB_ATOM_NODE::get_next_id()))
            HOLMA_INTERNAL_ERROR("(atom->get_id()>=0) && (atom->get_id()<KRB_ATOM_NODE::get_next_id())", PORT_TRANSLATION_SOURCE);
        if (!atom_needs_port_translation(atom)) continue;
        // Inputs come before outputs, and atoms follow netlist order. Since add_path leaves known
        // elements where they are, changing this order can change which parent a shared element
        // gets.
        for (std::uint32_t gid : get_port_gids(atom, true)) translate_port(gid, true);
        for (std::uint32_t gid : get_port_gids(atom, false)) translate_port(gid, false);
    }
    if (m_verbose) holma_debug_printf("Port translation ends");
}
