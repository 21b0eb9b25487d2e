/*
 * Turns a parsed device description and its placed blocks into a routing graph: an array of
 * elements for port bits and wires, and the edges between them. Elements are counted and reserved
 * first, then added group by group, and the order of the groups fixes the node numbers that the
 * later steps use. Once the array is complete, the target kinds are indexed by tile, each element
 * picks its fan-outs from the connection rules, and the picks are packed into edge bytes together
 * with the mirrored fan-ins. Late rules are worked out last, into two sorted tables apart from
 * those bytes. The steps pass data on through members, so they depend on the order in which
 * build() runs them. Heavy loops run in parallel, but each writes to slots settled beforehand or
 * sorts afterwards, so the result does not depend on the threads.
 */
#include "vlg_molp/molp_route_builder.h"

#include "kfm_put/put_hand_off.h"
#include "vlg_dev/dev_description_error.h"
#include "vlg_molp/molp_description.h"
#include "vlg_molp/molp_huge_pages.h"
#include "vlg_molp/molp_mapped_allocator.h"
#include "vlg_molp/molp_place_info.h"
#include "vlg_molp/molp_route_info.h"

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <exception>
#include <limits>
#include <memory>
#include <new>

namespace {

// A parallel loop whose bodies and return ThreadSanitizer can follow: the
// hand-offs inside libtbb.so are invisible to it.
template <class RANGE, class BODY>
void molp_parallel_for(const RANGE& range, const BODY& body)
{
    // Each task makes its own BODY object before it calls the body and drops it after the body has
    // returned, so that object's lifetime covers all the work of that part.
    const auto run = [&body](const RANGE& part) {
        const PUT_PARALLEL_HAND_OFF::BODY hand_off;
        body(part);
    };
    // Declared before the loop so that its lifetime encloses the BODY objects of all the tasks; it
    // ends after parallel_for has returned or thrown.
    const PUT_PARALLEL_HAND_OFF hand_off;
    tbb::parallel_for(range, run);
}


// 65535, the most that the 16-bit index and fan-out fields of an element can hold. Fan-ins are
// held to the same limit, and the limits are checked before the narrowing casts, which would wrap
// silently.
constexpr std::uint32_t MAX_COUNT = std::numeric_limits<std::uint16_t>::max();
// Elements per run whose fan-outs one task makes.
constexpr std::size_t EDGE_CHUNK = 32768;

// Whether a late port of the description is a port of BLOCK.
bool late_port_serves(const MOLP_DESC_LATE_PORT& late, const MOLP_PLACE_BLOCK& block)
{
    // The implementation is dereferenced when the late port names one, so callers pass blocks
    // whose implementation is not null. A late port with implementation 0 serves every
    // implementation of its block type.
    const MOLP_PHYS_IMPL* impl = block.get_physical_implementation();
    return late.block == block.get_element_enum() && (late.implementation == 0 || late.implementation == impl->get_type());
}

// The X directions are horizontal whatever the orientation. For MOLP_DIRECTION_UNSUPPORTED the
// orientation letter decides, and everything else, the Y directions and MOLP_DIRECTION_NONE
// included, counts as vertical.
bool is_horizontal(int direction, char orientation)
{
    if (direction == MOLP_DIRECTION_POS_X || direction == MOLP_DIRECTION_NEG_X) return true;
    if (direction == MOLP_DIRECTION_UNSUPPORTED) return orientation == 'H';
    return false;
}

} // namespace

// The target node numbers picked by one run of EDGE_CHUNK elements, element after element. During
// add_edges an element's m_edge_begin is a position in this list; add_fanins replaces it by an
// offset into the edge bytes.
struct MOLP_ROUTE_BUILDER::FANOUT_LIST : MOLP_SCRATCH_VECTOR<std::uint32_t> {
};

MOLP_ROUTE_BUILDER::MOLP_ROUTE_BUILDER(MOLP_ROUTE_INFO& info, const MOLP_DESCRIPTION& description,
                                       const MOLP_PLACE_INFO& place)
    : m_info(info), m_desc(description), m_place(place)
{
}

// Defaulted here, where FANOUT_LIST is a complete type, because destroying m_fanouts needs its
// definition.
MOLP_ROUTE_BUILDER::~MOLP_ROUTE_BUILDER() = default;

// Tiles are numbered column by column: with 50 rows, tile (2, 3) is 2 * 50 + 3 = 103. Nothing is
// checked here, and a coordinate off the grid would give the number of another tile or one past
// the end.
std::size_t MOLP_ROUTE_BUILDER::tile_index(int x, int y) const
{
    return static_cast<std::size_t>(x) * static_cast<std::size_t>(m_place.get_ny()) + static_cast<std::size_t>(y);
}

void MOLP_ROUTE_BUILDER::fail(int line, const std::string& reason) const
{
    throw DEV_DESCRIPTION_ERROR(m_desc.file, line, reason);
}

// A builder serves one build, since the counters and the lists in the info are added to and not
// cleared at the start. A fault leaves by exception from whichever step found it, with the info
// partly filled.
void MOLP_ROUTE_BUILDER::build()
{
    m_info.m_graph = std::make_unique<MOLP_ROUTE_GRAPH>();
    m_info.m_graph->m_info = &m_info;
    for (const MOLP_DESC_WIRE& wire : m_desc.wires) {
        m_info.m_categories[wire.element] = wire.graph;
        // A span is kept as one letter. "rows" and "region" begin with the same letter, so "rows"
        // is stored as 'w' to tell the two apart.
        m_info.m_spans[wire.element] =
            MOLP_ROUTE_INFO::SPAN{wire.span == "rows" ? 'w' : wire.span[0], wire.orientation};
    }
    for (const MOLP_CLOCK_REGION& region :
         m_place.get_clock_region_info()->get_clock_region_list(MOLP_CLOCK_REGION_SPINE)) {
        m_info.m_spine_anchors.push_back(region.get_lower_left_corner());
    }
    // A device without spine regions gets the origin as its one anchor, so the list is never empty
    // after this point.
    if (m_info.m_spine_anchors.empty()) m_info.m_spine_anchors.emplace_back(0, 0);
    for (const MOLP_BLOCK_TYPE* type : m_place.get_block_types()) {
        for (const MOLP_PHYS_IMPL* impl : type->get_physical_implementations()) {
            // Collected afresh for each implementation. Ports that share a route element append to
            // one list, so a bit's place in the list counts all the earlier bits of that kind in
            // the same block, which is the order add_port_elements draws indices in.
            std::map<MOLP_ELEMENT, std::vector<std::string>> names;
            std::map<MOLP_ELEMENT, std::vector<int>> types;
            for (const MOLP_BLK_PORT_INFO& port : impl->get_port_infos()) {
                if (port.get_route_element() == 0) continue;
                // A port that is neither input nor output becomes MOLP_ICD_PORT_ANY, so a new port
                // type would land there too.
                const int icd_type = port.get_type() == MOLP_PORT_INPUT    ? MOLP_ICD_PORT_INPUT
                                     : port.get_type() == MOLP_PORT_OUTPUT ? MOLP_ICD_PORT_OUTPUT
                                                                           : MOLP_ICD_PORT_ANY;
                // A port "d" of width 3 gives "d[0]", "d[1]" and "d[2]", while a port of width 1
                // keeps its plain name.
                for (int bit = 0; bit < port.get_width(); ++bit) {
                    names[port.get_route_element()].push_back(
                        port.get_width() == 1 ? port.get_name() : port.get_name() + "[" + std::to_string(bit) + "]");
                    types[port.get_route_element()].push_back(icd_type);
                }
            }
            // emplace keeps an entry that is already there, so the first implementation with a
            // given kind settles the names for that kind. The types below follow the same rule,
            // which keeps the two lists the same length.
            for (auto& [kind, list] : names) m_info.m_port_bit_names.emplace(kind, std::move(list));
            for (auto& [kind, list] : types) m_info.m_port_bit_types.emplace(kind, std::move(list));
        }
    }
    for (const auto& desc_type : m_desc.block_types) {
        for (const auto& impl : desc_type.implementations) {
            for (const auto& port : impl.ports) {
                // emplace again: an element that a wire has already put in a category keeps that
                // one, and among ports the first one described wins.
                if (port.route_element != 0) m_info.m_categories.emplace(port.route_element, port.graph);
            }
        }
    }
    // Gives each (block, port) pair named on either side of an ordinary rule a number from 1
    // upwards. Number 0 stands for elements outside every port rule, which is why sides with an
    // empty port name are skipped. A pair named by several rules keeps its first number.
    for (const MOLP_DESC_CONNECTION& rule : m_desc.connections) {
        for (const auto& key : {std::pair(rule.from_block, rule.from_port), std::pair(rule.to_block, rule.to_port)}) {
            if (key.second.empty() || m_rule_ports.count(key) != 0) continue;
            // 255 is kept for late ports, which no ordinary rule serves.
            if (m_rule_ports.size() >= 254) fail(rule.line, "too many ports named by port rules");
            m_rule_ports.emplace(key, static_cast<std::uint8_t>(m_rule_ports.size() + 1));
        }
    }
    // The elements are counted first, so that their array is made once.
    m_count_only = true;
    // In counting mode the wire code adds to m_counted and leaves the graph alone. Ordinary and
    // late wires are both counted, as they share one array.
    add_wires(false);
    add_wires(true);
    m_count_only = false;
    for (std::size_t b = 0; b < m_place.get_num_blocks(); ++b) {
        m_counted += static_cast<std::size_t>(
            m_place.get_place_block(static_cast<MOLP_GID>(b))->get_physical_implementation()->get_num_port_route_elements());
    }
    // Late ports are not part of an implementation's own port count, so they are added here by the
    // same test that add_late_port_elements uses. If the two tests differed, the reserved size
    // would be wrong.
    for (std::size_t b = 0; b < m_place.get_num_blocks() && !m_desc.late_ports.empty(); ++b) {
        const MOLP_PLACE_BLOCK* block = m_place.get_place_block(static_cast<MOLP_GID>(b));
        const MOLP_PHYS_IMPL* impl = block != nullptr ? block->get_physical_implementation() : nullptr;
        if (impl == nullptr) continue;
        for (const MOLP_DESC_LATE_PORT& late : m_desc.late_ports) {
            if (late_port_serves(late, *block)) m_counted += static_cast<std::size_t>(late.port.width);
        }
    }
    // The two extra slots are the leading one that points back to the graph and the end mark. The
    // bulk paths for tile wires and late ports compare against this capacity, and a short
    // reservation would send them down the one-at-a-time path.
    m_info.m_graph->m_elements.reserve(m_counted + 2);
    molp_advise_huge_pages(m_info.m_graph->m_elements.data(), m_info.m_graph->m_elements.capacity() * sizeof(MOLP_ROUTE_ELEMENT));
    m_info.m_graph->m_elements.emplace_back(); // the slot that points back to the graph
    add_port_elements(false);
    // Ports of grid blocks take the first node numbers, so node < m_num_port_nodes is enough to
    // recognise them. The bank and late port ranges below are half-open in the same way.
    m_info.m_num_port_nodes = m_info.m_graph->get_num_nodes();
    add_wires(false);
    // The ports of bank-level blocks come after the wires, so that adding
    // them to a part leaves the gids of its grid's elements as they were;
    // wires marked late come last for the same reason.
    m_info.m_bank_port_begin = m_info.m_graph->get_num_nodes();
    add_port_elements(true);
    m_info.m_bank_port_end = m_info.m_graph->get_num_nodes();
    add_wires(true);
    m_info.m_late_port_begin = m_info.m_graph->get_num_nodes();
    add_late_port_elements();
    m_info.m_late_port_end = m_info.m_graph->get_num_nodes();
    // The element array is complete: close it with the end mark, trim it,
    // then let its elements find the graph.
    m_info.m_graph->m_elements.emplace_back();
    m_info.m_graph->m_elements.shrink_to_fit();
    // Done after the trim, because shrink_to_fit may move the array. Nothing below adds or removes
    // elements, so their addresses stay as they are from here on.
    m_info.m_graph->bind_elements();
    // The table grew only as far as the last port with a rule number. It is widened to all nodes
    // here because the loop below writes late entries by node number; the new entries are 0, which
    // means no port rule. Existing numbers are kept.
    if (!m_rule_ports.empty() || !m_late_port_of.empty()) m_port_of_node.resize(m_info.m_graph->get_num_nodes(), 0);
    // Late port elements answer to no ordinary rule, on either side.
    for (std::uint32_t node = m_info.m_late_port_begin; node < m_info.m_late_port_end; ++node) m_port_of_node[node] = 255;
    // Late rules may aim at kinds that no ordinary rule reaches. Their entries have to exist
    // before index_anchors runs, since it fills the entries it finds and add_late_edges looks them
    // up with at().
    for (const MOLP_DESC_CONNECTION& rule : m_desc.late_connections)
        for (MOLP_ELEMENT kind : rule.to) m_anchors.emplace(kind, ANCHORS{});
    index_anchors();
    // add_fanins reads the lists that add_edges leaves in m_fanouts, so these two cannot be
    // swapped. add_late_edges needs m_late_port_of, which is therefore emptied only after it.
    add_edges();
    add_fanins();
    add_late_edges();
    m_late_port_of = {};
    m_port_of_node = {};
    m_qualified_before = {};
    m_qualified_count = {};
    m_info.m_port_owners.shrink_to_fit();
    m_info.m_rpi_nodes.shrink_to_fit();
    for (auto& [kind, nodes] : m_info.m_nodes_by_element) nodes.runs.shrink_to_fit();
}

