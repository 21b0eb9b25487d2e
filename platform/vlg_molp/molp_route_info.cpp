/*
 * Answers questions about routing elements: which block owns a port element, what an element is
 * called, which tiles it spans and what it connects to. The constructor has the builder fill this
 * object, and the methods then read that data, some of them together with the placement. Most
 * queries by gid pass through get_route_element and turn its null into an illegal gid, -1, false
 * or an empty result. Lookup by name cuts the text into kind, tile and index, then searches
 * per-tile tables. Those tables and the name map are made on first use under std::call_once.
 */
#include "vlg_molp/molp_route_info.h"

#include "vlg_molp/molp_description.h"
#include "vlg_molp/molp_place_info.h"
#include "vlg_molp/molp_route_builder.h"

#include <algorithm>
#include <charconv>
#include <iterator>
#include <limits>

namespace {

// "PORT" or "PORT[bit]"; false when the text is neither.
bool split_port_name(const std::string& text, std::string& port, int& bit)
{
    // A bare name means bit 0, so "D" and "D[0]" name the same bit.
    bit = 0;
    const std::size_t open = text.find('[');
    if (open == std::string::npos) {
        port = text;
        return !port.empty();
    }
    // Needs a port name before the bracket and at least one character inside. "D[3]" has open 1
    // and size 4, and 3 > 3 is false, so it passes; "D[]" has size 3, and 3 > 2 rejects it.
    if (text.back() != ']' || open == 0 || open + 2 > text.size() - 1) return false;
    port = text.substr(0, open);
    const std::string digits = text.substr(open + 1, text.size() - open - 2);
    // Six digits at most keep std::stoi within an int, and the digits-only test keeps out signs
    // and spaces, so the bit is never negative.
    if (digits.empty() || digits.size() > 6 || digits.find_first_not_of("0123456789") != std::string::npos) {
        return false;
    }
    bit = std::stoi(digits);
    return true;
}

} // namespace

MOLP_ROUTE_INFO::MOLP_ROUTE_INFO(const MOLP_DESCRIPTION& description, const MOLP_PLACE_INFO* place_info)
    : m_place_info(place_info), m_variants(description.element_variants)
{
    // The builder works for this one statement and writes its results into this object through the
    // reference. The placement is dereferenced here, so place_info must not be null.
    MOLP_ROUTE_BUILDER(*this, description, *place_info).build();
}

bool MOLP_ROUTE_INFO::get_element_variant(MOLP_ELEMENT element, int index, int* variant) const
{
    // On false, *variant is left as the caller set it.
    const auto found = m_variants.find(element);
    if (found == m_variants.end() || index < 0 || static_cast<std::size_t>(index) >= found->second.size()) return false;
    *variant = found->second[static_cast<std::size_t>(index)];
    return true;
}

MOLP_ROUTE_INFO::~MOLP_ROUTE_INFO() = default;

const MOLP_ROUTE_GRAPH* MOLP_ROUTE_INFO::get_route_graph(int graph) const
{
    return graph == MOLP_GRAPH_ROUTING ? m_graph.get() : nullptr;
}

const MOLP_ROUTE_ELEMENT* MOLP_ROUTE_INFO::get_route_element(MOLP_GID gid) const
{
    // Block gids lack bit 31. They must be turned away here, because the node lookup ignores that
    // bit and would return the element whose node id happens to equal the block's number.
    if (!molp_is_router_id(gid)) return nullptr;
    return m_graph->get_molp_route_element(molp_gid_index(gid));
}

MOLP_ELEMENT MOLP_ROUTE_INFO::get_dev_element_from_gid(MOLP_GID gid) const
{
    if (gid == MOLP_ILLEGAL_GID) return 0;
    // Bit 31 decides who is asked: the graph for routing elements, the placement for blocks. Kind
    // 0 is the answer when neither knows the gid.
    if (molp_is_router_id(gid)) {
        const MOLP_ROUTE_ELEMENT* element = get_route_element(gid);
        return element != nullptr ? element->get_element_enum() : 0;
    }
    const MOLP_PLACE_BLOCK* block = m_place_info->get_place_block(gid);
    return block != nullptr ? block->get_element_enum() : 0;
}

