#include "vlg_molp/molp_route_element.h"

#include "vlg_molp/molp_route_graph.h"
#include "vlg_molp/molp_route_info.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <utility>
#include <vector>

// The first slot of the element array holds the graph's address; element n
// sits n + 1 slots after it.
const MOLP_ROUTE_GRAPH& MOLP_ROUTE_ELEMENT::graph() const
{
    const MOLP_ROUTE_GRAPH* graph = nullptr;
    std::memcpy(&graph, this - m_node - 1, sizeof graph);
    return *graph;
}

namespace {

// The node id of fan-out position I of an element whose edges start at FIRST.
std::uint32_t fanout_node(const std::uint8_t* first, int i)
{
    return MOLP_EDGE_ITERATOR::load_id(first + 3 * static_cast<std::size_t>(i));
}

} // namespace

MOLP_GID MOLP_ROUTE_ELEMENT::get_fanout(int i) const
{
    if (i < 0 || i >= m_real_fanout_count) return MOLP_ILLEGAL_GID;
    return molp_router_gid(fanout_node(graph().m_edges.get() + m_edge_begin, i));
}

MOLP_GID MOLP_ROUTE_ELEMENT::get_fanout_incl_purely_redundant_edges(int i) const
{
    if (i < 0 || i >= m_fanout_count) return MOLP_ILLEGAL_GID;
    return molp_router_gid(fanout_node(graph().m_edges.get() + m_edge_begin, i));
}

int MOLP_ROUTE_ELEMENT::find_fanout_edge(MOLP_GID gid) const
{
    if (gid == MOLP_ILLEGAL_GID) return -1;
    const std::uint32_t wanted = molp_gid_index(gid);
    const std::uint8_t* first = graph().m_edges.get() + m_edge_begin;
    for (int i = 0; i < m_fanout_count; ++i) {
        if (fanout_node(first, i) == wanted) return i;
    }
    return -1;
}

// An edge is made where its target is anchored along this element, so the
// position is the place of the target's tile among the tiles this element
// spans (the last one for a target just past the end); it is worked out
// when asked rather than stored for every edge.
std::uint16_t MOLP_ROUTE_ELEMENT::get_fanout_to_position(int edge) const
{
    if (edge < 0 || edge >= m_fanout_count) return 0;
    const MOLP_ROUTE_GRAPH& g = graph();
    const MOLP_ROUTE_ELEMENT* target = g.get_molp_route_element(fanout_node(g.m_edges.get() + m_edge_begin, edge));
    if (target == nullptr || g.m_info == nullptr) return 0;
    std::vector<std::pair<int, int>> span;
    g.m_info->get_span_tiles(*this, span);
    const std::pair<int, int> at(target->get_x(), target->get_y());
    const auto found = std::find(span.begin(), span.end(), at);
    if (found == span.end()) {
        // A wire hands on at its last tile to the wires starting just past
        // it; anything else outside (a carry chain into the next block)
        // leaves at the start.
        const std::size_t n = span.size();
        if (n > 1 && at.first - span[n - 1].first == span[n - 1].first - span[n - 2].first &&
            at.second - span[n - 1].second == span[n - 1].second - span[n - 2].second)
            return static_cast<std::uint16_t>(std::min<std::size_t>(n - 1, 0xFFFF));
        return 0;
    }
    return static_cast<std::uint16_t>(std::min<std::ptrdiff_t>(found - span.begin(), 0xFFFF));
}

int MOLP_ROUTE_ELEMENT::get_fanin_size() const
{
    const std::uint8_t* at = graph().fanin_block(*this);
    return static_cast<int>(MOLP_EDGE_ITERATOR::read_number(at));
}

MOLP_GID MOLP_ROUTE_ELEMENT::get_fanin(int i) const
{
    const MOLP_ROUTE_GRAPH& g = graph();
    auto at = g.begin_fanins(*this);
    if (i < 0 || i >= g.end_fanins(*this) - at) return MOLP_ILLEGAL_GID;
    std::advance(at, i);
    return *at;
}
static_assert(sizeof(MOLP_ROUTE_ELEMENT) == 24, "routing elements are kept small: a big part has millions");