// A port named with its block type by some rule is that port; otherwise a
// rule that names the port alone names it.
std::pair<std::uint8_t, bool> MOLP_ROUTE_BUILDER::rule_port(MOLP_ELEMENT block, const std::string& name) const
{
    // The number is 0 when no rule names the port. The flag is true when the matching rule also
    // names the block type; add_port_elements counts such bits separately.
    if (m_rule_ports.empty()) return {0, false};
    auto found = m_rule_ports.find({block, name});
    if (found != m_rule_ports.end()) return {found->second, true};
    // Rules that give a port without a block are stored under block 0, so this second lookup finds
    // them.
    found = m_rule_ports.find({MOLP_ELEMENT(0), name});
    return {found == m_rule_ports.end() ? 0 : found->second, false};
}

// Writes the identity of one element and touches nothing else, which lets tasks fill different
// elements at the same time. The values are narrowed without a check, so callers test the index
// and the node limit first. The edge fields are left for add_edges.
void MOLP_ROUTE_BUILDER::fill_element(MOLP_ROUTE_ELEMENT& e, std::uint32_t node, MOLP_ELEMENT element, int index,
                                      int x, int y, int length, int direction, int metal_layer)
{
    e.m_node = node;
    e.m_element = element;
    e.m_index = static_cast<std::uint16_t>(index);
    e.m_x = static_cast<std::int16_t>(x);
    e.m_y = static_cast<std::int16_t>(y);
    e.m_length = static_cast<std::uint16_t>(length);
    e.m_direction = static_cast<std::uint8_t>(direction);
    e.m_metal_layer = static_cast<std::uint8_t>(metal_layer);
}

// Appends one element, or merely counts it in counting mode. An owner is passed for the ordinary
// ports of a block; wires and late ports pass MOLP_ILLEGAL_GID and get no record in m_port_owners.
void MOLP_ROUTE_BUILDER::add_element(MOLP_ELEMENT element, int x, int y, int index, int length, int direction,
                                     int metal_layer, MOLP_GID owner)
{
    if (m_count_only) {
        ++m_counted;
        return;
    }
    MOLP_ROUTE_GRAPH& graph = *m_info.m_graph;
    if (graph.get_num_nodes() >= MOLP_MAX_ROUTE_NODES) fail(1, "the routing graph has too many elements");
    // The cast also catches negative indices: -1 becomes 4294967295, far above the limit.
    if (static_cast<std::uint32_t>(index) > MAX_COUNT) {
        fail(1, "too many elements of kind " + std::to_string(element) + " in one tile");
    }
    MOLP_ROUTE_ELEMENT e;
    fill_element(e, graph.get_num_nodes(), element, index, x, y, length, direction, metal_layer);
    // Read before the element is moved into the array, because its value is not relied on after
    // the move.
    const MOLP_GID gid = e.get_global_id();
    graph.m_elements.push_back(std::move(e));
    ++graph.m_num_nodes;
    if (owner != MOLP_ILLEGAL_GID) {
        // A block's port elements are made one after the other: one record per block.
        if (m_info.m_port_owners.empty() || m_info.m_port_owners.back().second != owner)
            m_info.m_port_owners.emplace_back(molp_gid_index(gid), owner);
    }
    note_kind_nodes(element, molp_gid_index(gid), molp_gid_index(gid) + 1);
}

// Records the half-open node range [begin, end) under its kind. A range that starts where the last
// run of the kind ended extends that run: after [10, 14), noting [14, 15) leaves the single run
// [10, 15). Ranges must come in ascending order, as only the last run is compared.
void MOLP_ROUTE_BUILDER::note_kind_nodes(MOLP_ELEMENT element, std::uint32_t begin, std::uint32_t end)
{
    // Elements of one kind mostly arrive in a row, so the last entry is remembered to spare a
    // lookup. That relies on the map entry staying at its address while other kinds are added.
    if (m_last_kind_nodes == nullptr || m_last_kind != element) {
        m_last_kind = element;
        m_last_kind_nodes = &m_info.m_nodes_by_element[element];
    }
    MOLP_ROUTE_INFO::KIND_NODES& of_kind = *m_last_kind_nodes;
    if (!of_kind.runs.empty() && of_kind.runs.back().end == begin) of_kind.runs.back().end = end;
    else of_kind.runs.push_back({begin, end});
    of_kind.count += static_cast<int>(end - begin);
}