MOLP_GID MOLP_ROUTE_INFO::get_global_id(int graph, int node) const
{
    // The graph number is only checked for range. Each accepted graph shares the node numbering of
    // the one routing graph, so the result does not depend on which was named.
    if (graph < MOLP_GRAPH_ROUTING || graph > MOLP_GRAPH_FCD) return MOLP_ILLEGAL_GID;
    if (node < 0 || static_cast<std::uint32_t>(node) >= m_graph->get_num_nodes()) return MOLP_ILLEGAL_GID;
    return molp_router_gid(static_cast<std::uint32_t>(node));
}

int MOLP_ROUTE_INFO::get_node_id(int graph, MOLP_GID gid) const
{
    if (graph < MOLP_GRAPH_ROUTING || graph > MOLP_GRAPH_FCD) return -1;
    if (get_route_element(gid) == nullptr) return -1;
    return static_cast<int>(molp_gid_index(gid));
}

int MOLP_ROUTE_INFO::get_element_count(MOLP_ELEMENT element) const
{
    const auto found = m_nodes_by_element.find(element);
    return found != m_nodes_by_element.end() ? found->second.count : 0;
}

MOLP_ROUTE_INFO::GID_RANGE MOLP_ROUTE_INFO::gids(MOLP_ELEMENT element) const
{
    const auto found = m_nodes_by_element.find(element);
    if (found == m_nodes_by_element.end()) return GID_RANGE();
    const std::vector<NODE_RUN>& runs = found->second.runs;
    const NODE_RUN* last = runs.data() + runs.size();
    // The iterators hold pointers into the kind's run list, so they stay valid only while that
    // list is unchanged. The end is an iterator whose current run is already the last pointer.
    return GID_RANGE(KIND_ITERATOR(runs.data(), last), KIND_ITERATOR(last, last));
}

MOLP_RANGE<MOLP_ROUTE_INFO::ELEMENT_ITERATOR> MOLP_ROUTE_INFO::route_element_ptrs(MOLP_ELEMENT element) const
{
    const GID_RANGE range = gids(element);
    return MOLP_RANGE<ELEMENT_ITERATOR>(ELEMENT_ITERATOR(range.begin(), m_graph.get()),
                                        ELEMENT_ITERATOR(range.end(), m_graph.get()));
}

std::vector<MOLP_ELEMENT> MOLP_ROUTE_INFO::get_element_kinds() const
{
    std::vector<MOLP_ELEMENT> kinds;
    for (const auto& entry : m_nodes_by_element) kinds.push_back(entry.first);
    return kinds;
}

MOLP_ROUTE_INFO::GID_ITERATOR MOLP_ROUTE_INFO::begin_fanout_gids(MOLP_GID gid) const
{
    const MOLP_ROUTE_ELEMENT* e = get_route_element(gid);
    // A default iterator stands at position 0, and the matching end method returns the same for an
    // unknown gid, so a loop over the pair runs zero times.
    if (e == nullptr) return GID_ITERATOR();
    return m_graph->begin_fanouts(*e);
}

MOLP_ROUTE_INFO::GID_ITERATOR MOLP_ROUTE_INFO::end_fanout_gids(MOLP_GID gid) const
{
    const MOLP_ROUTE_ELEMENT* e = get_route_element(gid);
    if (e == nullptr) return GID_ITERATOR();
    return m_graph->end_fanouts(*e);
}

MOLP_ROUTE_INFO::GID_ITERATOR MOLP_ROUTE_INFO::begin_fanin_gids(MOLP_GID gid) const
{
    const MOLP_ROUTE_ELEMENT* e = get_route_element(gid);
    if (e == nullptr) return GID_ITERATOR();
    return m_graph->begin_fanins(*e);
}

MOLP_ROUTE_INFO::GID_ITERATOR MOLP_ROUTE_INFO::end_fanin_gids(MOLP_GID gid) const
{
    const MOLP_ROUTE_ELEMENT* e = get_route_element(gid);
    if (e == nullptr) return GID_ITERATOR();
    // Making the end walks no fan-ins: it reads their count and takes that as its position, and
    // iterators compare by position alone.
    return m_graph->end_fanins(*e);
}

bool MOLP_ROUTE_INFO::get_driver_location(MOLP_GID gid, int* x, int* y) const
{
    const MOLP_ROUTE_ELEMENT* e = get_route_element(gid);
    // Either pointer may be null when the caller wants one coordinate. An unknown gid sets both to
    // -1 and returns false.
    if (x != nullptr) *x = e != nullptr ? e->get_x() : -1;
    if (y != nullptr) *y = e != nullptr ? e->get_y() : -1;
    return e != nullptr;
}

MOLP_GID MOLP_ROUTE_INFO::get_blc_place_block_gid(MOLP_GID gid) const
{
    if (get_route_element(gid) == nullptr) return MOLP_ILLEGAL_GID;
    const std::uint32_t node = molp_gid_index(gid);
    // Late port nodes have owner records of their own, so they are settled before the ordinary
    // port ranges are tested.
    if (node >= m_late_port_begin && node < m_late_port_end) {
        const auto after = std::upper_bound(m_late_port_owners.begin(), m_late_port_owners.end(), node,
                                            [](std::uint32_t n, const std::pair<std::uint32_t, MOLP_GID>& owner) { return n < owner.first; });
        return after == m_late_port_owners.begin() ? MOLP_ILLEGAL_GID : std::prev(after)->second;
    }
    // Ordinary port elements fill two node ranges: from 0 to m_num_port_nodes and from
    // m_bank_port_begin to m_bank_port_end, ends exclusive. Without this test a node outside them
    // would be credited to the last block recorded before it.
    if ((node >= m_num_port_nodes && node < m_bank_port_begin) || node >= m_bank_port_end) return MOLP_ILLEGAL_GID;
    // A record holds a block's first node and the block, and covers the nodes up to the next
    // record. With records (0, A) and (4, B), node 3 finds (4, B) as the first record after it and
    // steps back to A; node 4 finds the end and steps back to B.
    const auto after = std::upper_bound(m_port_owners.begin(), m_port_owners.end(), node,
                                        [](std::uint32_t n, const std::pair<std::uint32_t, MOLP_GID>& owner) { return n < owner.first; });
    return after == m_port_owners.begin() ? MOLP_ILLEGAL_GID : std::prev(after)->second;
}

MOLP_GID MOLP_ROUTE_INFO::get_location_id(MOLP_GID gid) const
{
    if (get_route_element(gid) == nullptr) return MOLP_ILLEGAL_GID;
    const MOLP_GID block = get_blc_place_block_gid(gid);
    // An element that no block owns, such as a wire, is its own location.
    return block != MOLP_ILLEGAL_GID ? block : gid;
}

MOLP_GID MOLP_ROUTE_INFO::get_first_port_gid(MOLP_GID block_gid) const
{
    if (block_gid == MOLP_ILLEGAL_GID) return MOLP_ILLEGAL_GID;
    // Blocks make their port elements in gid order, so the records are
    // sorted by block too.
    const auto found = std::lower_bound(m_port_owners.begin(), m_port_owners.end(), block_gid,
                                        [](const std::pair<std::uint32_t, MOLP_GID>& owner, MOLP_GID gid) { return owner.second < gid; });
    // The search stops at the next higher block when this one has no record, hence the equality
    // test. Late ports are not in these records; get_late_port_gids lists them.
    return found != m_port_owners.end() && found->second == block_gid ? molp_router_gid(found->first) : MOLP_ILLEGAL_GID;
}