// Makes one element per bit of each routed port, walking the blocks in gid order. With false it
// covers the grid blocks, with true those after them. Two stacked blocks with a 4-bit port of the
// same kind get indices 0 to 3 and 4 to 7 at their tile. Beside each element it notes, where they
// apply, the rule port, the rpi mark and the number of qualified bits before it.
void MOLP_ROUTE_BUILDER::add_port_elements(bool bank_level)
{
    // Per kind and tile, the next index; ports of stacked blocks, and of
    // bank-level and late blocks, continue it. Bank blocks, what they hold
    // and late blocks come after every grid block.
    std::map<MOLP_ELEMENT, std::vector<std::uint32_t>>& next_index = m_next_port_index;
    // The size of every per-tile counter list, matching the range of tile_index.
    const std::size_t tiles = static_cast<std::size_t>(m_place.get_nx()) * static_cast<std::size_t>(m_place.get_ny());
    const std::size_t first_bank_level = m_place.get_num_grid_blocks();
    const std::size_t begin = bank_level ? first_bank_level : 0;
    const std::size_t end = bank_level ? m_place.get_num_blocks() : first_bank_level;
    // What each port of an implementation asks, worked out at its first
    // block: the lists of its kind and its rule port.
    struct PORT_PLAN {
        std::vector<std::uint32_t>* counters;
        std::vector<std::uint16_t>* qualified_count;
        std::uint8_t own_port;
        bool qualified;
    };
    // Keyed by block type as well as implementation, because rule_port gives its answer per block
    // type. The plans point at counter lists owned by maps, whose entries keep their address as
    // more kinds are inserted.
    std::map<std::pair<const MOLP_PHYS_IMPL*, MOLP_ELEMENT>, std::vector<PORT_PLAN>> plans;
    const MOLP_PHYS_IMPL* last_impl = nullptr;
    MOLP_ELEMENT last_element = 0;
    const std::vector<PORT_PLAN>* plan = nullptr;
    for (std::size_t b = begin; b < end; ++b) {
        const MOLP_PLACE_BLOCK* block = m_place.get_place_block(static_cast<MOLP_GID>(b));
        const MOLP_PHYS_IMPL* impl = block->get_physical_implementation();
        if (impl->get_num_port_route_elements() == 0) continue;
        // Neighbouring blocks are often alike, so the plan is looked up only when the
        // implementation or block type changes.
        if (impl != last_impl || block->get_element_enum() != last_element) {
            last_impl = impl;
            last_element = block->get_element_enum();
            auto [found, made] = plans.try_emplace({impl, last_element});
            if (made) {
                for (const MOLP_BLK_PORT_INFO& port : impl->get_port_infos()) {
                    const MOLP_ELEMENT kind = port.get_route_element();
                    if (kind == 0) continue;
                    std::vector<std::uint32_t>& counters = next_index[kind];
                    // Sized when still empty, so the bank-level call finds the counters where the
                    // grid call left them and does not restart at 0.
                    if (counters.empty()) counters.assign(tiles, 0);
                    std::vector<std::uint16_t>& qualified_count = m_qualified_count[kind];
                    if (qualified_count.empty()) qualified_count.assign(tiles, 0);
                    const auto [own_port, qualified] = rule_port(last_element, port.get_name());
                    found->second.push_back({&counters, &qualified_count, own_port, qualified});
                }
            }
            plan = &found->second;
        }
        std::size_t planned = 0;
        for (const MOLP_BLK_PORT_INFO& port : impl->get_port_infos()) {
            const MOLP_ELEMENT kind = port.get_route_element();
            if (kind == 0) continue;
            // The plan holds entries for routed ports alone, so the position moves on only past
            // the kind == 0 test. This loop and the one that fills the plan have to skip the same
            // ports, or each later port would read its neighbour's entry.
            const PORT_PLAN& port_plan = (*plan)[planned++];
            std::vector<std::uint32_t>& counters = *port_plan.counters;
            const std::uint8_t own_port = port_plan.own_port;
            const bool qualified = port_plan.qualified;
            std::vector<std::uint16_t>& qualified_count = *port_plan.qualified_count;
            const std::size_t tile = tile_index(block->get_x(), block->get_y());
            for (int bit = 0; bit < port.get_width(); ++bit) {
                const int index = static_cast<int>(counters[tile]++);
                add_element(kind, block->get_x(), block->get_y(), index, 1, MOLP_DIRECTION_NONE, 0,
                            block->get_global_id());
                // Remembers how many earlier bits of this kind at this tile belong to ports named
                // together with their block type. add_edges subtracts that number from the index
                // when it spreads picks: index 6 with 2 such bits before it spreads as 4.
                if (qualified_count[tile] != 0) {
                    const std::uint32_t node = m_info.m_graph->get_num_nodes() - 1;
                    // Grown only as far as needed, with 0 in the gaps. The list can end before the
                    // last node, so readers test its size first.
                    if (m_qualified_before.size() <= node) m_qualified_before.resize(node + 1, 0);
                    m_qualified_before[node] = qualified_count[tile];
                }
                // Raised after the note above, so that a bit does not count itself.
                if (qualified) ++qualified_count[tile];
                if (port.is_rpi()) {
                    const std::uint32_t node = m_info.m_graph->get_num_nodes() - 1;
                    // Ends at the last rpi node made, so a node beyond the end is simply not an
                    // rpi node.
                    if (m_info.m_rpi_nodes.size() <= node) m_info.m_rpi_nodes.resize(node + 1, false);
                    m_info.m_rpi_nodes[node] = true;
                }
                if (own_port != 0) {
                    const std::uint32_t node = m_info.m_graph->get_num_nodes() - 1;
                    // Nodes in between get 0, no port rule; build() extends the table to all nodes
                    // once the array is complete.
                    if (m_port_of_node.size() <= node) m_port_of_node.resize(node + 1, 0);
                    m_port_of_node[node] = own_port;
                }
            }
        }
    }
}

// Adds either the ordinary or the late wires, in the order of the description. The global, rows
// and region spans go through add_element one by one, so counting mode works for them unchanged;
// any other span is a tile wire.
void MOLP_ROUTE_BUILDER::add_wires(bool late)
{
    for (const MOLP_DESC_WIRE& wire : m_desc.wires) {
        if (wire.late != late) continue;
        if (wire.span == "global") {
            // A global wire has no place of its own: its elements all sit at (0, 0) and are told
            // apart by index.
            for (int k = 0; k < wire.count; ++k) {
                add_element(wire.element, 0, 0, k, 1, MOLP_DIRECTION_NONE, wire.metal_layer, MOLP_ILLEGAL_GID);
            }
            continue;
        }
        if (wire.span == "rows") {
            // One element per row of each spine region, of length 0: its
            // extent is the row of its clock region.
            for (const MOLP_CLOCK_REGION& region :
                 m_place.get_clock_region_info()->get_clock_region_list(MOLP_CLOCK_REGION_SPINE)) {
                const auto [x0, y0] = region.get_lower_left_corner();
                // The upper corner belongs to the region, hence <=. A region with rows 0 to 4 and
                // a count of 2 gets ten elements, numbered 0 and 1 in each row.
                for (int y = y0; y <= region.get_upper_right_corner().second; ++y)
                    for (int k = 0; k < wire.count; ++k)
                        add_element(wire.element, x0, y, k, 0, MOLP_DIRECTION_NONE, wire.metal_layer, MOLP_ILLEGAL_GID);
            }
            continue;
        }
        if (wire.span == "region") {
            for (const MOLP_CLOCK_REGION& region :
                 m_place.get_clock_region_info()->get_clock_region_list(MOLP_CLOCK_REGION_SPINE)) {
                const auto [x0, y0] = region.get_lower_left_corner();
                // Both corners are inside the region, so columns 10 to 19 give a width of 10. That
                // width is stored as the element's length.
                const int width = region.get_upper_right_corner().first - x0 + 1;
                for (int k = 0; k < wire.count; ++k) {
                    add_element(wire.element, x0, y0, k, width, MOLP_DIRECTION_NONE, wire.metal_layer,
                                MOLP_ILLEGAL_GID);
                }
            }
            continue;
        }
        add_tile_wires(wire);
    }
}