MOLP_GID MOLP_ROUTE_INFO::get_block_icd_port_gid(MOLP_GID block_gid, int port_type, const std::string& name) const
{
    const MOLP_PLACE_BLOCK* block = m_place_info->get_place_block(block_gid);
    std::string port_name;
    int bit = 0;
    // Text with a malformed bracket part ends here, before the configuration names are tried.
    if (block == nullptr || !split_port_name(name, port_name, bit)) return MOLP_ILLEGAL_GID;
    const MOLP_BLK_PORT_INFO* port = block->get_physical_implementation()->find_port(port_name);
    if (port == nullptr) {
        // Not a port of the block's own: a name of the configuration bits.
        const MOLP_GID named = find_icd_named_port_gid(block_gid, port_type, name);
        if (named != MOLP_ILLEGAL_GID) return named;
        // "<cell>_<n>_<rest>": the n-th sub-block that has a bit named <rest>.
        for (std::size_t at = name.find('_'); at != std::string::npos; at = name.find('_', at + 1)) {
            // The digits after this '_' must be one to six and be followed by another '_'. In
            // "ram_a2_12_data" the first '_' is followed by 'a' and is skipped; the second gives
            // index 12 and rest "data". The text before the mark is not compared with anything,
            // and only the first mark that fits is tried.
            const std::size_t digits = name.find_first_not_of("0123456789", at + 1);
            if (digits == std::string::npos || digits == at + 1 || digits - at > 7 || name[digits] != '_') continue;
            const int index = std::stoi(name.substr(at + 1, digits - at - 1));
            const std::string rest = name.substr(digits + 1);
            // Counts only the sub-blocks where the name is found, starting from 0. With index 1
            // and sub-blocks A, B, C of which B lacks the name, A raises the count to 1 and C is
            // the answer.
            int seen = 0;
            for (const MOLP_GID sub : m_place_info->get_hierarchy_info()->get_child_blocks(block_gid, 0, false)) {
                const MOLP_GID gid = find_icd_named_port_gid(sub, port_type, rest);
                if (gid != MOLP_ILLEGAL_GID && seen++ == index) return gid;
            }
            return MOLP_ILLEGAL_GID;
        }
        return MOLP_ILLEGAL_GID;
    }
    if (bit >= port->get_width()) return MOLP_ILLEGAL_GID;
    // A port_type other than input or output puts no condition on the port's direction.
    if (port_type == MOLP_ICD_PORT_INPUT && port->get_type() != MOLP_PORT_INPUT) return MOLP_ILLEGAL_GID;
    if (port_type == MOLP_ICD_PORT_OUTPUT && port->get_type() != MOLP_PORT_OUTPUT) return MOLP_ILLEGAL_GID;
    // A port's bits have consecutive gids, so the bit number is added to the first. An empty range
    // means there is no element to name.
    const MOLP_GID_RANGE range = port->get_gid_range(block_gid, this);
    return range.empty() ? MOLP_ILLEGAL_GID : range.first() + static_cast<MOLP_GID>(bit);
}

MOLP_GID MOLP_ROUTE_INFO::find_icd_named_port_gid(MOLP_GID block_gid, int port_type, const std::string& name) const
{
    // Depth-first search with an explicit stack: a block's own ports are tried before the blocks
    // below it, and the first fit wins.
    std::vector<MOLP_GID> pending{block_gid};
    while (!pending.empty()) {
        const MOLP_GID gid = pending.back();
        pending.pop_back();
        const MOLP_PLACE_BLOCK* block = m_place_info->get_place_block(gid);
        if (block == nullptr) continue;
        for (const MOLP_BLK_PORT_INFO& port : block->get_physical_implementation()->get_port_infos()) {
            const int bit = port.find_icd_bit(name);
            // A port that has the name but the wrong direction, or no elements, does not end the
            // search; later ports and lower blocks may still fit.
            if (bit < 0) continue;
            if (port_type == MOLP_ICD_PORT_INPUT && port.get_type() != MOLP_PORT_INPUT) continue;
            if (port_type == MOLP_ICD_PORT_OUTPUT && port.get_type() != MOLP_PORT_OUTPUT) continue;
            const MOLP_GID_RANGE range = port.get_gid_range(gid, this);
            if (!range.empty()) return range.first() + static_cast<MOLP_GID>(bit);
        }
        // Only the blocks it contains: a bank's members are no part of it.
        if (m_place_info->is_bank_block(gid)) continue;
        std::vector<MOLP_GID> below = m_place_info->get_hierarchy_info()->get_child_blocks(gid, 0, false);
        // Pushed in reverse so that the first child is popped first: children a, b, c are visited
        // in that order, with everything below a searched before b.
        pending.insert(pending.end(), below.rbegin(), below.rend());
    }
    return MOLP_ILLEGAL_GID;
}

int MOLP_ROUTE_INFO::get_graph_category(MOLP_ELEMENT element) const
{
    const auto found = m_categories.find(element);
    // Kinds without an entry count as MOLP_GRAPH_FCD.
    return found != m_categories.end() ? found->second : MOLP_GRAPH_FCD;
}

int MOLP_ROUTE_INFO::get_top_level_graph_from_edge(MOLP_GID from, MOLP_GID to) const
{
    // molp_router_gid sets bit 31, so both ends may be given as plain node ids.
    const MOLP_ROUTE_ELEMENT* source = get_route_element(molp_router_gid(from));
    const MOLP_ROUTE_ELEMENT* target = get_route_element(molp_router_gid(to));
    // Callers walking fan-outs ask with the ends swapped; either order names the edge.
    if (source == nullptr || target == nullptr ||
        (source->find_fanout_edge(to) < 0 && target->find_fanout_edge(from) < 0)) {
        // Also the answer when the two elements are not joined by an edge, or one of them does not
        // exist.
        return MOLP_GRAPH_ROUTING;
    }
    const int a = get_graph_category(source->get_element_enum());
    const int b = get_graph_category(target->get_element_enum());
    // The order of the tests matters: one CRF end is enough to make the edge CRF, while BLC needs
    // both ends. An edge from a BLC kind to an FCD kind is therefore FCD.
    if (a == MOLP_GRAPH_CRF || b == MOLP_GRAPH_CRF) return MOLP_GRAPH_CRF;
    if (a == MOLP_GRAPH_BLC && b == MOLP_GRAPH_BLC) return MOLP_GRAPH_BLC;
    return MOLP_GRAPH_FCD;
}

std::string MOLP_ROUTE_INFO::get_name(MOLP_GID gid) const
{
    if (gid == MOLP_ILLEGAL_GID) return "";
    if (!molp_is_router_id(gid)) {
        const MOLP_PLACE_BLOCK* block = m_place_info->get_place_block(gid);
        return block != nullptr ? block->get_debug_coordinate_string() : "";
    }
    const MOLP_ROUTE_ELEMENT* e = get_route_element(gid);
    if (e == nullptr) return "";
    // get_gid_by_name takes this text apart and compares its find with it, so the format must
    // change in both places. An element of a kind named R4 at (4, 7) with index 2 gives
    // "R4_X4_Y7_I2".
    return m_place_info->get_element_name(e->get_element_enum()) + "_X" + std::to_string(e->get_x()) + "_Y" +
           std::to_string(e->get_y()) + "_I" + std::to_string(e->get_index());
}

std::string MOLP_ROUTE_INFO::get_name(MOLP_ELEMENT element, int index) const
{
    // Late ports come first, since the wrap-around below would give their index the name of an
    // ordinary port bit.
    const auto late = m_late_port_names.find({element, index});
    if (late != m_late_port_names.end()) return late->second.first;
    const auto found = m_port_bit_names.find(element);
    if (found != m_port_bit_names.end() && index >= 0 && !found->second.empty()) {
        // An index past the list wraps around: with 8 names, index 10 gives the name at position
        // 2. get_port_of_element refuses such an index instead.
        return found->second[static_cast<std::size_t>(index) % found->second.size()];
    }
    return m_place_info->get_element_name(element) + "_I" + std::to_string(index);
}

bool MOLP_ROUTE_INFO::get_port_of_element(MOLP_ELEMENT element, int index, int* icd_port_type, std::string* name) const
{
    const auto late = m_late_port_names.find({element, index});
    if (late != m_late_port_names.end()) {
        if (icd_port_type != nullptr) *icd_port_type = late->second.second;
        if (name != nullptr) *name = late->second.first;
        return true;
    }
    const auto names = m_port_bit_names.find(element);
    const auto types = m_port_bit_types.find(element);
    // The names and types run in parallel. Only the length of the names is tested, so the types
    // must be at least as long.
    if (names == m_port_bit_names.end() || types == m_port_bit_types.end() || index < 0 ||
        static_cast<std::size_t>(index) >= names->second.size())
        return false;
    if (icd_port_type != nullptr) *icd_port_type = types->second[static_cast<std::size_t>(index)];
    if (name != nullptr) *name = names->second[static_cast<std::size_t>(index)];
    return true;
}