// A wire made at every tile (every `every`-th column or row): the tiles are
// walked by column, then row, then direction, then the wires of a tile.
void MOLP_ROUTE_BUILDER::add_tile_wires(const MOLP_DESC_WIRE& wire)
{
    const int nx = m_place.get_nx();
    const int ny = m_place.get_ny();
    // A negative count makes no wires, instead of wrapping when it is cast to an unsigned type
    // below.
    const int per_tile = std::max(0, wire.per_tile);
    // Where a tile's wires start and how long they are.
    const auto made_at = [&](int x, int y, int direction) {
        // Horizontal wires are thinned by column and vertical ones by row: with every = 4 a
        // horizontal wire starts at x = 0, 4, 8 and so on. The divisor must not be 0.
        return (is_horizontal(direction, wire.orientation) ? x : y) % wire.every == 0;
    };
    const auto length_at = [&](int x, int y, int direction) {
        // Wires are cut where they would leave the grid.
        int room = 0;
        // The room counts the start tile itself. On a grid 100 columns wide, a wire of length 12
        // going POS_X from x = 95 is cut to 5, and one going NEG_X from x = 3 is cut to 4.
        switch (direction) {
        case MOLP_DIRECTION_POS_X: room = nx - x; break;
        case MOLP_DIRECTION_NEG_X: room = x + 1; break;
        case MOLP_DIRECTION_NEG_Y: room = y + 1; break;
        case MOLP_DIRECTION_POS_Y: room = ny - y; break;
        // Without a direction of its own, a wire reaches towards higher columns or rows, as its
        // orientation says.
        default: room = is_horizontal(direction, wire.orientation) ? nx - x : ny - y; break;
        }
        return std::min(wire.length, room);
    };
    // The wires of each column, and where each column's start.
    std::vector<std::size_t> column_begin(static_cast<std::size_t>(std::max(nx, 0)) + 1, 0);
    // A running sum: column x owns the wires from column_begin[x] up to column_begin[x + 1].
    // Knowing this beforehand lets the columns be filled in parallel and still get the node
    // numbers of a single pass.
    for (int x = 0; x < nx; ++x) {
        std::size_t made = 0;
        for (int y = 0; y < ny; ++y)
            for (int direction : wire.directions)
                if (made_at(x, y, direction)) made += static_cast<std::size_t>(per_tile);
        column_begin[static_cast<std::size_t>(x) + 1] = column_begin[static_cast<std::size_t>(x)] + made;
    }
    const std::size_t total = column_begin.back();
    // The total is already known, so counting mode needs no call per wire.
    if (m_count_only) {
        m_counted += total;
        return;
    }
    // Also guards the next step: with no wires, per_tile or the number of directions may be 0, and
    // the highest index would wrap below zero.
    if (total == 0) return;
    MOLP_ROUTE_GRAPH& graph = *m_info.m_graph;
    const std::size_t first = graph.get_num_nodes();
    // Indices run through the directions in turn: with 2 directions and 8 wires per tile they
    // reach 15, where wires 0 to 7 belong to the first direction even at tiles where it makes
    // none.
    const std::size_t highest_index = wire.directions.size() * static_cast<std::size_t>(per_tile) - 1;
    if (first + total > MOLP_MAX_ROUTE_NODES || highest_index > MAX_COUNT ||
        graph.m_elements.size() + total > graph.m_elements.capacity()) {
        // Past a limit: one at a time, so that the fault is the one the
        // first element past it gives.
        for (int x = 0; x < nx; ++x)
            for (int y = 0; y < ny; ++y)
                for (std::size_t d = 0; d < wire.directions.size(); ++d) {
                    const int direction = wire.directions[d];
                    if (!made_at(x, y, direction)) continue;
                    for (int p = 0; p < per_tile; ++p)
                        add_element(wire.element, x, y, static_cast<int>(d) * per_tile + p, length_at(x, y, direction),
                                    direction, wire.metal_layer, MOLP_ILLEGAL_GID);
                }
        return;
    }
    // Node n is element n + 1 (element 0 points back to the graph).
    graph.m_elements.resize(graph.m_elements.size() + total);
    molp_parallel_for(tbb::blocked_range<int>(0, nx), [&](const tbb::blocked_range<int>& columns) {
        for (int x = columns.begin(); x != columns.end(); ++x) {
            // The same order of rows, directions and wires as in the counting loop above, so the
            // column ends exactly where the next one starts.
            std::size_t node = first + column_begin[static_cast<std::size_t>(x)];
            for (int y = 0; y < ny; ++y) {
                for (std::size_t d = 0; d < wire.directions.size(); ++d) {
                    const int direction = wire.directions[d];
                    if (!made_at(x, y, direction)) continue;
                    const int length = length_at(x, y, direction);
                    for (int p = 0; p < per_tile; ++p, ++node) {
                        fill_element(graph.m_elements[node + 1], static_cast<std::uint32_t>(node), wire.element,
                                     static_cast<int>(d) * per_tile + p, x, y, length, direction, wire.metal_layer);
                    }
                }
            }
        }
    });
    // The node count and the kind's run are shared by all columns, so they are updated once here,
    // after the loop, and not by the tasks.
    graph.m_num_nodes += static_cast<std::uint32_t>(total);
    note_kind_nodes(wire.element, static_cast<std::uint32_t>(first), static_cast<std::uint32_t>(first + total));
}

// Builds, for each kind that some rule aims at, a list of its nodes sorted by anchor tile. Tile t
// owns the entries from offsets[t] up to offsets[t + 1]: tiles holding 2, 0 and 3 nodes give
// offsets 0, 2, 2, 5. Within a tile the nodes keep the order of gids(), and the picks in add_edges
// depend on that order.
void MOLP_ROUTE_BUILDER::index_anchors()
{
    const std::size_t tiles = static_cast<std::size_t>(m_place.get_nx()) * static_cast<std::size_t>(m_place.get_ny());
    // All entries are inserted before the parallel loop, which then fills them through pointers
    // and never changes the map itself.
    for (const MOLP_DESC_CONNECTION& rule : m_desc.connections) {
        for (MOLP_ELEMENT kind : rule.to) m_anchors.emplace(kind, ANCHORS{});
    }
    // Each kind's index on a core of its own.
    std::vector<std::pair<MOLP_ELEMENT, ANCHORS*>> kinds;
    for (auto& [kind, anchors] : m_anchors) kinds.emplace_back(kind, &anchors);
    molp_parallel_for(tbb::blocked_range<std::size_t>(0, kinds.size(), 1), [&](const tbb::blocked_range<std::size_t>& range) {
        for (std::size_t k = range.begin(); k != range.end(); ++k) {
            const MOLP_ELEMENT kind = kinds[k].first;
            ANCHORS& anchors = *kinds[k].second;
            anchors.offsets.assign(tiles + 1, 0);
            const MOLP_ROUTE_INFO::GID_RANGE of_kind = m_info.gids(kind);
            for (MOLP_GID gid : of_kind) {
                const MOLP_ROUTE_ELEMENT* e = m_info.m_graph->get_molp_route_element(gid);
                // Counted one place to the right, so that the running sum below turns counts into
                // start positions.
                ++anchors.offsets[tile_index(e->get_x(), e->get_y()) + 1];
            }
            for (std::size_t t = 0; t < tiles; ++t) anchors.offsets[t + 1] += anchors.offsets[t];
            anchors.nodes.resize(static_cast<std::size_t>(m_info.get_element_count(kind)));
            // A second copy of the starts that moves as nodes are placed, because offsets has to
            // keep the original positions.
            MOLP_SCRATCH_VECTOR<std::uint32_t> fill(anchors.offsets.begin(), anchors.offsets.end() - 1);
            for (MOLP_GID gid : of_kind) {
                const MOLP_ROUTE_ELEMENT* e = m_info.m_graph->get_molp_route_element(gid);
                anchors.nodes[fill[tile_index(e->get_x(), e->get_y())]++] = molp_gid_index(gid);
            }
        }
    });
}

// Each element walks its rules, the tiles of its span and the candidates anchored at each tile,
// and picks up to `fanout` of them. Targets go into the list of the element's run; the element
// keeps its start in that list and its counts. Edge bytes are made later, in add_fanins.
void MOLP_ROUTE_BUILDER::add_edges()
{
    MOLP_ROUTE_GRAPH& graph = *m_info.m_graph;
    // Each rule with what the loop below asks of it worked out once.
    enum class AT { START, END, NEXT, ALL };
    // Holds pointers into the description and into m_anchors, so neither may change while the loop
    // below runs.
    struct RULE {
        const MOLP_DESC_CONNECTION* rule;
        std::uint8_t from_port;
        // Port number 0 on a side does not mean any port: it matches only elements that no port
        // rule names.
        std::uint8_t to_port;
        // START uses the first tile of the span, END the last, NEXT the tile one step past the
        // last, and ALL each tile in turn.
        AT at;
        std::vector<const ANCHORS*> to;
        // No target kind is the source's: a tile's candidates are the same
        // for every source.
        bool same_for_tile;
    };
    std::map<MOLP_ELEMENT, std::vector<RULE>> rules_of;
    // Ordinary rules are prepared before redundant ones, whatever their order in the description.
    // An element's real fan-outs therefore come first in its list, and m_real_fanout_count marks
    // where the redundant ones begin.
    for (bool redundant : {false, true}) {
        for (const MOLP_DESC_CONNECTION& rule : m_desc.connections) {
            if (rule.redundant != redundant) continue;
            RULE prepared{&rule,
                          rule.from_port.empty() ? std::uint8_t(0) : m_rule_ports.at({rule.from_block, rule.from_port}),
                          rule.to_port.empty() ? std::uint8_t(0) : m_rule_ports.at({rule.to_block, rule.to_port}),
                          rule.at == "start" ? AT::START
                          : rule.at == "end" ? AT::END
                          : rule.at == "next" ? AT::NEXT
                                              : AT::ALL,
                          {},
                          std::find(rule.to.begin(), rule.to.end(), rule.from) == rule.to.end()};
            for (MOLP_ELEMENT kind : rule.to) prepared.to.push_back(&m_anchors.at(kind));
            rules_of[rule.from].push_back(std::move(prepared));
        }
    }
    // The elements are cut into runs of EDGE_CHUNK, each run's fan-outs
    // made apart (on any thread) into a list of its own. Every element's
    // picks depend on the element and the anchors alone, so the lists are
    // the same whatever the threads. A fault is reported for the first
    // failing element, as a pass in graph order would.
    const std::size_t nodes = graph.get_num_nodes();
    // Rounded up: 70000 nodes make three runs, the last one shorter.
    const std::size_t chunks = (nodes + EDGE_CHUNK - 1) / EDGE_CHUNK;
    m_fanouts.resize(chunks);
    std::vector<std::exception_ptr> failures(chunks);
    // One char per run and not vector<bool>, whose packed bits would make tasks write to the same
    // memory.
    std::vector<char> redundant(chunks, 0);
    molp_parallel_for(tbb::blocked_range<std::size_t>(0, chunks, 1), [&](const tbb::blocked_range<std::size_t>& range) {
        // Working lists are local to the task and reused from element to element, which avoids an
        // allocation each time.
        std::vector<TILE> span;
        std::vector<std::uint32_t> scratch;
        // The candidates of each rule of the kind at each of the first
        // span positions, and their tile: elements of a tile come together.
        constexpr std::size_t CACHED_POSITIONS = 16;
        struct CANDIDATES {
            // The largest value stands for no tile, so a fresh entry matches no real tile and is
            // filled on first use.
            std::size_t tile = std::numeric_limits<std::size_t>::max();
            std::vector<std::uint32_t> nodes;
        };
        std::vector<CANDIDATES> cache;
        for (std::size_t c = range.begin(); c != range.end(); ++c) {
            try {
                FANOUT_LIST& out = m_fanouts[c];
                out.reserve(EDGE_CHUNK * 32); // on huge pages; only what is written takes memory
                // Skips the leading slot: run c starts at node c * EDGE_CHUNK, which is one
                // element further on.
                const auto first = graph.m_elements.begin() + 1 + static_cast<std::ptrdiff_t>(c * EDGE_CHUNK);
                const auto last = graph.m_elements.begin() + 1 + static_cast<std::ptrdiff_t>(std::min(nodes, (c + 1) * EDGE_CHUNK));
                MOLP_ELEMENT last_kind = 0;
                const std::vector<RULE>* kind_rules = nullptr;
                for (auto at = first; at != last; ++at) {
                    MOLP_ROUTE_ELEMENT& e = *at;
                    // Where the fan-outs start in the run's list, until
                    // add_fanins places them in the edge bytes.
                    e.m_edge_begin = static_cast<std::uint32_t>(out.size());
                    // The test for the first element forces a lookup at the start of each run, as
                    // the task may have served other kinds in the run before.
                    if (at == first || e.m_element != last_kind) {
                        // Elements of one kind come in runs.
                        last_kind = e.m_element;
                        const auto found = rules_of.find(e.m_element);
                        kind_rules = found == rules_of.end() ? nullptr : &found->second;
                        if (kind_rules != nullptr) {
                            cache.resize(std::max(cache.size(), kind_rules->size() * CACHED_POSITIONS));
                            // An entry's place in the cache depends on the rule's position among
                            // the rules of one kind. After a change of kind the same place belongs
                            // to another rule, so the tiles have to be forgotten.
                            for (CANDIDATES& cached : cache) cached.tile = std::numeric_limits<std::size_t>::max();
                        }
                    }
                    if (kind_rules == nullptr) continue;
                    m_info.get_span_tiles(e, span);
                    std::uint32_t real = 0;
                    std::size_t ordinal = 0; // rules of one kind start their picks at different candidates
                    // Late port elements carry 255, a number no ordinary rule has, so the loop
                    // below makes no edges for them.
                    const std::uint8_t own_port = port_of_node(e.m_node);
                    for (std::size_t r = 0; r < kind_rules->size(); ++r) {
                        const RULE& prepared = (*kind_rules)[r];
                        const MOLP_DESC_CONNECTION* rule = prepared.rule;
                        // A port rule serves only its source port; the other
                        // rules only elements outside every port rule.
                        if (prepared.from_port != own_port) continue;
                        // Counts the rules that apply to this source port, not those skipped
                        // above.
                        ++ordinal;
                        const std::uint8_t to_port = prepared.to_port;
                        std::size_t from_pos = 0;
                        std::size_t to_pos = span.size();
                        // Positions are narrowed to one tile here, which needs a span of at least
                        // one tile.
                        if (prepared.at == AT::START) to_pos = 1;
                        else if (prepared.at == AT::END || prepared.at == AT::NEXT) from_pos = span.size() - 1;
                        for (std::size_t pos = from_pos; pos < to_pos; ++pos) {
                            // Widened before the offset is added, so a large dx or dy cannot
                            // overflow and slip past the grid test below.
                            long long x = static_cast<long long>(span[pos].first) + rule->dx;
                            long long y = static_cast<long long>(span[pos].second) + rule->dy;
                            // The step is the difference of the last two tiles: a span ending (4,
                            // 7), (5, 7) goes on to (6, 7) when dx and dy are 0. A span of one
                            // tile shows no direction and stays where it is.
                            if (prepared.at == AT::NEXT && pos > 0) {
                                // One more step the way the wire runs, unless that leaves the die.
                                const long long nx = x + (span[pos].first - span[pos - 1].first);
                                const long long ny = y + (span[pos].second - span[pos - 1].second);
                                if (nx >= 0 && ny >= 0 && nx < m_place.get_nx() && ny < m_place.get_ny()) {
                                    x = nx;
                                    y = ny;
                                }
                            }
                            // Has to come before tile_index, which would turn (2, -1) on a grid of
                            // 50 rows into 99, the number of tile (1, 49).
                            if (x < 0 || y < 0 || x >= m_place.get_nx() || y >= m_place.get_ny()) continue;
                            const std::size_t tile = tile_index(static_cast<int>(x), static_cast<int>(y));
                            // Cached where the candidates do not depend on the source, and for the
                            // first CACHED_POSITIONS tiles of a span; further tiles use the
                            // scratch list and are collected again each time.
                            CANDIDATES* cached = prepared.same_for_tile && pos < CACHED_POSITIONS
                                                     ? &cache[r * CACHED_POSITIONS + pos]
                                                     : nullptr;
                            std::vector<std::uint32_t>& candidates = cached != nullptr ? cached->nodes : scratch;
                            if (cached == nullptr || cached->tile != tile) {
                                candidates.clear();
                                for (const ANCHORS* anchors : prepared.to) {
                                    for (std::uint32_t i = anchors->offsets[tile]; i < anchors->offsets[tile + 1]; ++i) {
                                        // An element never drives itself. When no target kind is
                                        // the source's kind, this first test cannot exclude
                                        // anything, which is what makes the cached lists valid for
                                        // other sources.
                                        if (anchors->nodes[i] != e.m_node && port_of_node(anchors->nodes[i]) == to_port)
                                            candidates.push_back(anchors->nodes[i]);
                                    }
                                }
                                if (cached != nullptr) cached->tile = tile;
                            }
                            if (candidates.empty()) continue;
                            const std::size_t n = candidates.size();
                            // Spaces the picks evenly over the candidates. With 10 candidates and
                            // a fanout of 3, stride and count are both 3; with fewer candidates
                            // than the fanout, the stride is 1 and each candidate is taken once.
                            // The fanout must not be 0, since it divides.
                            const std::size_t stride = std::max<std::size_t>(1, n / static_cast<std::size_t>(rule->fanout));
                            const std::size_t count = std::min<std::size_t>(n, static_cast<std::size_t>(rule->fanout));
                            const std::size_t spread =
                                e.m_index - (e.m_node < m_qualified_before.size() ? m_qualified_before[e.m_node] : 0);
                            for (std::size_t k = 0; k < count; ++k) {
                                // The start is shifted by source, position and rule, so that
                                // sources at one tile do not all take the same targets. For 10
                                // candidates, a stride of 3, spread 4, position 0 and ordinal 1,
                                // the picks are candidates 5, 8 and 1.
                                const std::uint32_t target = candidates[(spread + pos + ordinal + k * stride) % n];
                                const auto own = out.begin() + e.m_edge_begin;
                                // A target already picked by an earlier rule or tile is dropped
                                // and not replaced, so an element may end with fewer fan-outs than
                                // its rules ask for. add_fanins counts on there being no repeats.
                                if (std::find(own, out.end(), target) != out.end()) continue;
                                out.push_back(target);
                                if (!rule->redundant) ++real;
                                else redundant[c] = 1;
                            }
                        }
                        // Tested after each rule, so the line reported is that of the rule that
                        // crossed the limit, and before the counts are cut to 16 bits below.
                        if (out.size() - e.m_edge_begin > MAX_COUNT) {
                            fail(rule->line, "an element of kind " + std::to_string(e.m_element) + " gets more than " +
                                                 std::to_string(MAX_COUNT) + " fan-outs");
                        }
                    }
                    e.m_fanout_count = static_cast<std::uint16_t>(out.size() - e.m_edge_begin);
                    e.m_real_fanout_count = static_cast<std::uint16_t>(real);
                }
            } catch (...) {
                // Kept and not thrown on, as an exception leaving a task would cancel the others
                // and the one reported would depend on timing. The rest of this run is given up,
                // but other runs go on.
                failures[c] = std::current_exception();
            }
        }
    });
    // Runs are in graph order and each stops at its first failure, so the first one stored belongs
    // to the lowest failing element.
    for (const std::exception_ptr& failure : failures)
        if (failure) std::rethrow_exception(failure);
    if (std::find(redundant.begin(), redundant.end(), 1) != redundant.end()) graph.m_has_redundant_edges = true;
}

namespace {

// Folds the sign into the lowest bit so that small differences either way stay small: 0, -1, 1, -2
// become 0, 1, 2, 3. The result has 32 bits, so differences must stay below 2^31 in size.
std::uint32_t zigzag(std::int64_t delta)
{
    return static_cast<std::uint32_t>(delta < 0 ? ((-delta - 1) << 1) | 1 : delta << 1);
}

// The bytes write_number uses for the value, at 7 bits each: 1 for 127, 2 for 128. The two must
// agree, since the edge bytes are laid out by this size before anything is written.
std::size_t number_size(std::uint32_t value)
{
    std::size_t size = 1;
    for (; value >= 0x80u; value >>= 7) ++size;
    return size;
}

// Writes the lowest 7 bits first, with the top bit set on each byte that has another after it: 300
// becomes 0xAC, 0x02. Returns the place just past the number.
std::uint8_t* write_number(std::uint8_t* at, std::uint32_t value)
{
    for (; value >= 0x80u; value >>= 7) *at++ = static_cast<std::uint8_t>(value | 0x80u);
    *at++ = static_cast<std::uint8_t>(value);
    return at;
}

} // namespace