void MOLP_ROUTE_INFO::get_span_tiles(const MOLP_ROUTE_ELEMENT& element, std::vector<std::pair<int, int>>& span) const
{
    // The order of the tiles is part of the result: get_fanout_to_position returns a tile's place
    // in this list, so each branch must start from the element's first tile and keep a fixed
    // order.
    span.clear();
    const int x = element.get_x();
    const int y = element.get_y();
    const auto wire = m_spans.find(element.get_element_enum());
    if (wire == m_spans.end()) {
        span.emplace_back(x, y); // a block port
        return;
    }
    if (wire->second.kind == 'g') {
        // Elements of this sort share one list of tiles, whatever their own x and y.
        span = m_spine_anchors;
        return;
    }
    if (wire->second.kind == 'w') {
        const auto& regions = m_place_info->get_clock_region_info()->get_clock_region_list(MOLP_CLOCK_REGION_SPINE);
        const int id = m_place_info->get_clock_region_info()->find_region(MOLP_CLOCK_REGION_SPINE, x, y);
        // The span runs along one row from the element's tile to the right edge of its spine
        // region: x 10 with a corner at 13 covers 10 to 13. Outside any region it is the single
        // tile.
        const int x1 = id >= 0 ? regions[static_cast<std::size_t>(id)].get_upper_right_corner().first : x;
        for (int tx = x; tx <= x1; ++tx) span.emplace_back(tx, y);
        return;
    }
    if (wire->second.kind == 'r') {
        const auto& regions = m_place_info->get_clock_region_info()->get_clock_region_list(MOLP_CLOCK_REGION_SPINE);
        const int id = m_place_info->get_clock_region_info()->find_region(MOLP_CLOCK_REGION_SPINE, x, y);
        const auto [x1, y1] = regions[static_cast<std::size_t>(id)].get_upper_right_corner();
        // Row by row with x running fastest, so the tile to the right is at position 1 and the
        // tile above comes one full row later.
        for (int ty = y; ty <= y1; ++ty) {
            for (int tx = x; tx <= x1; ++tx) span.emplace_back(tx, ty);
        }
        return;
    }
    const int n = element.get_length();
    for (int i = 0; i < n; ++i) {
        // The list follows the direction of travel: NEG_X from x 5 with length 3 gives 5, 4, 3.
        switch (element.get_direction()) {
        case MOLP_DIRECTION_POS_X: span.emplace_back(x + i, y); break;
        case MOLP_DIRECTION_NEG_X: span.emplace_back(x - i, y); break;
        case MOLP_DIRECTION_NEG_Y: span.emplace_back(x, y - i); break;
        case MOLP_DIRECTION_POS_Y: span.emplace_back(x, y + i); break;
        default:
            // Without one of the four directions, the wire's orientation picks the axis, and the
            // tiles run towards higher coordinates.
            if (wire->second.orientation == 'H') span.emplace_back(x + i, y);
            else span.emplace_back(x, y + i);
            break;
        }
    }
}

namespace {

// The number after the last MARK in TEXT (which then ends before the mark);
// false when there is no mark or the rest is no number of an int.
bool molp_take_last_number(std::string_view& text, std::string_view mark, int& value)
{
    const std::size_t at = text.rfind(mark);
    if (at == std::string_view::npos) return false;
    const char* first = text.data() + at + mark.size();
    const char* last = text.data() + text.size();
    const auto [end, error] = std::from_chars(first, last, value);
    // The number must reach the end of the text, so "_I2b" fails, as does a value too big for an
    // int. The text is shortened only on success.
    if (error != std::errc() || end != last || first == last) return false;
    text = text.substr(0, at);
    return true;
}

} // namespace

MOLP_GID MOLP_ROUTE_INFO::get_gid_by_name(std::string_view name) const
{
    // "<KIND>_X<x>_Y<y>_I<index>": the numbers hold no '_', so the last
    // marks are theirs whatever the kind's name holds.
    std::string_view kind_name = name;
    int x = 0;
    int y = 0;
    int index = 0;
    // The marks are taken in the reverse of their written order, because each cut leaves the next
    // number at the end: "R4_X4_Y7_I2" becomes "R4_X4_Y7", then "R4_X4", then "R4".
    if (!molp_take_last_number(kind_name, "_I", index) || !molp_take_last_number(kind_name, "_Y", y) ||
        !molp_take_last_number(kind_name, "_X", x))
        return MOLP_ILLEGAL_GID;
    // Several kinds may share a name, so each name keeps a list of kinds. Kinds without elements
    // are left out.
    std::call_once(m_names_once, [this] {
        for (const auto& [kind, nodes] : m_nodes_by_element)
            if (nodes.count > 0) m_kinds_by_name[m_place_info->get_element_name(kind)].push_back(kind);
    });
    const auto kinds = m_kinds_by_name.find(std::string(kind_name));
    if (kinds == m_kinds_by_name.end()) return MOLP_ILLEGAL_GID;
    // Should two elements share a name, the first in graph order.
    MOLP_GID found = MOLP_ILLEGAL_GID;
    for (MOLP_ELEMENT kind : kinds->second) {
        const MOLP_GID gid = get_gid_at(kind, x, y, index);
        if (gid != MOLP_ILLEGAL_GID && (found == MOLP_ILLEGAL_GID || gid < found)) found = gid;
    }
    // Only the text get_name gives: no "X04", "X+4" or "X-0".
    return found != MOLP_ILLEGAL_GID && get_name(found) == name ? found : MOLP_ILLEGAL_GID;
}

void MOLP_ROUTE_INFO::build_tile_tables() const
{
    // Sorts each kind's nodes into tiles by counting: find the box around them, count per tile,
    // add the counts up to offsets, then place the nodes. get_gid_at runs this once, before its
    // first search.
    for (const auto& [kind, of_kind] : m_nodes_by_element) {
        TILE_TABLE& table = m_tile_tables[kind];
        if (of_kind.runs.empty()) continue;
        // The limits start at the opposite extremes, so the first element sets all four.
        int x1 = std::numeric_limits<int>::min();
        int y1 = std::numeric_limits<int>::min();
        table.x0 = std::numeric_limits<int>::max();
        table.y0 = std::numeric_limits<int>::max();
        for (const NODE_RUN& run : of_kind.runs) {
            for (std::uint32_t node = run.first; node < run.end; ++node) {
                const MOLP_ROUTE_ELEMENT& e = *m_graph->get_molp_route_element(molp_router_gid(node));
                table.x0 = std::min(table.x0, e.get_x());
                table.y0 = std::min(table.y0, e.get_y());
                x1 = std::max(x1, e.get_x());
                y1 = std::max(y1, e.get_y());
            }
        }
        table.width = x1 - table.x0 + 1;
        table.height = y1 - table.y0 + 1;
        // Tiles are numbered column by column within the kind's own box. With x0 2, y0 1 and
        // height 5, tile (4, 3) is 2 * 5 + 2 = 12. get_gid_at repeats this formula, and the two
        // must agree.
        const auto tile_of = [&table](const MOLP_ROUTE_ELEMENT& e) {
            return static_cast<std::size_t>(e.get_x() - table.x0) * static_cast<std::size_t>(table.height) +
                   static_cast<std::size_t>(e.get_y() - table.y0);
        };
        // One entry more than there are tiles. Each count goes one place up, so that after adding
        // up, tile t owns offsets[t] to offsets[t + 1]: counts 2, 0, 3 become offsets 0, 2, 2, 5.
        table.offsets.assign(static_cast<std::size_t>(table.width) * static_cast<std::size_t>(table.height) + 1, 0);
        for (const NODE_RUN& run : of_kind.runs)
            for (std::uint32_t node = run.first; node < run.end; ++node)
                ++table.offsets[tile_of(*m_graph->get_molp_route_element(molp_router_gid(node))) + 1];
        for (std::size_t t = 1; t < table.offsets.size(); ++t) table.offsets[t] += table.offsets[t - 1];
        table.nodes.resize(table.offsets.back());
        // The next free place in each tile. It is a copy because placing the nodes advances it,
        // while the offsets must keep the tile starts for the lookups.
        std::vector<std::uint32_t> fill(table.offsets.begin(), table.offsets.end() - 1);
        for (const NODE_RUN& run : of_kind.runs)
            for (std::uint32_t node = run.first; node < run.end; ++node)
                table.nodes[fill[tile_of(*m_graph->get_molp_route_element(molp_router_gid(node)))]++] = node;
        // Nodes went in ascending; a stable sort by index keeps them so.
        const auto index_of = [this](std::uint32_t node) {
            return m_graph->get_molp_route_element(molp_router_gid(node))->get_index();
        };
        for (std::size_t t = 0; t + 1 < table.offsets.size(); ++t) {
            // get_gid_at searches a tile by halving, which needs its nodes in index order.
            std::stable_sort(table.nodes.begin() + table.offsets[t], table.nodes.begin() + table.offsets[t + 1],
                             [&](std::uint32_t a, std::uint32_t b) { return index_of(a) < index_of(b); });
        }
    }
}