// Fan-ins mirror the fan-outs: every edge s -> t lists s among t's fan-ins,
// in the order of the sources. Each element's fan-outs and fan-ins are laid
// side by side in the edge bytes, so that one offset finds both.
void MOLP_ROUTE_BUILDER::add_fanins()
{
    // Works in passes: count the fan-ins, place and sort their sources, size each element's bytes,
    // then write them. Each pass relies on the running sums of the one before.
    MOLP_ROUTE_GRAPH& graph = *m_info.m_graph;
    const std::size_t nodes = graph.get_num_nodes();
    std::size_t edges = 0;
    for (const FANOUT_LIST& run : m_fanouts) edges += run.size();
    // The offsets and slots below are 32-bit positions among all the edges, so their number has to
    // fit.
    if (edges > std::numeric_limits<std::uint32_t>::max()) fail(1, "the routing graph has too many edges");
    // Valid while m_edge_begin still means a position in the run's list, that is, until the last
    // pass below sets it for that element.
    const auto fanouts_of = [&](std::size_t n) {
        const MOLP_ROUTE_ELEMENT& e = graph.m_elements[n + 1];
        return m_fanouts[n / EDGE_CHUNK].data() + e.m_edge_begin;
    };
    const tbb::blocked_range<std::size_t> all_nodes(0, nodes, 4096);
    // Has to start out as zeros, because the tasks only add to it.
    MOLP_SCRATCH_VECTOR<std::uint32_t> offsets(nodes + 1);
    // Runs on different threads may hit the same target, so the counts are raised atomically.
    // Relaxed order is enough: only the sums matter, and they are read after the loop has ended.
    molp_parallel_for(tbb::blocked_range<std::size_t>(0, m_fanouts.size(), 1), [&](const tbb::blocked_range<std::size_t>& range) {
        for (std::size_t c = range.begin(); c != range.end(); ++c)
            for (std::uint32_t target : m_fanouts[c]) std::atomic_ref(offsets[target + 1]).fetch_add(1, std::memory_order_relaxed);
    });
    // The first element with too many fan-ins, looked for on every core.
    std::atomic<std::size_t> first_over(nodes);
    molp_parallel_for(all_nodes, [&](const tbb::blocked_range<std::size_t>& range) {
        for (std::size_t n = range.begin(); n != range.end(); ++n) {
            if (offsets[n + 1] <= MAX_COUNT) continue;
            std::size_t seen = first_over.load(std::memory_order_relaxed);
            // Lowers first_over to n unless a smaller node is already there; a failed exchange
            // reloads seen and the test is made again. The task can stop after that, as the rest
            // of its range lies higher.
            while (n < seen && !first_over.compare_exchange_weak(seen, n, std::memory_order_relaxed)) {
            }
            return;
        }
    });
    if (const std::size_t n = first_over.load(); n < nodes) {
        const MOLP_ELEMENT kind = graph.m_elements[n + 1].m_element;
        int line = 1;
        // The fault is charged to the first ordinary rule that aims at this kind, though other
        // rules may have added fan-ins too.
        for (const MOLP_DESC_CONNECTION& rule : m_desc.connections) {
            if (std::find(rule.to.begin(), rule.to.end(), kind) != rule.to.end()) {
                line = rule.line;
                break;
            }
        }
        fail(line, "an element of kind " + std::to_string(kind) + " gets more than " + std::to_string(MAX_COUNT) +
                       " fan-ins");
    }
    // Until here offsets[n + 1] was the fan-in count of node n, as the limit test needed;
    // afterwards the sources of n lie from offsets[n] up to offsets[n + 1].
    for (std::size_t n = 0; n < nodes; ++n) offsets[n + 1] += offsets[n];
    // The sources of each element's fan-ins, in ascending order: placed in
    // any order, then sorted (an element never lists a target twice).
    MOLP_SCRATCH_VECTOR<std::uint32_t> sources(edges);
    {
        MOLP_SCRATCH_VECTOR<std::uint32_t> fill(offsets.begin(), offsets.end() - 1);
        molp_parallel_for(all_nodes, [&](const tbb::blocked_range<std::size_t>& range) {
            for (std::size_t n = range.begin(); n != range.end(); ++n) {
                const std::uint32_t* targets = fanouts_of(n);
                for (std::uint32_t i = 0; i < graph.m_elements[n + 1].m_fanout_count; ++i) {
                    // Each fetch_add hands out a different slot, so no two edges share one. Which
                    // source gets which slot depends on the threads, and the sort below removes
                    // that difference.
                    const std::uint32_t slot = std::atomic_ref(fill[targets[i]]).fetch_add(1, std::memory_order_relaxed);
                    sources[slot] = static_cast<std::uint32_t>(n);
                }
            }
        });
        molp_parallel_for(all_nodes, [&](const tbb::blocked_range<std::size_t>& range) {
            for (std::size_t n = range.begin(); n != range.end(); ++n)
                std::sort(sources.data() + offsets[n], sources.data() + offsets[n + 1]);
        });
    }
    // The size of each element's run, then where each run starts.
    MOLP_SCRATCH_VECTOR<std::uint64_t> begins(nodes + 1);
    molp_parallel_for(all_nodes, [&](const tbb::blocked_range<std::size_t>& range) {
        for (std::size_t n = range.begin(); n != range.end(); ++n) {
            const MOLP_ROUTE_ELEMENT& e = graph.m_elements[n + 1];
            // Three bytes per fan-out, then the fan-in count, then one number per fan-in. Node 100
            // with two fan-outs and fan-ins from 98 and 103 takes 6 + 1 + 1 + 1 = 9 bytes, the
            // differences being -2 and 5.
            std::uint64_t size = 3u * std::uint64_t(e.m_fanout_count) + number_size(offsets[n + 1] - offsets[n]);
            // The first fan-in is stored as its distance from the node itself and the others from
            // the one before, which keeps the numbers short when connected nodes have nearby
            // numbers. The writing pass has to start the same way.
            std::int64_t previous = static_cast<std::int64_t>(n);
            for (std::uint32_t i = offsets[n]; i < offsets[n + 1]; ++i) {
                size += number_size(zigzag(std::int64_t(sources[i]) - previous));
                previous = sources[i];
            }
            begins[n + 1] = size;
        }
    });
    for (std::size_t n = 0; n < nodes; ++n) begins[n + 1] += begins[n];
    const std::uint64_t total = begins[nodes];
    constexpr std::size_t PADDING = 4;
    // Byte offsets are stored in m_edge_begin as 32-bit values, so the byte total has its own
    // limit beside that on the edges.
    if (total > std::numeric_limits<std::uint32_t>::max()) fail(1, "the routing graph has too many edges");
    // The memory is left unset because the pass below writes each of the `total` bytes and the
    // padding is filled after it.
    graph.m_edges = std::make_unique_for_overwrite<std::uint8_t[]>(static_cast<std::size_t>(total) + PADDING);
    molp_advise_huge_pages(graph.m_edges.get(), static_cast<std::size_t>(total) + PADDING);
    graph.m_edge_bytes = static_cast<std::size_t>(total);
    graph.m_num_edges = edges;
    std::uint8_t* const first = graph.m_edges.get();
    molp_parallel_for(all_nodes, [&](const tbb::blocked_range<std::size_t>& range) {
        for (std::size_t n = range.begin(); n != range.end(); ++n) {
            MOLP_ROUTE_ELEMENT& e = graph.m_elements[n + 1];
            // Fetched before m_edge_begin is overwritten further down, after which fanouts_of
            // would look in the wrong place.
            const std::uint32_t* targets = fanouts_of(n);
            std::uint8_t* at = first + begins[n];
            // A target is stored in three bytes, lowest first: 0x012345 becomes 45 23 01. Node
            // numbers therefore have to fit in 24 bits.
            for (std::uint32_t i = 0; i < e.m_fanout_count; ++i) {
                *at++ = static_cast<std::uint8_t>(targets[i]);
                *at++ = static_cast<std::uint8_t>(targets[i] >> 8);
                *at++ = static_cast<std::uint8_t>(targets[i] >> 16);
            }
            e.m_edge_begin = static_cast<std::uint32_t>(begins[n]);
            // The fan-in count stands in the bytes in front of the fan-ins, while the fan-out
            // count is kept in the element, so the fan-ins start 3 * m_fanout_count bytes after
            // m_edge_begin.
            at = write_number(at, offsets[n + 1] - offsets[n]);
            std::int64_t previous = static_cast<std::int64_t>(n);
            for (std::uint32_t i = offsets[n]; i < offsets[n + 1]; ++i) {
                at = write_number(at, zigzag(std::int64_t(sources[i]) - previous));
                previous = sources[i];
            }
        }
    });
    // The padding lies past m_edge_bytes and was left unset by the allocation, so it gets a
    // definite value here.
    std::fill_n(first + total, PADDING, std::uint8_t(0));
    // The end mark gets the total, so the bytes of any node n end where those of the next element
    // begin, the last node included.
    graph.m_elements[nodes + 1].m_edge_begin = static_cast<std::uint32_t>(total);
    m_fanouts = {};
}