MOLP_GID MOLP_ROUTE_INFO::get_gid_at(MOLP_ELEMENT element, int x, int y, int index) const
{
    std::call_once(m_tile_tables_once, [this] { build_tile_tables(); });
    const auto found = m_tile_tables.find(element);
    if (found == m_tile_tables.end()) return MOLP_ILLEGAL_GID;
    const TILE_TABLE& table = found->second;
    // Tiles outside the kind's box have no entry in the offsets, so they must be refused before
    // the tile number is computed.
    if (x < table.x0 || y < table.y0 || x - table.x0 >= table.width || y - table.y0 >= table.height)
        return MOLP_ILLEGAL_GID;
    const std::size_t tile = static_cast<std::size_t>(x - table.x0) * static_cast<std::size_t>(table.height) +
                             static_cast<std::size_t>(y - table.y0);
    const auto first = table.nodes.begin() + table.offsets[tile];
    const auto last = table.nodes.begin() + table.offsets[tile + 1];
    const auto at = std::lower_bound(first, last, index, [this](std::uint32_t node, int wanted) {
        return m_graph->get_molp_route_element(molp_router_gid(node))->get_index() < wanted;
    });
    // The search gives the first node whose index is not below the wanted one, which may be a
    // higher index or the end of the tile. Among nodes with the same index it is the lowest node.
    if (at == last || m_graph->get_molp_route_element(molp_router_gid(*at))->get_index() != index) return MOLP_ILLEGAL_GID;
    return molp_router_gid(*at);
}

bool MOLP_ROUTE_INFO::has_own_rpi_setting(MOLP_GID gid) const
{
    if (gid == MOLP_ILLEGAL_GID || !molp_is_router_id(gid)) return false;
    const int node = get_node_id(gid);
    // The flags may cover fewer nodes than the graph has; a node past their end has no setting of
    // its own.
    return node >= 0 && static_cast<std::size_t>(node) < m_rpi_nodes.size() && m_rpi_nodes[static_cast<std::size_t>(node)];
}

namespace {

std::pair<const MOLP_GID*, const MOLP_GID*> molp_late_range(const std::vector<std::uint32_t>& nodes,
                                                            const std::vector<MOLP_GID>& gids, MOLP_GID gid)
{
    if (nodes.empty() || !molp_is_router_id(gid)) return {nullptr, nullptr};
    const std::uint32_t node = molp_gid_index(gid);
    // The two lists run in parallel, with nodes sorted and repeated once per edge. For nodes 5, 5,
    // 9, node 5 gives places 0 to 2, and node 7 gives an empty range at place 2. Callers can loop
    // over an empty range and the null pair alike.
    const auto [first, last] = std::equal_range(nodes.begin(), nodes.end(), node);
    const MOLP_GID* base = gids.data();
    return {base + (first - nodes.begin()), base + (last - nodes.begin())};
}

} // namespace

std::pair<const MOLP_GID*, const MOLP_GID*> MOLP_ROUTE_INFO::get_late_fanouts(MOLP_GID gid) const
{
    // These edges are kept apart from the graph's own, so begin_fanout_gids does not give them; a
    // caller that wants both kinds must ask twice.
    return molp_late_range(m_late_out.nodes, m_late_out.gids, gid);
}

std::pair<const MOLP_GID*, const MOLP_GID*> MOLP_ROUTE_INFO::get_late_fanins(MOLP_GID gid) const
{
    return molp_late_range(m_late_in.nodes, m_late_in.gids, gid);
}

std::vector<MOLP_GID> MOLP_ROUTE_INFO::get_late_port_gids(MOLP_GID block_gid) const
{
    std::vector<MOLP_GID> gids;
    // Relies on the records being sorted by block as well as by node.
    const auto found = std::lower_bound(m_late_port_owners.begin(), m_late_port_owners.end(), block_gid,
                                        [](const std::pair<std::uint32_t, MOLP_GID>& owner, MOLP_GID gid) { return owner.second < gid; });
    if (found == m_late_port_owners.end() || found->second != block_gid) return gids;
    // A record stores only its first node, so the block's nodes end where the next record starts,
    // or at m_late_port_end for the last one. With records (100, A) and (104, B) and an end of
    // 110, A has 100 to 103 and B has 104 to 109.
    const std::uint32_t end = std::next(found) != m_late_port_owners.end() ? std::next(found)->first : m_late_port_end;
    for (std::uint32_t node = found->first; node < end; ++node) gids.push_back(molp_router_gid(node));
    return gids;
}