// Adds the elements of late ports, block by block in gid order and, within a block, in the order
// of the description. Their indices come from the port's first_index and index_step and not from
// the per-tile counters. m_late_port_of gets one entry per element, counted from the first late
// port node. Without late ports the range stays empty.
void MOLP_ROUTE_BUILDER::add_late_port_elements()
{
    if (m_desc.late_ports.empty()) return;
    const std::size_t blocks = m_place.get_num_blocks();
    // The blocks that get late ports, in order, and where each one's
    // elements begin (counted from the first late port element).
    struct SERVED {
        const MOLP_PLACE_BLOCK* block;
        std::uint32_t first;
    };
    std::vector<SERVED> served;
    std::size_t total = 0;
    for (std::size_t b = 0; b < blocks; ++b) {
        const MOLP_PLACE_BLOCK* block = m_place.get_place_block(static_cast<MOLP_GID>(b));
        if (block == nullptr || block->get_physical_implementation() == nullptr) continue;
        std::size_t made = 0;
        for (const MOLP_DESC_LATE_PORT& late : m_desc.late_ports)
            if (late_port_serves(late, *block)) made += static_cast<std::size_t>(std::max(late.port.width, 0));
        if (made == 0) continue;
        // Capped so that the cast to 32 bits cannot wrap. A capped value is never used: the total
        // is then past the node limit, and the one-at-a-time path below does not read it.
        served.push_back({block, static_cast<std::uint32_t>(std::min<std::size_t>(total, MOLP_MAX_ROUTE_NODES))});
        total += made;
    }
    bool indices_fit = true;
    for (const MOLP_DESC_LATE_PORT& late : m_desc.late_ports) {
        for (int bit = 0; bit < late.port.width && indices_fit; ++bit) {
            // Worked out in 64 bits, as the step may be large or negative; for first_index 10 and
            // step -4, bit 3 gives -2 and the bulk path is ruled out.
            const long long index = late.first_index + static_cast<long long>(bit) * late.index_step;
            indices_fit = index >= 0 && index <= MAX_COUNT;
        }
    }
    MOLP_ROUTE_GRAPH& graph = *m_info.m_graph;
    const std::size_t first = graph.get_num_nodes();
    if (first + total > MOLP_MAX_ROUTE_NODES || !indices_fit || graph.m_elements.size() + total > graph.m_elements.capacity()) {
        // Past a limit: one at a time, so that the fault is the one the
        // first element past it gives.
        for (const SERVED& at : served) {
            const MOLP_PLACE_BLOCK* block = at.block;
            bool owned = false;
            for (std::size_t p = 0; p < m_desc.late_ports.size(); ++p) {
                const MOLP_DESC_LATE_PORT& late = m_desc.late_ports[p];
                if (!late_port_serves(late, *block)) continue;
                if (!owned) {
                    // One record per block, made at its first served port and holding the node its
                    // late ports start at. add_element is given no owner, so they stay out of
                    // m_port_owners.
                    m_info.m_late_port_owners.emplace_back(graph.get_num_nodes(), block->get_global_id());
                    owned = true;
                }
                for (int bit = 0; bit < late.port.width; ++bit) {
                    const int index = late.first_index + bit * late.index_step;
                    add_element(late.port.route_element, block->get_x(), block->get_y(), index, 1, MOLP_DIRECTION_NONE,
                                0, MOLP_ILLEGAL_GID);
                    m_late_port_of.push_back(static_cast<std::uint16_t>(p));
                }
            }
        }
    } else {
        // Node n is element n + 1 (element 0 points back to the graph).
        graph.m_elements.resize(graph.m_elements.size() + total);
        m_late_port_of.resize(total);
        // Each block fills the range that was settled for it above, so tasks never touch the same
        // element or the same entry of m_late_port_of.
        molp_parallel_for(tbb::blocked_range<std::size_t>(0, served.size(), 1024), [&](const tbb::blocked_range<std::size_t>& range) {
            for (std::size_t s = range.begin(); s != range.end(); ++s) {
                const MOLP_PLACE_BLOCK& block = *served[s].block;
                std::size_t node = first + served[s].first;
                for (std::size_t p = 0; p < m_desc.late_ports.size(); ++p) {
                    const MOLP_DESC_LATE_PORT& late = m_desc.late_ports[p];
                    if (!late_port_serves(late, block)) continue;
                    for (int bit = 0; bit < late.port.width; ++bit, ++node) {
                        fill_element(graph.m_elements[node + 1], static_cast<std::uint32_t>(node), late.port.route_element,
                                     late.first_index + bit * late.index_step, block.get_x(), block.get_y(), 1,
                                     MOLP_DIRECTION_NONE, 0);
                        m_late_port_of[node - first] = static_cast<std::uint16_t>(p);
                    }
                }
            }
        });
        graph.m_num_nodes += static_cast<std::uint32_t>(total);
        // Kept out of the parallel loop, since the owner list and the kind runs are shared and
        // have to grow in node order.
        for (const SERVED& at : served) {
            m_info.m_late_port_owners.emplace_back(static_cast<std::uint32_t>(first + at.first), at.block->get_global_id());
            std::uint32_t node = static_cast<std::uint32_t>(first + at.first);
            for (const MOLP_DESC_LATE_PORT& late : m_desc.late_ports) {
                // A port without bits made no elements. Skipping it avoids an empty run, and a
                // negative width that would wrap in the casts below.
                if (!late_port_serves(late, *at.block) || late.port.width <= 0) continue;
                note_kind_nodes(late.port.route_element, node, node + static_cast<std::uint32_t>(late.port.width));
                // Advances by the same ports in the same order as the loop that filled the
                // elements, so node stays at the start of the next port.
                node += static_cast<std::uint32_t>(late.port.width);
            }
        }
    }
    // The names of the late ports' bits, the same at every block: the first
    // block a port serves sets them.
    std::vector<char> named(m_desc.late_ports.size(), 0);
    for (const SERVED& at : served) {
        for (std::size_t p = 0; p < m_desc.late_ports.size(); ++p) {
            const MOLP_DESC_LATE_PORT& late = m_desc.late_ports[p];
            if (named[p] != 0 || !late_port_serves(late, *at.block)) continue;
            named[p] = 1;
            // Late ports know two directions here: whatever is not an input is listed as an
            // output.
            const int icd_type = late.port.type == MOLP_PORT_INPUT ? MOLP_ICD_PORT_INPUT : MOLP_ICD_PORT_OUTPUT;
            for (int bit = 0; bit < late.port.width; ++bit) {
                // The key is the kind and the index. If two late ports share both, the name
                // entered first stays.
                m_info.m_late_port_names.emplace(
                    std::pair(late.port.route_element, late.first_index + bit * late.index_step),
                    std::pair(late.port.width == 1 ? late.port.name : late.port.name + "[" + std::to_string(bit) + "]",
                              icd_type));
            }
        }
    }
    // m_late_port_of holds a port's place in the list in 16 bits. Tested last, so faults in the
    // elements themselves are reported ahead of this one.
    if (m_desc.late_ports.size() > MAX_COUNT) fail(m_desc.late_ports.back().line, "too many late ports");
}

// The late edges follow the ordinary rules' picks: the rule's tiles of the
// source, the candidates of the target kinds anchored there, `fanout` of
// them spread by the source's index. A rule's late-port side takes only that
// port's elements; its other side only elements that are no late port.
void MOLP_ROUTE_BUILDER::add_late_edges()
{
    // Leaves the two late tables as they were and does no work for descriptions without late
    // rules.
    if (m_desc.late_connections.empty()) return;
    const std::uint32_t late_begin = m_info.m_late_port_begin;
    const std::uint32_t late_end = m_info.m_late_port_end;
    // The late ports' names numbered from 1, and per late port node its
    // name's number: a rule side names a port by its number, and every
    // element that is no late port has 0.
    std::map<std::string, std::uint32_t> name_numbers;
    // The scratch lists are mapped apart (see MOLP_MAPPED_ALLOCATOR).
    std::vector<std::uint32_t> name_of_port(m_desc.late_ports.size());
    for (std::size_t p = 0; p < m_desc.late_ports.size(); ++p) {
        const std::string& name = m_desc.late_ports[p].port.name;
        // emplace returns the existing entry for a repeated name, so ports with the same name on
        // different blocks share a number: names a, b, a become 1, 2, 1.
        name_of_port[p] = name_numbers.emplace(name, static_cast<std::uint32_t>(name_numbers.size() + 1)).first->second;
    }
    MOLP_SCRATCH_VECTOR<std::uint32_t> name_of_late(late_end - late_begin);
    for (std::uint32_t node = late_begin; node < late_end; ++node)
        name_of_late[node - late_begin] = name_of_port[m_late_port_of[node - late_begin]];
    const auto late_name = [&](std::uint32_t node) -> std::uint32_t {
        return node < late_begin || node >= late_end ? 0 : name_of_late[node - late_begin];
    };
    // The number a rule side asks for: 0 for no port, a number no element
    // has for a name no late port bears.
    const auto number_of = [&](const std::string& name) -> std::uint32_t {
        if (name.empty()) return 0;
        const auto found = name_numbers.find(name);
        return found == name_numbers.end() ? std::numeric_limits<std::uint32_t>::max() : found->second;
    };
    using EDGE = std::pair<std::uint32_t, std::uint32_t>; // (source, target) nodes
    // The edges in runs: in rule order, then source order.
    std::vector<MOLP_SCRATCH_VECTOR<EDGE>> runs;
    std::map<MOLP_ELEMENT, std::size_t> ordinals;
    MOLP_SCRATCH_VECTOR<std::uint32_t> sources;
    for (const MOLP_DESC_CONNECTION& rule : m_desc.late_connections) {
        // Counts all late rules of the source kind, including those whose port the source does not
        // match. It shifts the picks so that successive rules start at different candidates.
        const std::size_t ordinal = ++ordinals[rule.from];
        const std::uint32_t from_name = number_of(rule.from_port);
        const std::uint32_t to_name = number_of(rule.to_port);
        const bool start = rule.at == "start";
        const bool end = rule.at == "end";
        const bool next = rule.at == "next";
        std::vector<const ANCHORS*> to;
        for (MOLP_ELEMENT kind : rule.to) to.push_back(&m_anchors.at(kind));
        // Where no target is of the source's kind, a tile's candidates are
        // the same for every source there (sources of a tile come together).
        const bool same_for_tile = std::find(rule.to.begin(), rule.to.end(), rule.from) == rule.to.end();
        sources.clear();
        // Sources keep the order of gids(), and the order of the finished edges follows from it.
        for (MOLP_GID source : m_info.gids(rule.from))
            if (late_name(molp_gid_index(source)) == from_name) sources.push_back(molp_gid_index(source));
        // Runs of sources on any thread, each into a list of its own, joined
        // in order: the edges come out as one pass would make them.
        const std::size_t chunks = (sources.size() + EDGE_CHUNK - 1) / EDGE_CHUNK;
        const std::size_t first_run = runs.size();
        runs.resize(first_run + chunks);
        // Taken after the resize, which may have moved the lists, and for this rule only, because
        // the next rule resizes again.
        MOLP_SCRATCH_VECTOR<EDGE>* const made = runs.data() + first_run;
        molp_parallel_for(tbb::blocked_range<std::size_t>(0, chunks, 1), [&](const tbb::blocked_range<std::size_t>& range) {
            std::vector<TILE> span;
            std::vector<std::uint32_t> candidates;
            // One remembered tile per task, and not one per span position as in add_edges. It is
            // local to the loop of a single rule, so lists never pass from one rule to another.
            std::size_t candidates_tile = std::numeric_limits<std::size_t>::max();
            for (std::size_t c = range.begin(); c != range.end(); ++c) {
                MOLP_SCRATCH_VECTOR<EDGE>& out = made[c];
                // Room enough that the list seldom grows (only what is
                // written takes memory).
                out.reserve(EDGE_CHUNK * static_cast<std::size_t>(std::clamp(rule.fanout, 1, 16)) * 4);
                for (std::size_t s = c * EDGE_CHUNK; s < std::min(sources.size(), (c + 1) * EDGE_CHUNK); ++s) {
                    const MOLP_ROUTE_ELEMENT& e = *m_info.m_graph->get_molp_route_element(molp_router_gid(sources[s]));
                    m_info.get_span_tiles(e, span);
                    std::size_t from_pos = 0;
                    std::size_t to_pos = span.size();
                    // As in add_edges, "start" takes the first tile and "end" and "next" the last,
                    // so the span must not be empty.
                    if (start) to_pos = 1;
                    else if (end || next) from_pos = span.size() - 1;
                    const std::size_t first_edge = out.size();
                    for (std::size_t pos = from_pos; pos < to_pos; ++pos) {
                        int x = span[pos].first;
                        int y = span[pos].second;
                        if (next && pos > 0) {
                            const int nx = x + (span[pos].first - span[pos - 1].first);
                            const int ny = y + (span[pos].second - span[pos - 1].second);
                            if (nx >= 0 && ny >= 0 && nx < m_place.get_nx() && ny < m_place.get_ny()) {
                                x = nx;
                                y = ny;
                            }
                        }
                        if (x < 0 || y < 0 || x >= m_place.get_nx() || y >= m_place.get_ny()) continue;
                        const std::size_t tile = tile_index(x, y);
                        if (!same_for_tile || tile != candidates_tile) {
                            candidates.clear();
                            for (const ANCHORS* anchors : to) {
                                for (std::uint32_t i = anchors->offsets[tile]; i < anchors->offsets[tile + 1]; ++i) {
                                    const std::uint32_t node = anchors->nodes[i];
                                    // Number 0 selects ordinary elements only, so a rule side
                                    // without a port never reaches a late port.
                                    if (node != e.m_node && late_name(node) == to_name) candidates.push_back(node);
                                }
                            }
                            // When the list depends on the source, the tile is marked as unknown
                            // so that the next source collects its own.
                            candidates_tile = same_for_tile ? tile : std::numeric_limits<std::size_t>::max();
                        }
                        if (candidates.empty()) continue;
                        const std::size_t n = candidates.size();
                        const std::size_t stride = std::max<std::size_t>(1, n / static_cast<std::size_t>(rule.fanout));
                        const std::size_t count = std::min<std::size_t>(n, static_cast<std::size_t>(rule.fanout));
                        for (std::size_t k = 0; k < count; ++k) {
                            // The same spacing as in add_edges, but started from the full index:
                            // with 4 candidates, fanout 2, index 3, position 0 and ordinal 1, the
                            // stride is 2 and the picks are candidates 0 and 2.
                            const std::uint32_t target = candidates[(e.m_index + pos + ordinal + k * stride) % n];
                            const EDGE edge(e.m_node, target);
                            // The search starts at this source's first edge in the list, as
                            // earlier entries have another source and cannot match.
                            if (std::find(out.begin() + static_cast<std::ptrdiff_t>(first_edge), out.end(), edge) == out.end())
                                out.push_back(edge);
                        }
                    }
                }
            }
        });
    }
    // Where each run goes in the joined list: runs of 3, 0 and 2 edges begin at 0, 3 and 3, and
    // the last entry, 5, is the total.
    std::vector<std::size_t> run_begin(runs.size() + 1, 0);
    for (std::size_t r = 0; r < runs.size(); ++r) run_begin[r + 1] = run_begin[r] + runs[r].size();
    const std::size_t total = run_begin.back();
    // Edge positions are kept in 32 bits below; the limit is half of that range.
    if (total > std::numeric_limits<std::uint32_t>::max() / 2) fail(1, "the routing graph has too many late edges");
    // The runs joined, each copied into place on any thread.
    MOLP_SCRATCH_VECTOR<EDGE> edges;
    edges.reserve(total);
    edges.resize(total);
    molp_parallel_for(tbb::blocked_range<std::size_t>(0, runs.size(), 1), [&](const tbb::blocked_range<std::size_t>& range) {
        for (std::size_t r = range.begin(); r != range.end(); ++r) {
            std::copy(runs[r].begin(), runs[r].end(), edges.begin() + static_cast<std::ptrdiff_t>(run_begin[r]));
            runs[r] = {};
        }
    });
    runs = {};
    // Sorted by node, each node's edges kept in the order they were made:
    // counted, placed in any order with the edge's position, and each
    // node's edges sorted by that position.
    const std::size_t nodes = m_info.m_graph->get_num_nodes();
    const tbb::blocked_range<std::size_t> all_edges(0, total, 16384);
    // Builds one table as two parallel lists: nodes holds the sort key and gids the other end of
    // the edge. The edges (5,9), (3,9), (5,2) sorted by source give nodes 3, 5, 5 with gids of 9,
    // 9, 2, and sorted by target nodes 2, 9, 9 with gids of 5, 5, 3.
    const auto fill = [&](MOLP_ROUTE_INFO::LATE_EDGES& table, bool by_source) {
        const auto key_of = [by_source](const EDGE& edge) { return by_source ? edge.first : edge.second; };
        // Relied on to start as zeros; it counts one place to the right, so the running sum gives
        // each node's first slot.
        MOLP_SCRATCH_VECTOR<std::uint32_t> at(nodes + 1);
        molp_parallel_for(all_edges, [&](const tbb::blocked_range<std::size_t>& range) {
            for (std::size_t i = range.begin(); i != range.end(); ++i)
                std::atomic_ref(at[key_of(edges[i]) + 1]).fetch_add(1, std::memory_order_relaxed);
        });
        for (std::size_t n = 0; n < nodes; ++n) at[n + 1] += at[n];
        table.nodes.reserve(total);
        molp_advise_huge_pages(table.nodes.data(), total * sizeof(std::uint32_t));
        table.nodes.resize(total);
        table.gids.reserve(total);
        molp_advise_huge_pages(table.gids.data(), total * sizeof(MOLP_GID));
        table.gids.resize(total);
        MOLP_SCRATCH_VECTOR<std::uint32_t> position(total);
        // at[n] moves from where node n's edges begin to where they end.
        molp_parallel_for(all_edges, [&](const tbb::blocked_range<std::size_t>& range) {
            for (std::size_t i = range.begin(); i != range.end(); ++i) {
                const std::uint32_t key = key_of(edges[i]);
                // The slot an edge gets within its node depends on the threads, so its position in
                // the edge list is stored there and sorted afterwards.
                const std::uint32_t slot = std::atomic_ref(at[key]).fetch_add(1, std::memory_order_relaxed);
                table.nodes[slot] = key;
                position[slot] = static_cast<std::uint32_t>(i);
            }
        });
        molp_parallel_for(tbb::blocked_range<std::size_t>(0, nodes, 16384), [&](const tbb::blocked_range<std::size_t>& range) {
            for (std::size_t n = range.begin(); n != range.end(); ++n) {
                // After the placing, at[n - 1] is the end of the previous node's edges and thus
                // the start of this node's; node 0 starts at 0.
                const std::uint32_t begin = n == 0 ? 0 : at[n - 1];
                if (at[n] - begin > 1) std::sort(position.begin() + begin, position.begin() + at[n]);
            }
        });
        // The other ends are written only now that the positions are sorted. nodes needed no such
        // care, because all slots of one node hold the same key.
        molp_parallel_for(all_edges, [&](const tbb::blocked_range<std::size_t>& range) {
            for (std::size_t slot = range.begin(); slot != range.end(); ++slot) {
                const EDGE& edge = edges[position[slot]];
                table.gids[slot] = molp_router_gid(by_source ? edge.second : edge.first);
            }
        });
    };
    // The same edges twice, by source for fan-outs and by target for fan-ins, so either side of a
    // node can be found by searching its sorted nodes list.
    fill(m_info.m_late_out, true);
    fill(m_info.m_late_in, false);
}
