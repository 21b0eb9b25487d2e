/*
 * Loads the KVS10 and MDS20 die data and checks the routing graph built from it: edge lists, gid
 * and name lookups, wire lengths, block ports and the order in which elements are numbered. A test
 * usually gets a die, asks it for its route and place information, picks elements by kind or port
 * and walks their fan-ins and fan-outs. Two tests also load a die from a reduced description and
 * compare the two node by node, to show that late additions do not renumber older elements.
 * Another feeds hand-built bytes to the edge iterator without a die. Kind numbers, coordinates and
 * counts follow the parts' descriptions and must change with them.
 */
#include "molp_test_support.h"

#include "kfm_msg/msg.h"
#include "vlg_molp/molp_description.h"
#include "vlg_molp/molp_generator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include <map>
#include <set>
#include <string>
#include <tuple>
#include <vector>

// Fixture for checks that must hold on any part: the parameter is the part name, and each test
// gets its own freshly loaded die. Tests here should derive their expectations from the graph
// itself and not from one part's coordinates.
class MolpRoute : public ::testing::TestWithParam<std::string> {
protected:
    void SetUp() override
    {
        // A fatal assertion in SetUp keeps googletest from running the test body, so the tests can
        // use m_route and m_graph without null checks. The order matters too, as each pointer is
        // asked of the one checked before it.
        m_die = molp_test_load_die(GetParam());
        ASSERT_NE(m_die, nullptr);
        m_route = m_die->get_route_info();
        ASSERT_NE(m_route, nullptr);
        m_graph = m_route->get_route_graph(MOLP_GRAPH_ROUTING);
        ASSERT_NE(m_graph, nullptr);
    }

    // Owns the die for the length of one test; the two raw pointers below are obtained from it and
    // are not deleted here.
    std::unique_ptr<MOLP_DIE_INFO> m_die;
    const MOLP_ROUTE_INFO* m_route = nullptr;
    const MOLP_ROUTE_GRAPH* m_graph = nullptr;
};

namespace {

// Every fan-out edge appears once among its target's fan-ins and the other
// way round, through the element and through the route information alike.
TEST_P(MolpRoute, FanInsAndFanOutsMirrorEachOther)
{
    // Both maps are keyed by (source, target) and count how often a walk met that pair. An edge
    // listed twice as a fan-out but once as a fan-in gives 2 against 1, so comparing the maps
    // finds missing, extra and repeated entries at once.
    std::map<std::pair<MOLP_GID, MOLP_GID>, int> out_edges;
    std::map<std::pair<MOLP_GID, MOLP_GID>, int> in_edges;
    std::size_t redundant = 0, further_along = 0, handed_on = 0;
    std::vector<std::pair<int, int>> span;
    for (std::uint32_t node = 0; node < m_graph->get_num_nodes(); ++node) {
        const MOLP_ROUTE_ELEMENT* e = m_graph->get_molp_route_element(node);
        const MOLP_GID gid = e->get_global_id();
        // Everything below reads span as the tiles of this element alone, in running order from
        // its start, so the call has to replace what the previous element left in the shared
        // vector.
        m_route->get_span_tiles(*e, span);
        ASSERT_LE(e->get_fanout_size(), e->get_fanout_size_incl_purely_redundant_edges());
        std::vector<MOLP_GID> listed(m_route->begin_fanout_gids(gid), m_route->end_fanout_gids(gid));
        ASSERT_EQ(listed.size(), static_cast<std::size_t>(e->get_fanout_size_incl_purely_redundant_edges()));
        // Walks the longer list, in which purely redundant edges follow the ordinary ones. With a
        // fan-out size of 5 and 7 including redundant edges, edges 5 and 6 are the redundant ones,
        // and get_fanout answers MOLP_ILLEGAL_GID for them.
        for (int i = 0; i < e->get_fanout_size_incl_purely_redundant_edges(); ++i) {
            const MOLP_GID target = e->get_fanout_incl_purely_redundant_edges(i);
            EXPECT_EQ(listed[static_cast<std::size_t>(i)], target);
            EXPECT_TRUE(molp_is_router_id(target));
            EXPECT_NE(target, gid) << "no element drives itself";
            // The lookup returns one index per target, so if a target stood in the list twice, one
            // of its two positions would fail this comparison.
            EXPECT_EQ(e->find_fanout_edge(target), i) << "fan-outs are distinct";
            EXPECT_EQ(e->is_purely_redundant_edge(i), i >= e->get_fanout_size());
            EXPECT_EQ(e->get_fanout(i), i < e->get_fanout_size() ? target : MOLP_ILLEGAL_GID);
            redundant += e->is_purely_redundant_edge(i) ? 1 : 0;
            // The edge leaves where its target is anchored along the element;
            // a carry chain's edge leaves at its start into the next block,
            // and a wire hands on at its last tile to the wires that start
            // just past it.
            const std::uint16_t position = e->get_fanout_to_position(i);
            const MOLP_ROUTE_ELEMENT* t = m_route->get_route_element(target);
            // Fatal, because span[position] is read below.
            ASSERT_LT(position, span.size());
            const std::pair<int, int> at(t->get_x(), t->get_y());
            // A target anchored off the element's tiles is allowed just one step beyond an end. At
            // position 0 it may lie to any side; an edge from (4, 2) to (4, 1), for example, has
            // distance 0 + 1 = 1.
            if (std::find(span.begin(), span.end(), at) == span.end()) {
                EXPECT_TRUE(position == 0 || position + 1u == span.size());
                EXPECT_EQ(std::abs(at.first - span[position].first) + std::abs(at.second - span[position].second), 1);
                // Past position 0 the edge sits on the last tile, so span[position - 1] exists and
                // gives the running direction. A wire over (2, 3), (3, 3), (4, 3) steps by (1, 0),
                // so the target has to be at (5, 3).
                if (position > 0) {
                    // Straight on, the way the wire runs.
                    EXPECT_EQ(at.first - span[position].first, span[position].first - span[position - 1].first);
                    EXPECT_EQ(at.second - span[position].second, span[position].second - span[position - 1].second);
                    ++handed_on;
                }
            } else {
                // When the target's anchor is one of the element's own tiles, the stored position
                // must be the index of that very tile, not merely some place along the wire.
                EXPECT_EQ(span[position], at);
            }
            further_along += position > 0 ? 1 : 0;
            ++out_edges[{gid, target}];
        }
        std::vector<MOLP_GID> fanins(m_route->begin_fanin_gids(gid), m_route->end_fanin_gids(gid));
        ASSERT_EQ(fanins.size(), static_cast<std::size_t>(e->get_fanin_size()));
        for (int i = 0; i < e->get_fanin_size(); ++i) {
            EXPECT_EQ(e->get_fanin(i), fanins[static_cast<std::size_t>(i)]);
            ++in_edges[{fanins[static_cast<std::size_t>(i)], gid}];
        }
    }
    // The fan-in side was filled from separate lists, so equality here ties the two stored
    // directions together, redundant edges included.
    EXPECT_EQ(out_edges, in_edges);
    // The map holds distinct pairs, so this also fixes what get_num_edges counts: ordinary and
    // purely redundant edges, each once.
    EXPECT_EQ(out_edges.size(), m_graph->get_num_edges());
    // These counts keep the branches above from passing without having run: the part must contain
    // redundant edges and edges that leave beyond the first tile.
    EXPECT_GT(redundant, 0u);
    EXPECT_GT(further_along, 0u);
    EXPECT_TRUE(m_graph->has_purely_redundant_edges());
    // Straight hand-over from the end of a wire is required of KVS10 only; for the other part a
    // count of zero is accepted.
    if (std::string(GetParam()) == "KVS10") {
        EXPECT_GT(handed_on, 0u);
    }
}

// Gid -> node -> gid and the per-kind lists name each element exactly once.
TEST_P(MolpRoute, GlobalIdsDecodeToTheSameElement)
{
    // Collects the gids of all kinds together, so an element listed under two kinds fails the
    // insertion. Being ordered, the set also yields gids in ascending order, which the search for
    // first port elements further down depends on.
    std::set<MOLP_GID> seen;
    std::set<std::string> names;
    for (MOLP_ELEMENT kind : m_route->get_element_kinds()) {
        int count = 0;
        // Advances in step with the loop over gids below, which checks that the pointer list and
        // the gid list of a kind have the same order.
        auto pointers = m_route->route_element_ptrs(kind).begin();
        // Starts at 0, which is below any routing gid because those carry bit 31, so the first
        // comparison needs no special case.
        MOLP_GID previous = 0;
        for (MOLP_GID gid : m_route->gids(kind)) {
            ++count;
            EXPECT_LT(previous, gid) << "in graph order";
            previous = gid;
            EXPECT_TRUE(seen.insert(gid).second);
            const MOLP_ROUTE_ELEMENT* e = m_route->get_route_element(gid);
            ASSERT_NE(e, nullptr);
            EXPECT_EQ(*pointers++, e);
            EXPECT_EQ(e->get_element_enum(), kind);
            EXPECT_EQ(e->get_global_id(), gid);
            // The round trip goes through the node number: gid to node, node to element, and node
            // back to gid by both overloads of get_global_id.
            const int node = m_route->get_node_id(MOLP_GRAPH_ROUTING, gid);
            EXPECT_EQ(m_graph->get_molp_route_element(static_cast<std::uint32_t>(node)), e);
            EXPECT_EQ(m_route->get_global_id(MOLP_GRAPH_ROUTING, node), gid);
            EXPECT_EQ(m_route->get_global_id(node), gid);
            EXPECT_EQ(m_route->get_dev_element_from_gid(gid), kind);
            // Names have to be unique over all kinds, since get_gid_by_name has nothing but the
            // text to go by.
            EXPECT_TRUE(names.insert(m_route->get_name(gid)).second) << m_route->get_name(gid);
            // The element's kind, tile and index find it, as its name does.
            EXPECT_EQ(m_route->get_gid_at(kind, e->get_x(), e->get_y(), e->get_index()), gid);
            EXPECT_EQ(m_route->get_gid_by_name(m_route->get_name(gid)), gid);
            // 0x10000 is one above 65535, the largest index a description may use. A lookup that
            // kept just the low 16 bits would take it for index 0 and wrongly find an element.
            EXPECT_EQ(m_route->get_gid_at(kind, e->get_x(), e->get_y(), 0x10000), MOLP_ILLEGAL_GID);
        }
        EXPECT_EQ(count, m_route->get_element_count(kind));
        const MOLP_PLACE_INFO* place = m_route->get_place_info();
        // Probes beside the grid on its four sides. A lookup that folded x and y into one number
        // without a range check could land on a neighbouring row or column; on KVS10, with its 12
        // columns, the third probe is x 13.
        for (const auto& [x, y] : {std::pair(-1, 0), std::pair(0, -1), std::pair(place->get_nx() + 1, 0),
                                   std::pair(0, place->get_ny() + 1)})
            EXPECT_EQ(m_route->get_gid_at(kind, x, y, 0), MOLP_ILLEGAL_GID) << kind << " at " << x << "," << y;
    }
    // Together with the uniqueness check above this shows that the lists by kind cover the graph:
    // no node is missing from them and none occurs twice.
    EXPECT_EQ(seen.size(), m_route->get_node_count());
    // A block's first port element is the first element it owns.
    std::map<MOLP_GID, MOLP_GID> first_owned;
    // Visits gids from low to high, and emplace keeps an entry that is already there, so the map
    // ends up with the lowest gid each block owns. Elements without an owner, such as wires, are
    // skipped.
    for (MOLP_GID gid : seen) {
        const MOLP_GID owner = m_route->get_blc_place_block_gid(gid);
        if (owner != MOLP_ILLEGAL_GID) first_owned.emplace(owner, gid);
    }
    ASSERT_FALSE(first_owned.empty());
    const MOLP_PLACE_INFO* place = m_route->get_place_info();
    // Runs one past the last block on purpose: that id owns nothing, so get_first_port_gid has to
    // answer MOLP_ILLEGAL_GID for it. The block lookup inside is guarded because no such block
    // exists.
    for (MOLP_GID block = 0; block <= place->get_num_blocks(); ++block) {
        const auto found = first_owned.find(block);
        EXPECT_EQ(m_route->get_first_port_gid(block), found == first_owned.end() ? MOLP_ILLEGAL_GID : found->second);
        if (block < place->get_num_blocks()) {
            EXPECT_EQ(place->get_place_block(block)->get_global_id(), block);
        }
    }
    // Ids that are not routing elements.
    const MOLP_GID beyond = molp_router_gid(m_route->get_node_count());
    // Three ways of not being a routing element: the illegal id, the first node number past the
    // end, and 5, which lacks bit 31 and so reads as a block id. Their fan-out range must be
    // empty, so that callers may iterate without checking first.
    for (MOLP_GID gid : {MOLP_ILLEGAL_GID, beyond, MOLP_GID(5)}) {
        EXPECT_EQ(m_route->get_route_element(gid), nullptr) << gid;
        EXPECT_EQ(m_route->get_node_id(gid), -1) << gid;
        EXPECT_EQ(m_route->begin_fanout_gids(gid), m_route->end_fanout_gids(gid));
    }
    EXPECT_EQ(m_route->get_global_id(static_cast<int>(m_route->get_node_count())), MOLP_ILLEGAL_GID);
    EXPECT_EQ(m_route->get_global_id(-1), MOLP_ILLEGAL_GID);
    EXPECT_EQ(m_route->get_element_count(9999), 0);
    EXPECT_TRUE(m_route->gids(9999).empty());
    EXPECT_EQ(m_route->get_gid_at(9999, 0, 0, 0), MOLP_ILLEGAL_GID);
    // Text a snapshot may hold that get_name never gives finds nothing; the
    // element named in it exists.
    const MOLP_GID some = *m_route->gids(*m_route->get_element_kinds().rbegin()).begin();
    // Its parts are used to spell names by hand, independently of get_name.
    const MOLP_ROUTE_ELEMENT* e = m_route->get_route_element(some);
    const std::string kind = place->get_element_name(e->get_element_enum());
    const std::string x = std::to_string(e->get_x()), y = std::to_string(e->get_y()), i = std::to_string(e->get_index());
    // The well-formed spelling has to work first; otherwise the rejections below would prove
    // nothing about the changes made to it.
    ASSERT_EQ(m_route->get_gid_by_name(kind + "_X" + x + "_Y" + y + "_I" + i), some);
    // Most entries differ from the valid name in one place: a leading zero, a plus sign, a
    // trailing blank, a missing or swapped part, an unknown kind, a number too large for 32 bits
    // or a negative index. Common string-to-number functions accept several of these, so the
    // lookup must compare more strictly than they do.
    for (const std::string& name : std::vector<std::string>{
             kind + "_X0" + x + "_Y" + y + "_I" + i, kind + "_X+" + x + "_Y" + y + "_I" + i,
          kind + "_X" + x + "_Y" + y + "_I" + i + " ", kind + "_X" + x + "_Y" + y, kind + "_Y" + y + "_X" + x + "_I" + i,
          "_X" + x + "_Y" + y + "_I" + i, kind + "x_X" + x + "_Y" + y + "_I" + i, kind + "_X" + x + "_Y" + y + "_I",
          kind + "_X99999999999_Y" + y + "_I" + i, kind + "_X" + x + "_Y" + y + "_I-1", std::string(), std::string("_X_Y_I")})
        EXPECT_EQ(m_route->get_gid_by_name(name), MOLP_ILLEGAL_GID) << name;
}

// Runs each MolpRoute test once per part. A part added here has to meet all the fixture's checks,
// among them having redundant edges and edges that leave past the first tile.
INSTANTIATE_TEST_SUITE_P(Parts, MolpRoute, ::testing::Values("KVS10", "MDS20"));

} // namespace

// Fixture for checks tied to KVS10's own layout, where literal tiles, port names and counts are
// expected. MolpRoute is the place for anything that should hold for other parts as well.
class MolpRouteKvs : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_die = molp_test_load_die("KVS10");
        ASSERT_NE(m_die, nullptr);
        m_route = m_die->get_route_info();
        m_place = m_die->get_place_info();
    }

    std::unique_ptr<MOLP_DIE_INFO> m_die;
    const MOLP_ROUTE_INFO* m_route = nullptr;
    const MOLP_PLACE_INFO* m_place = nullptr;
};

namespace {

TEST_F(MolpRouteKvs, WiresRunFromTheirDriverAndAreCutAtTheEdge)
{
    // x and y are the driver's tile and length counts that tile too. On the 12 by 8 grid a
    // three-tile wire starting at x 10 covers 10 and 11, so its length is 2, and one running down
    // from y 4 covers rows 4 to 0, so its length is 5.
    struct CASE {
        MOLP_ELEMENT kind;
        int x, y, direction, length;
    };
    // H3 and V3 wires, eight per tile and direction; H12 every 4th column,
    // driven from either end; V12 every 4th row, one each way.
    const CASE cases[] = {
        {271, 2, 3, 1, 3}, {271, 10, 3, 1, 2}, {271, 1, 0, 2, 2}, {273, 4, 0, 3, 1}, {273, 4, 6, 4, 2},
        {278, 0, 5, 8, 12}, {278, 8, 5, 8, 4}, {300, 3, 4, 4, 4}, {300, 3, 4, 3, 5}, {300, 3, 0, 3, 1},
    };
    for (const CASE& c : cases) {
        int found = 0;
        for (const MOLP_ROUTE_ELEMENT* e : m_route->route_element_ptrs(c.kind)) {
            // Direction is part of the filter because wires of one kind start at the same tile in
            // more than one direction, with different lengths near an edge.
            if (e->get_x() != c.x || e->get_y() != c.y || e->get_direction() != c.direction) continue;
            ++found;
            EXPECT_EQ(e->get_length(), c.length) << c.kind << " at " << c.x << "," << c.y;
            int dx = 0;
            int dy = 0;
            EXPECT_TRUE(m_route->get_driver_location(e->get_global_id(), &dx, &dy));
            EXPECT_EQ(std::make_pair(dx, dy), std::make_pair(c.x, c.y));
        }
        // Also fails when nothing matched, so a mistyped tile or direction cannot pass unnoticed.
        // The condition groups as (278 or 300) ? 1 : 8: one long wire per tile and direction,
        // eight short ones.
        EXPECT_EQ(found, c.kind == 278 || c.kind == 300 ? 1 : 8) << c.kind << " at " << c.x << "," << c.y;
    }
    int x = 0;
    int y = 0;
    // On failure the function still writes its outputs: x starts at 0 here and must come back as
    // -1, so callers must not count on an old value surviving.
    EXPECT_FALSE(m_route->get_driver_location(MOLP_ILLEGAL_GID, &x, &y));
    EXPECT_EQ(x, -1);
}

TEST_F(MolpRouteKvs, BlockPortsMapToTheirRoutingElements)
{
    // The third coordinate is -1 because a LAB stands alone on its tile and has no number there.
    const MOLP_GID lab = m_place->get_global_id(226, 4, 2, -1);
    const MOLP_PHYS_IMPL* impl = m_place->get_place_block(lab)->get_physical_implementation();
    const MOLP_BLK_PORT_INFO* out = impl->find_port("LABOUT");
    ASSERT_NE(out, nullptr);
    // Gives the port's gids as one range, while the valid-gid iterators below visit the bits one
    // by one. For LABOUT both must count 20.
    const MOLP_GID_RANGE range = out->get_gid_range(lab, m_route);
    ASSERT_EQ(range.size(), 20u);
    std::vector<MOLP_GID> valid(out->begin_valid_gids(lab, m_route), out->end_valid_gids(lab, m_route));
    ASSERT_EQ(valid.size(), 20u);
    // The position in the valid list is the bit number, so the entry at 7 has to be what the name
    // LABOUT[7] finds. The lookup must also agree whether the direction is stated or left open.
    for (int bit = 0; bit < 20; ++bit) {
        const MOLP_GID gid = valid[static_cast<std::size_t>(bit)];
        const std::string name = "LABOUT[" + std::to_string(bit) + "]";
        EXPECT_EQ(m_route->get_block_icd_port_gid(lab, MOLP_ICD_PORT_OUTPUT, name), gid);
        EXPECT_EQ(m_route->get_block_icd_port_gid(lab, MOLP_ICD_PORT_ANY, name), gid);
        EXPECT_EQ(m_route->get_blc_place_block_gid(gid), lab);
        const MOLP_ROUTE_ELEMENT* e = m_route->get_route_element(gid);
        EXPECT_EQ(e->get_element_enum(), 282);
        // The name made from kind and index is the port bit alone, without the tile, unlike the
        // full name that get_name gives for a gid.
        EXPECT_EQ(m_route->get_name(282, e->get_index()), name);
        // Null is passed for the outputs, so the call has to accept that and just report whether
        // the gid has a location.
        EXPECT_EQ(m_die->get_location_of_gid(gid, nullptr, nullptr, nullptr), true);
    }
    // Misdirected, unknown or out-of-range port bits name nothing.
    for (const auto& [type, name] : std::vector<std::pair<int, std::string>>{
             {MOLP_ICD_PORT_INPUT, "LABOUT[0]"}, {MOLP_ICD_PORT_OUTPUT, "LABOUT[20]"}, {MOLP_ICD_PORT_ANY, "NOPE"},
             {MOLP_ICD_PORT_ANY, "LABOUT[x]"}, {MOLP_ICD_PORT_ANY, "LABOUT["}}) {
        // LABOUT has bits 0 to 19, so bit 20 is the first one outside. The malformed indices must
        // be turned down as well, not read as bit 0.
        EXPECT_EQ(m_route->get_block_icd_port_gid(lab, type, name), MOLP_ILLEGAL_GID) << name;
    }
    // The carry-out takes the gid directly before LABOUT[0]. Reordering the LAB's ports in the
    // description would therefore shift gids.
    EXPECT_EQ(m_route->get_block_icd_port_gid(lab, MOLP_ICD_PORT_OUTPUT, "B_LABNCC"), range.first() - 1)
        << "ports are numbered in port order";
    // Ports of sub-blocks: an I/O input buffer drives the core.
    const MOLP_GID io = m_place->get_global_id(162, 0, 1, 0);
    // at(0) throws if the I/O block has no input buffer, which fails the test cleanly instead of
    // reading past an empty vector.
    const MOLP_GID inbuf = m_place->get_hierarchy_info()->get_child_blocks(io, 646, false).at(0);
    const MOLP_GID o = m_route->get_block_icd_port_gid(inbuf, MOLP_ICD_PORT_OUTPUT, "O");
    ASSERT_NE(o, MOLP_ILLEGAL_GID);
    EXPECT_GT(m_route->get_route_element(o)->get_fanout_size(), 0);
    // Wires belong to no block; a block without routed ports has no range.
    EXPECT_EQ(m_route->get_blc_place_block_gid(*m_route->gids(271).begin()), MOLP_ILLEGAL_GID);
    // Element 0 selects the leaf on the tile, here the LAB's first cell. The LAB owns the routed
    // outputs, so the cell itself has no first port element.
    const MOLP_GID cell = m_place->get_global_id(0, 4, 2, 0);
    EXPECT_EQ(m_route->get_first_port_gid(cell), MOLP_ILLEGAL_GID);
}

// A LAB's carry-out feeds only the carry-in of the LAB below it, and that
// carry-in is fed by nothing else; the bottom row ends the chain.
TEST_F(MolpRouteKvs, CarryOutFeedsOnlyTheNextLabsCarryIn)
{
    int links = 0;
    for (int i = 0; i < m_place->get_num_element(226); ++i) {
        const MOLP_GID lab = m_place->get_global_id(226, i);
        const MOLP_PLACE_BLOCK* block = m_place->get_place_block(lab);
        // The two LAB implementations name their carry ports differently, so the names are chosen
        // per block before any lookup.
        const bool mlab = block->get_physical_implementation()->get_type() == 393;
        const std::string out_port = mlab ? "B_MLABNCC" : "B_LABNCC";
        const std::string in_port = mlab ? "T_MLABNCC" : "T_LABNCC";
        const MOLP_GID out = m_route->get_block_icd_port_gid(lab, MOLP_ICD_PORT_OUTPUT, out_port);
        const MOLP_GID in = m_route->get_block_icd_port_gid(lab, MOLP_ICD_PORT_INPUT, in_port);
        ASSERT_NE(out, MOLP_ILLEGAL_GID) << i;
        ASSERT_NE(in, MOLP_ILLEGAL_GID) << i;
        EXPECT_EQ(m_route->get_route_element(in)->get_fanout_size(), 0) << "a carry-in drives nothing";
        const MOLP_ROUTE_ELEMENT* e = m_route->get_route_element(out);
        // Row 0 has no LAB beneath it. Leaving the iteration here also keeps the lookup below from
        // asking for row -1.
        if (block->get_y() == 0) {
            EXPECT_EQ(e->get_fanout_size(), 0) << "the chain ends at the bottom row";
            continue;
        }
        ASSERT_EQ(e->get_fanout_size(), 1) << out_port << " of LAB " << i;
        // The lookup in the lower LAB reuses this LAB's in_port, which works because a column
        // holds one implementation type from bottom to top. A column mixing both types would need
        // the name chosen again for the lower block.
        const MOLP_GID below = m_place->get_global_id(226, block->get_x(), block->get_y() - 1, -1);
        EXPECT_EQ(e->get_fanout(0), m_route->get_block_icd_port_gid(below, MOLP_ICD_PORT_INPUT, in_port));
        const MOLP_ROUTE_ELEMENT* next = m_route->get_route_element(e->get_fanout(0));
        // Exactly one fan-in, and it is the carry-out just followed, so the link is confirmed from
        // both ends.
        ASSERT_EQ(next->get_fanin_size(), 1);
        EXPECT_EQ(next->get_fanin(0), out);
        ++links;
    }
    // Without this the test would pass on a grid where each LAB sat in row 0 and no link was ever
    // checked.
    EXPECT_GT(links, 0);
    // The LAB's other outputs still reach the wires.
    const MOLP_GID lab = m_place->get_global_id(226, 4, 2, -1);
    const MOLP_GID labout = m_route->get_block_icd_port_gid(lab, MOLP_ICD_PORT_OUTPUT, "LABOUT[0]");
    // Checks that the rule for the carry ports did not narrow the LAB's ordinary outputs to a
    // single target.
    EXPECT_GT(m_route->get_route_element(labout)->get_fanout_size(), 1);
}

TEST_F(MolpRouteKvs, EdgesFallIntoTheTopLevelGraphs)
{
    // The first fan-out of each source kind whose target has the given kind.
    auto edge = [&](MOLP_ELEMENT from, MOLP_ELEMENT to) {
        // Returns the first match in graph order. Purely redundant edges are not looked at,
        // because the inner loop stops at get_fanout_size.
        for (MOLP_GID gid : m_route->gids(from)) {
            const MOLP_ROUTE_ELEMENT* e = m_route->get_route_element(gid);
            for (int i = 0; i < e->get_fanout_size(); ++i) {
                if (m_route->get_dev_element_from_gid(e->get_fanout(i)) == to) return std::make_pair(gid, e->get_fanout(i));
            }
        }
        // A pair of illegal gids means that no such edge exists; the caller asserts on it before
        // using the result.
        return std::make_pair(MOLP_ILLEGAL_GID, MOLP_ILLEGAL_GID);
    };
    struct CASE {
        MOLP_ELEMENT from, to;
        int graph;
    };
    // The graph follows from both ends of the edge and not from the target alone: kind 279 is
    // reached in MOLP_GRAPH_BLC from 282, in MOLP_GRAPH_FCD from 271 and in MOLP_GRAPH_CRF from
    // 310.
    const CASE cases[] = {{282, 279, MOLP_GRAPH_BLC}, {282, 271, MOLP_GRAPH_FCD}, {271, 279, MOLP_GRAPH_FCD},
                          {318, 311, MOLP_GRAPH_CRF}, {311, 315, MOLP_GRAPH_CRF}, {315, 310, MOLP_GRAPH_CRF}, {310, 279, MOLP_GRAPH_CRF}};
    for (const CASE& c : cases) {
        const auto [a, b] = edge(c.from, c.to);
        ASSERT_NE(a, MOLP_ILLEGAL_GID) << c.from << "->" << c.to;
        EXPECT_EQ(m_route->get_top_level_graph_from_edge(a, b), c.graph) << c.from << "->" << c.to;
        EXPECT_EQ(m_route->get_top_level_graph_from_edge(b, a), c.graph) << "either order names the edge";
    }
    // Two existing elements with no edge between them. The answer is then the whole routing graph,
    // the same as for an illegal gid, so that value means no particular graph was found.
    const MOLP_GID h3 = *m_route->gids(271).begin();
    const MOLP_GID gclk = *m_route->gids(318).begin();
    EXPECT_EQ(m_route->get_top_level_graph_from_edge(h3, gclk), MOLP_GRAPH_ROUTING) << "not an edge";
    EXPECT_EQ(m_route->get_top_level_graph_from_edge(h3, MOLP_ILLEGAL_GID), MOLP_GRAPH_ROUTING);
}

} // namespace

// MDS20 lists variants of LAB_RE (282) by tile-local index; other kinds and
// indices past the list have none.
TEST(MolpRouteVariants, ElementsAnswerTheirVariantByIndex)
{
    std::unique_ptr<MOLP_DIE_INFO> die = molp_test_load_die("MDS20");
    ASSERT_NE(die, nullptr);
    const MOLP_ROUTE_INFO* route = die->get_route_info();
    int variant = -1;
    EXPECT_TRUE(route->get_element_variant(282, 0, &variant));
    EXPECT_EQ(variant, 2);
    EXPECT_TRUE(route->get_element_variant(282, 1, &variant));
    EXPECT_EQ(variant, 1);
    // Reset so that the check after the two failing calls can show they leave the variable
    // untouched.
    variant = -1;
    EXPECT_FALSE(route->get_element_variant(282, 5, &variant));
    EXPECT_FALSE(route->get_element_variant(279, 0, &variant));
    EXPECT_EQ(variant, -1);
    int with_variant_1 = 0;
    // Counts the 282 elements apart from late ports. There are 41 to a LAB, so with three LABs
    // this would be 123, and 2 * 123 / 41 gives the 6 expected with variant 1; multiplying before
    // dividing keeps the division exact.
    int ported = 0;
    for (MOLP_GID gid : route->gids(282)) {
        // Late ports of the LABs are of kind 282 as well and would spoil the count of 41 per LAB.
        if (molp_gid_index(gid) >= route->get_first_late_port_node()) continue;
        ++ported;
        // The variant is compared only after a successful call, since a failed one leaves the
        // value of an earlier element in the variable.
        if (route->get_element_variant(282, route->get_route_element(gid)->get_index(), &variant) && variant == 1)
            ++with_variant_1;
    }
    // A LAB's 282 elements: its carry-out, twenty output drivers and twenty
    // cell outputs, which have no variant (its late ports aside).
    EXPECT_EQ(with_variant_1, 2 * ported / 41) << "two of a LAB's 41 LAB_RE";
}

// A rule that names only its source port: an MDS20 LAB's cell outputs reach
// only the LAB's own output drivers, which reach the wires and input lines
// of the ordinary rules but no other 282 element.
TEST(MolpRoutePortRules, CellOutputsOfAnMds20LabLeaveOnlyThroughTheLabsOutputDrivers)
{
    std::unique_ptr<MOLP_DIE_INFO> die = molp_test_load_die("MDS20");
    ASSERT_NE(die, nullptr);
    const MOLP_ROUTE_INFO* route = die->get_route_info();
    int cell_outputs = 0;
    for (MOLP_GID gid : route->gids(282)) {
        const MOLP_ROUTE_ELEMENT* e = route->get_route_element(gid);
        const std::string name = route->get_name(282, e->get_index());
        // rfind with start 0 can match at the very beginning only, so this is a test for the
        // prefix. Elements of kind 282 with other names, such as the carry-out, match neither
        // branch and are not checked.
        if (name.rfind("LAB_COUT", 0) == 0) {
            ++cell_outputs;
            EXPECT_EQ(e->get_fanin_size(), 0) << name;
            // Fatal, so a cell output with no way out fails here instead of skipping the loop
            // below.
            ASSERT_EQ(e->get_fanout_size(), 2) << name;
            for (int i = 0; i < e->get_fanout_size(); ++i) {
                const MOLP_ROUTE_ELEMENT* to = route->get_route_element(e->get_fanout(i));
                EXPECT_EQ(route->get_name(to->get_element_enum(), to->get_index()).rfind("LAB_OUT", 0), 0u) << name;
                // The driver's name alone would also fit one in another LAB, so the owning blocks
                // are compared too.
                EXPECT_EQ(route->get_blc_place_block_gid(e->get_fanout(i)), route->get_blc_place_block_gid(gid));
            }
        } else if (name.rfind("LAB_OUT", 0) == 0) {
            EXPECT_GT(e->get_fanin_size(), 0) << name;
            ASSERT_GT(e->get_fanout_size(), 0) << name;
            for (int i = 0; i < e->get_fanout_size(); ++i) {
                const int kind = static_cast<int>(route->get_route_element(e->get_fanout(i))->get_element_enum());
                // Kind 282 is not among the accepted targets, so an output driver that fed another
                // driver, or a cell output, would fail here.
                EXPECT_TRUE(kind == 272 || kind == 273 || kind == 279) << name << " -> " << kind;
            }
        }
    }
    EXPECT_GT(cell_outputs, 0);
}

// MDS20's clock sectors: one bank-level block at the corner of each clock
// region, holding no top-level block and placed nowhere, whose ports come
// after every other element. A sector's inputs are fed only by the region's
// clock rows (a rule naming only its target port), each drives two of the
// sector's outputs, and the outputs drive the region's spines.
TEST(MolpRoutePortRules, Mds20ClockRowsReachTheSpinesOnlyThroughTheirRegionsClockSector)
{
    std::unique_ptr<MOLP_DIE_INFO> die = molp_test_load_die("MDS20");
    ASSERT_NE(die, nullptr);
    const MOLP_ROUTE_INFO* route = die->get_route_info();
    const MOLP_PLACE_INFO* place = die->get_place_info();
    // The clock-control blocks' ports, added after the sectors, come later
    // still.
    const auto in_clock_control = [&](std::uint32_t node) {
        // A wire has no owner, so the illegal gid is ruled out before the hierarchy is asked.
        // Going up to the top-level block is needed because the ports belong to the clock buffers
        // inside the control block.
        const MOLP_GID owner = route->get_blc_place_block_gid(molp_router_gid(node));
        return owner != MOLP_ILLEGAL_GID &&
               place->get_place_block(place->get_hierarchy_info()->get_top_level_block(owner))->get_element_enum() ==
                   2310;
    };
    // The start values suit a minimum and a maximum: any index lowers first, and any node raises
    // others_last. If no 1632 element existed, first would stay at its largest value, and the
    // count of inputs at the end would fail instead.
    std::uint32_t first = ~0u, others_last = 0;
    for (MOLP_GID gid : route->gids(1632)) first = std::min(first, molp_gid_index(gid));
    for (std::uint32_t node = 0; node < route->get_node_count(); ++node)
        if (route->get_dev_element_from_gid(molp_router_gid(node)) != 1632 && !in_clock_control(node) &&
            node < route->get_first_late_port_node())
            others_last = std::max(others_last, node);
    EXPECT_GT(first, others_last) << "adding the sectors moved no other element";

    std::set<std::pair<int, int>> sectors;
    for (int i = 0; i < place->get_num_element(2300); ++i) {
        // Blocks of one kind are numbered from 0, so index i below get_num_element reaches each of
        // them.
        const MOLP_GID sector = place->get_global_id(static_cast<MOLP_ELEMENT>(2300), i);
        const MOLP_PLACE_BLOCK* block = place->get_place_block(sector);
        sectors.emplace(block->get_x(), block->get_y());
        EXPECT_TRUE(place->is_bank_block(sector));
        EXPECT_EQ(place->get_hierarchy_info()->get_first_child(sector), MOLP_ILLEGAL_GID);
    }
    // The four origins are the lower left corners of the regions, which meet at column 8 and row
    // 5.
    EXPECT_EQ(sectors, (std::set<std::pair<int, int>>{{0, 0}, {8, 0}, {0, 5}, {8, 5}}));
    int inputs = 0;
    for (MOLP_GID gid : route->gids(1632)) {
        const MOLP_ROUTE_ELEMENT* e = route->get_route_element(gid);
        const std::string name = route->get_name(1632, e->get_index());
        const MOLP_GID sector = route->get_blc_place_block_gid(gid);
        ASSERT_NE(sector, MOLP_ILLEGAL_GID) << name;
        // A sector lies under nothing, so its top-level block is itself. The index is compared
        // because the hierarchy answers with the plain block number.
        EXPECT_EQ(place->get_hierarchy_info()->get_top_level_block(sector), molp_gid_index(sector)) << name;
        // Multisets, because repetition counts: two outputs that shorten to the same text have to
        // be seen as two.
        std::multiset<std::string> from, to;
        for (auto it = route->begin_fanin_gids(gid); it != route->end_fanin_gids(gid); ++it)
            from.insert(place->get_element_name(route->get_dev_element_from_gid(*it | 0x80000000u)));
        for (auto it = route->begin_fanout_gids(gid); it != route->end_fanout_gids(gid); ++it) {
            // Sets bit 31, which marks a routing gid; on a gid that already has it this changes
            // nothing.
            const MOLP_GID target = *it | 0x80000000u;
            const MOLP_ROUTE_ELEMENT* t = route->get_route_element(target);
            // Cuts the name to eight characters, which drops the bit number: SCLK_OUT[3] and
            // SCLK_OUT[7] both become SCLK_OUT and can be compared with a fixed set.
            to.insert(route->get_name(t->get_element_enum(), t->get_index()).substr(0, 8));
            if (t->get_element_enum() == 1632) {
                EXPECT_EQ(route->get_blc_place_block_gid(target), sector) << name;
                EXPECT_EQ(route->get_top_level_graph_from_edge(gid, target), MOLP_GRAPH_BLC) << name;
            }
        }
        if (name.rfind("SCLK_IN[", 0) == 0) {
            ++inputs;
            EXPECT_FALSE(from.empty()) << name;
            // A count equal to the size means that no other kind is among the sources; the line
            // before makes sure there is at least one source.
            EXPECT_EQ(from.count("CORE_CLK_ROW"), from.size()) << name;
            EXPECT_EQ(to, (std::multiset<std::string>{"SCLK_OUT", "SCLK_OUT"})) << name;
        } else {
            // Kind 1632 has just these two port names, so whatever is not an input has to be an
            // output.
            EXPECT_EQ(name.rfind("SCLK_OUT[", 0), 0u) << name;
            EXPECT_EQ(from.count("SCLK_MUX"), from.size()) << name;
            ASSERT_FALSE(to.empty()) << name;
            for (const std::string& t : to) EXPECT_EQ(t.rfind("SPINE", 0), 0u) << name << " -> " << t;
        }
    }
    // The total over the four sectors together.
    EXPECT_EQ(inputs, 16);
    // The same rule seen from the other end: a clock row drives sector inputs and has no direct
    // way to a spine.
    for (MOLP_GID row : route->gids(1622))
        for (auto it = route->begin_fanout_gids(row); it != route->end_fanout_gids(row); ++it)
            EXPECT_EQ(route->get_dev_element_from_gid(*it | 0x80000000u), 1632);
}

// MDS20's clock-control blocks: late top-level blocks in the centre I/O
// column at the corners of the two right clock regions. They come after
// every other block and their ports after every other element, so the part
// without them has the same blocks and elements under the same gids, and its
// elements keep their edges (wires that pass a block only gain edges into
// it). Each holds four clock buffers, the part's only clock-buffer sites,
// stacked after the tile's I/O-PLL cells; the buffers take their inputs from
// the horizontal wires passing the tile and drive the wires and the clock
// rows of the region at whose corner they sit.
TEST(MolpLateBlocks, Mds20ClockControlBlocksAreSitesNumberedAfterEveryOtherBlockAndElement)
{
    const std::unique_ptr<MOLP_DIE_INFO> die = molp_test_load_die("MDS20");
    ASSERT_NE(die, nullptr);
    // Builds the comparison part from the description itself, so the two dies differ only by the
    // entries removed below.
    nlohmann::json description = nlohmann::json::parse(molp_test_read(molp_description_path("MDS20")));
    description.erase("late_blocks");
    // The late ports come after the late blocks' ports: left out of both.
    description.erase("late_ports");
    // Late connections name late ports, so they have to go together with the ports; a connection
    // to a port that is not declared is refused on loading.
    description["routing"].erase("late_connections");
    // A reference, so that erasing rules changes the description which is written out below.
    auto& rules = description["routing"]["connections"];
    rules.erase(std::remove_if(rules.begin(), rules.end(),
                               [](const nlohmann::json& rule) {
                                   // Rules that mention the clock buffers go as well, because 434
                                   // exists only inside the removed blocks. A rule without one of
                                   // these members reads as 0 and is kept.
                                   return rule.value("to_block", 0) == 434 || rule.value("from_block", 0) == 434;
                               }),
                rules.end());
    MOLP_TEST_FOLDER folder;
    MOLP_DIE_INFO without("MDS20");
    ASSERT_TRUE(without.load(MOLP_DIE_DATA_TIMING, folder.write("MDS20.molp.json", description.dump(1))));

    const MOLP_PLACE_INFO* place = die->get_place_info();
    const MOLP_PLACE_INFO* old_place = without.get_place_info();
    // Two clock-control blocks, each with its four buffers, add ten blocks.
    ASSERT_EQ(place->get_num_blocks(), old_place->get_num_blocks() + 2 * (1 + 4));
    for (std::size_t b = 0; b < old_place->get_num_blocks(); ++b) {
        const MOLP_PLACE_BLOCK* x = place->get_place_block(static_cast<MOLP_GID>(b));
        const MOLP_PLACE_BLOCK* y = old_place->get_place_block(static_cast<MOLP_GID>(b));
        // Compares what makes up a block's identity under the same gid. A late block inserted
        // earlier would shift the blocks after it and fail here at the first one.
        ASSERT_EQ(std::make_tuple(x->get_element_enum(), x->get_x(), x->get_y(), x->get_z(), x->get_level()),
                  std::make_tuple(y->get_element_enum(), y->get_x(), y->get_y(), y->get_z(), y->get_level()))
            << "block " << b;
    }
    const MOLP_ROUTE_INFO* route = die->get_route_info();
    const MOLP_ROUTE_INFO* old_route = without.get_route_info();
    // Strictly greater, because the clock-control ports lie between the last older node and the
    // first late port.
    ASSERT_GT(route->get_first_late_port_node(), old_route->get_node_count());
    for (std::uint32_t node = 0; node < old_route->get_node_count(); ++node) {
        const MOLP_GID gid = molp_router_gid(node);
        const MOLP_ROUTE_ELEMENT* x = route->get_route_element(gid);
        const MOLP_ROUTE_ELEMENT* y = old_route->get_route_element(gid);
        ASSERT_EQ(std::make_tuple(x->get_element_enum(), x->get_x(), x->get_y(), x->get_index()),
                  std::make_tuple(y->get_element_enum(), y->get_x(), y->get_y(), y->get_index()))
            << old_route->get_name(gid);
        // Edge lists are copied from both dies so they can be compared by position: older edges
        // must keep their place at the front, not merely still be present.
        const std::vector<MOLP_GID> before(old_route->begin_fanout_gids(gid), old_route->end_fanout_gids(gid));
        std::vector<MOLP_GID> after(route->begin_fanout_gids(gid), route->end_fanout_gids(gid));
        // Fan-outs of the older element: the same, then the ones into the
        // new blocks.
        ASSERT_GE(after.size(), before.size()) << old_route->get_name(gid);
        // The three-iterator form of std::equal reads as many entries of after as before has,
        // which the size check ahead of it makes valid.
        EXPECT_TRUE(std::equal(before.begin(), before.end(), after.begin())) << old_route->get_name(gid);
        for (std::size_t i = before.size(); i < after.size(); ++i)
            EXPECT_GE(molp_gid_index(after[i]), old_route->get_node_count()) << old_route->get_name(gid);
    }

    // Two blocks with four buffers each.
    EXPECT_EQ(place->get_num_element(434), 8) << "clock buffers sit only in the clock-control blocks";
    std::set<std::pair<int, int>> tiles;
    for (int i = 0; i < place->get_num_element(2310); ++i) {
        const MOLP_GID gid = place->get_global_id(static_cast<MOLP_ELEMENT>(2310), i);
        const MOLP_PLACE_BLOCK* block = place->get_place_block(gid);
        // The block belongs to the numbers added at the end, past the last block of the part
        // without it.
        EXPECT_GE(molp_gid_index(gid), old_place->get_num_blocks());
        EXPECT_FALSE(block->is_contained());
        EXPECT_FALSE(place->is_bank_block(gid));
        EXPECT_EQ(place->get_hierarchy_info()->get_top_level_block(gid), molp_gid_index(gid));
        // The tile's two I/O-PLL cells take z 0 and 1, so the control block stacked on them is
        // number 2.
        EXPECT_EQ(block->get_z(), 2) << "after the tile's two I/O-PLL cells";
        const auto covering = place->get_top_level_blocks_at_coordinate(block->get_x(), block->get_y());
        EXPECT_NE(std::find(covering.begin(), covering.end(), gid), covering.end());
        tiles.emplace(block->get_x(), block->get_y());
        const std::vector<MOLP_GID> buffers = place->get_hierarchy_info()->get_child_blocks(gid, 0, false);
        ASSERT_EQ(buffers.size(), 4u);
        for (std::size_t k = 0; k < buffers.size(); ++k) {
            const MOLP_PLACE_BLOCK* buffer = place->get_place_block(buffers[k]);
            EXPECT_EQ(buffer->get_element_enum(), 434);
            // Leaves on a tile are numbered through all its stacked blocks. The two I/O-PLL cells
            // use 0 to 11, so the four buffers get 12 to 15.
            EXPECT_EQ(buffer->get_z(), 12 + static_cast<int>(k)) << "after the I/O-PLL cells' twelve sub-blocks";
            EXPECT_EQ(place->get_global_id(0, buffer->get_x(), buffer->get_y(), buffer->get_z()), buffers[k])
                << "a site of placement";
            const MOLP_PHYS_IMPL* impl = buffer->get_physical_implementation();
            for (const char* port : {"INCLK", "OUTCLK"}) {
                const MOLP_BLK_PORT_INFO* info = impl->find_port(port);
                ASSERT_NE(info, nullptr);
                for (MOLP_GID bit : std::vector<MOLP_GID>(info->begin_valid_gids(buffers[k], route),
                                                          info->end_valid_gids(buffers[k], route))) {
                    EXPECT_GE(molp_gid_index(bit), old_route->get_node_count());
                    // Sets, since only the kinds matter here: a port bit fed by many wires of kind
                    // 272 still gives one entry.
                    std::set<int> from, to;
                    for (auto it = route->begin_fanin_gids(bit); it != route->end_fanin_gids(bit); ++it)
                        from.insert(route->get_dev_element_from_gid(*it | 0x80000000u));
                    for (auto it = route->begin_fanout_gids(bit); it != route->end_fanout_gids(bit); ++it)
                        to.insert(route->get_dev_element_from_gid(*it | 0x80000000u));
                    // INCLK bits only receive and OUTCLK bits only drive, so the opposite
                    // direction has to be empty in both cases. The graph holds no edge through the
                    // buffer itself.
                    if (std::string(port) == "INCLK") {
                        EXPECT_EQ(from, std::set<int>{272}) << route->get_name(bit);
                        EXPECT_TRUE(to.empty()) << route->get_name(bit);
                    } else {
                        EXPECT_TRUE(from.empty()) << route->get_name(bit);
                        EXPECT_EQ(to, (std::set<int>{272, 273, 1622})) << route->get_name(bit);
                    }
                }
            }
        }
    }
    // Both tiles are in column 8, one at the lower left corner of each right-hand region.
    // Collecting them in a set makes the check independent of the order of the blocks.
    EXPECT_EQ(tiles, (std::set<std::pair<int, int>>{{8, 0}, {8, 5}}));
}

// KVS10's LAB-output buffers are marked late: they come after every other
// element, the ports of bank-level blocks among them, and belong to no
// block. Each LAB output drives one buffer of its tile; a buffer runs one
// tile to the right and feeds lines of the LAB there.
TEST_F(MolpRouteKvs, LateWiresComeLastAndCarryLabOutputsToTheNextLab)
{
    const MOLP_ROUTE_INFO::GID_RANGE buffers = m_route->gids(267);
    ASSERT_FALSE(buffers.empty());
    std::uint32_t first = ~0u, others_last = 0;
    for (MOLP_GID gid : buffers) first = std::min(first, molp_gid_index(gid));
    // Stops before the late ports, which have higher numbers. Any other kind counts among the
    // others, the row clocks of kind 311 included, so those have to come before the buffers as
    // well.
    for (std::uint32_t node = 0; node < m_route->get_first_late_port_node(); ++node) {
        const MOLP_GID gid = molp_router_gid(node);
        if (m_route->get_dev_element_from_gid(gid) != 267) others_last = std::max(others_last, node);
    }
    EXPECT_GT(first, others_last) << "only the late ports follow the late wires";
    const MOLP_GID lab = m_place->get_global_id(226, 1, 2, -1);
    const MOLP_PHYS_IMPL* impl = m_place->get_place_block(lab)->get_physical_implementation();
    const MOLP_BLK_PORT_INFO* out = impl->find_port("LABOUT");
    ASSERT_NE(out, nullptr);
    // The valid-gid iterators are copied into a vector first, so the checks run over a plain list
    // of the twenty output bits.
    for (MOLP_GID port : std::vector<MOLP_GID>(out->begin_valid_gids(lab, m_route), out->end_valid_gids(lab, m_route))) {
        int buffers_fed = 0;
        for (auto it = m_route->begin_fanout_gids(port); it != m_route->end_fanout_gids(port); ++it) {
            const MOLP_GID to = *it | 0x80000000u;
            if (m_route->get_dev_element_from_gid(to) != 267) continue;
            ++buffers_fed;
            const MOLP_ROUTE_ELEMENT* buffer = m_route->get_route_element(to);
            EXPECT_EQ(std::make_pair(buffer->get_x(), buffer->get_y()), std::make_pair(1, 2));
            // A length of 2 covers the driver's tile, x 1, and the one to its right, which is why
            // the lines it feeds are expected at x 2.
            EXPECT_EQ(buffer->get_length(), 2);
            EXPECT_EQ(m_route->get_blc_place_block_gid(to), MOLP_ILLEGAL_GID);
            int lines = 0;
            for (auto line = m_route->begin_fanout_gids(to); line != m_route->end_fanout_gids(to); ++line) {
                const MOLP_GID l = *line | 0x80000000u;
                EXPECT_EQ(m_route->get_dev_element_from_gid(l), 279);
                EXPECT_EQ(m_route->get_route_element(l)->get_x(), 2);
                ++lines;
            }
            // Two lines per buffer is a number set by the connection rule, so a change of that
            // rule in the description shows up here.
            EXPECT_EQ(lines, 2);
        }
        // Exactly one: neither an output left without a buffer nor one that takes two is accepted.
        EXPECT_EQ(buffers_fed, 1);
    }
}

// MDS20's LVDS banks are also top-level blocks of their first tile, and the
// names the configuration-bit device gives ports ("io_3_ibuf_buffer_out" on
// a bank, "clkbuf_2_comb_out" on a clock-control block) find the port bits
// of the right member or cell.
TEST(MolpIcdPorts, Mds20BanksAndClockControlsAnswerConfigurationBitNames)
{
    const std::unique_ptr<MOLP_DIE_INFO> die = molp_test_load_die("MDS20");
    ASSERT_NE(die, nullptr);
    const MOLP_PLACE_INFO* place = die->get_place_info();
    const MOLP_ROUTE_INFO* route = die->get_route_info();
    const MOLP_PLACE_BLOCK_HIERARCHY_INFO* tree = place->get_hierarchy_info();

    const std::vector<MOLP_GID> tops = place->get_top_level_blocks_at_coordinate(0, 5);
    ASSERT_FALSE(tops.empty());
    // The bank is listed after the ordinary blocks of the tile, so back() finds it. Callers that
    // take the front entry still get a grid block.
    const MOLP_GID bank = tops.back();
    EXPECT_TRUE(place->is_bank_block(bank));
    EXPECT_EQ(place->get_place_block(bank)->get_element_enum(), 1393);
    // Not a site: the blocks by origin and the next tile's blocks stay as they were.
    for (MOLP_GID gid : place->get_blocks_at_coordinate(0, 5, 1393)) EXPECT_NE(gid, bank);
    for (MOLP_GID gid : place->get_top_level_blocks_at_coordinate(0, 6)) EXPECT_FALSE(place->is_bank_block(gid));

    // The ten I/O blocks in child order. The number in a name such as io_3 is the position in this
    // list, so io_9 is the last valid one and io_10 must find nothing.
    const std::vector<MOLP_GID> members = tree->get_child_blocks(bank, 162, false);
    ASSERT_EQ(members.size(), 10u);
    const auto port_gid = [&](MOLP_GID block, MOLP_ELEMENT element, const char* port) {
        // Element 0 means that the port is on the block itself; otherwise the first sub-block of
        // that kind is used, and at(0) throws if there is none.
        const MOLP_GID sub = element == 0 ? block : tree->get_child_blocks(block, element, false).at(0);
        return route->get_block_icd_port_gid(sub, MOLP_ICD_PORT_ANY, port);
    };
    struct CASE {
        const char* name;
        int type;
        MOLP_ELEMENT element;
        const char* port;
    };
    // Pairs each configuration-bit name with the port it stands for inside the member. Two names
    // can lead to different bits of one port: ibuf_data goes to I, ibuf_ndata to I[1].
    for (const CASE& c : std::vector<CASE>{{"io_3_ibuf_buffer_out", MOLP_ICD_PORT_OUTPUT, 646, "O"},
                                           {"io_3_ibuf_data", MOLP_ICD_PORT_INPUT, 646, "I"},
                                           {"io_3_ibuf_ndata", MOLP_ICD_PORT_INPUT, 646, "I[1]"},
                                           {"io_3_obuf_buffer_in", MOLP_ICD_PORT_INPUT, 647, "I"},
                                           {"io_3_obuf_output_enable", MOLP_ICD_PORT_INPUT, 647, "I[1]"},
                                           {"io_3_pad_out", MOLP_ICD_PORT_OUTPUT, 649, "PADOUT"}}) {
        const MOLP_GID expected = port_gid(members[3], c.element, c.port);
        // Without this, two failed lookups would compare as equal and the case would pass.
        ASSERT_NE(expected, MOLP_ILLEGAL_GID) << c.name;
        // The bank has to pass the request down to member 3 and give the same gid as asking that
        // member's sub-block directly, with the direction stated and with it left open.
        EXPECT_EQ(route->get_block_icd_port_gid(bank, c.type, c.name), expected) << c.name;
        EXPECT_EQ(route->get_block_icd_port_gid(bank, MOLP_ICD_PORT_ANY, c.name), expected) << c.name;
    }
    // The wrong direction, a member past the bank's or an unknown name: none.
    for (const char* name : {"io_3_ibuf_buffer_out", "io_10_pad_out", "io_3_nope", "io__pad_out", "io_3"})
        EXPECT_EQ(route->get_block_icd_port_gid(bank, MOLP_ICD_PORT_INPUT, name), MOLP_ILLEGAL_GID) << name;

    const MOLP_GID control = place->get_global_id(2310, 0);
    const std::vector<MOLP_GID> buffers = tree->get_child_blocks(control, 434, false);
    ASSERT_EQ(buffers.size(), 4u);
    // The number in clkbuf_n picks the nth buffer of the control block in child order, just as
    // io_n picks a bank member.
    for (int n = 0; n < 4; ++n) {
        const std::string name = "clkbuf_" + std::to_string(n) + "_comb_out";
        EXPECT_EQ(route->get_block_icd_port_gid(control, MOLP_ICD_PORT_OUTPUT, name),
                  port_gid(buffers[static_cast<std::size_t>(n)], 0, "OUTCLK"))
            << name;
    }
    // Asked on the buffer itself the name has no clkbuf_n part, since the cell is already chosen.
    EXPECT_EQ(route->get_block_icd_port_gid(buffers[1], MOLP_ICD_PORT_OUTPUT, "comb_out"),
              port_gid(buffers[1], 0, "OUTCLK"));
}

namespace {

// The edge bytes as the graph reads them: 3-byte ids up to the largest
// node id, and fan-ins as differences of one to four bytes either way.
TEST(MolpEdgeBytes, IdsAndDifferencesReadBackWholeRange)
{
    // Smallest and largest ids, plus 0x12345, whose three bytes all differ, so a wrong byte order
    // would show.
    const std::vector<std::uint32_t> ids = {0, 1, 0x12345, MOLP_MAX_ROUTE_NODES - 1};
    // Chosen for the steps between neighbours. From the base 1000 they begin with +5, -1000 and
    // +0x7FFFFF, which take one, two and four bytes, and both signs occur.
    const std::vector<std::uint32_t> sources = {1005, 5, 5 + 0x7FFFFF, 0x7FFF, MOLP_MAX_ROUTE_NODES - 1, 0};
    const std::uint32_t base = 1000;
    std::vector<std::uint8_t> bytes;
    // Lowest byte first: 0x12345 is stored as 45, 23, 01.
    for (std::uint32_t id : ids)
        for (int b = 0; b < 3; ++b) bytes.push_back(static_cast<std::uint8_t>(id >> (8 * b)));
    // Both encodings share one buffer; the coded fan-ins start right after the fixed ids, here at
    // byte 12.
    const std::size_t fanins_at = bytes.size();
    // The first difference is taken from the base and each later one from the source before it, so
    // a reader has to decode the list from its start to reach an entry.
    std::int64_t previous = base;
    std::vector<std::size_t> widths;
    for (std::uint32_t source : sources) {
        // Signed 64-bit arithmetic, since subtracting the unsigned ids directly would wrap around
        // for a step downwards.
        const std::int64_t delta = std::int64_t(source) - previous;
        // Folds the sign into the lowest bit so that small steps either way stay short: d becomes
        // 2d, and -d becomes 2d - 1. Thus +5 gives 10 and -1000 gives 1999.
        std::uint64_t value = delta < 0 ? (std::uint64_t(-delta) << 1) - 1 : std::uint64_t(delta) << 1;
        const std::size_t before = bytes.size();
        do {
            // Seven bits per byte, lowest first, with the top bit set while more follow. 1999
            // becomes CF, 0F: its low seven bits are 4F plus the marker, and 1999 >> 7 is 15. The
            // loop tests at its end, so a difference of 0 would still write one byte.
            bytes.push_back(static_cast<std::uint8_t>((value & 0x7F) | (value >= 0x80 ? 0x80 : 0)));
            value >>= 7;
        } while (value != 0);
        widths.push_back(bytes.size() - before);
        previous = source;
    }
    // Makes sure the chosen sources really reach both ends of the range of widths; changing the
    // list could otherwise shrink what is tested.
    EXPECT_EQ(*std::max_element(widths.begin(), widths.end()), 4u);
    EXPECT_EQ(*std::min_element(widths.begin(), widths.end()), 1u);
    // Adds four bytes after the last difference. At 0xFF they have all their bits set, so any of
    // them taken into a value would spoil the ids read back.
    bytes.resize(bytes.size() + 4, 0xFF);

    // For fixed ids the pointer given is that of the entry itself, so the end iterator points 3 *
    // 4 = 12 bytes further on. The coded iterators below both get the start of the list and differ
    // in position alone.
    std::vector<MOLP_GID> read(MOLP_EDGE_ITERATOR::fixed(bytes.data(), 0),
                               MOLP_EDGE_ITERATOR::fixed(bytes.data() + 3 * ids.size(), std::uint32_t(ids.size())));
    ASSERT_EQ(read.size(), ids.size());
    for (std::size_t i = 0; i < ids.size(); ++i) EXPECT_EQ(read[i], molp_router_gid(ids[i])) << i;

    const auto count = static_cast<std::uint32_t>(sources.size());
    const auto first = MOLP_EDGE_ITERATOR::coded(bytes.data() + fanins_at, base, 0, count);
    const auto last = MOLP_EDGE_ITERATOR::coded(bytes.data() + fanins_at, base, count, count);
    // The distance comes from the positions, so it is known without decoding the bytes between.
    EXPECT_EQ(last - first, std::ptrdiff_t(count));
    read.assign(first, last);
    ASSERT_EQ(read.size(), sources.size());
    for (std::size_t i = 0; i < sources.size(); ++i) EXPECT_EQ(read[i], molp_router_gid(sources[i])) << i;
}

// Both parts' LABs carry late ports: outputs LABOUTT/LABOUTB at indices 94
// to 133 and the register inputs LEIM* at 134 + the register's input
// number (0 to 79, stepping 8 per port). They come after every other
// element and leave every older element, its gids and its edges, as they
// were; their edges are late edges only, which mirror each other.
class MolpLatePorts : public ::testing::TestWithParam<std::string> {};

// Loads the part with and without its late ports and shows that the older nodes are identical,
// then checks the late edges as a whole and finally the ports of one LAB in full.
TEST_P(MolpLatePorts, LabsGetLatePortsThatLeaveTheGraphAsItWas)
{
    const std::string part = GetParam();
    const std::unique_ptr<MOLP_DIE_INFO> die = molp_test_load_die(part);
    ASSERT_NE(die, nullptr);
    nlohmann::json description = nlohmann::json::parse(molp_test_read(molp_description_path(part)));
    ASSERT_TRUE(description.contains("late_ports"));
    // The late blocks stay in both dies here, so the difference is the late ports alone.
    description.erase("late_ports");
    description["routing"].erase("late_connections");
    MOLP_TEST_FOLDER folder;
    MOLP_DIE_INFO without(part);
    ASSERT_TRUE(without.load(MOLP_DIE_DATA_TIMING, folder.write(part + ".molp.json", description.dump(1))));
    const MOLP_ROUTE_INFO* route = die->get_route_info();
    const MOLP_ROUTE_INFO* old_route = without.get_route_info();
    const MOLP_PLACE_INFO* place = die->get_place_info();
    const int labs = place->get_num_element(226);
    ASSERT_GT(labs, 0);
    // The late ports begin exactly where the smaller graph ends and, by the next line, run to the
    // end of the graph, so no other element can be hidden among them.
    ASSERT_EQ(route->get_first_late_port_node(), old_route->get_node_count());
    ASSERT_EQ(route->get_late_port_node_end(), route->get_node_count());
    // Per LAB two outputs of 20 bits and four register inputs of 10 bits, 80 new nodes.
    ASSERT_EQ(route->get_node_count() - old_route->get_node_count(), std::uint32_t(labs) * (40 + 40));
    for (std::uint32_t node = 0; node < old_route->get_node_count(); ++node) {
        const MOLP_GID gid = molp_router_gid(node);
        const MOLP_ROUTE_ELEMENT* x = route->get_route_element(gid);
        const MOLP_ROUTE_ELEMENT* y = old_route->get_route_element(gid);
        ASSERT_EQ(std::make_tuple(x->get_element_enum(), x->get_x(), x->get_y(), x->get_index()),
                  std::make_tuple(y->get_element_enum(), y->get_x(), y->get_y(), y->get_index()));
        // The four-iterator form also compares lengths. Here an older element may not gain a
        // single edge, not even towards a late port, because those edges are kept in lists of
        // their own.
        ASSERT_TRUE(std::equal(route->begin_fanout_gids(gid), route->end_fanout_gids(gid),
                               old_route->begin_fanout_gids(gid), old_route->end_fanout_gids(gid)))
            << route->get_name(gid);
        ASSERT_TRUE(std::equal(route->begin_fanin_gids(gid), route->end_fanin_gids(gid),
                               old_route->begin_fanin_gids(gid), old_route->end_fanin_gids(gid)))
            << route->get_name(gid);
        ASSERT_EQ(route->get_blc_place_block_gid(gid), old_route->get_blc_place_block_gid(gid));
    }
    const std::set<int> short_wires = part == "MDS20" ? std::set<int>{272, 273} : std::set<int>{271, 273};
    std::map<std::pair<MOLP_GID, MOLP_GID>, int> late_out, late_in;
    for (std::uint32_t node = 0; node < route->get_node_count(); ++node) {
        const MOLP_GID gid = molp_router_gid(node);
        // The late lists come as a pair of pointers, begin and end, and are empty for elements
        // without late edges, so the loop needs no check of its own.
        for (auto [at, end] = route->get_late_fanouts(gid); at != end; ++at) ++late_out[{gid, *at}];
        for (auto [at, end] = route->get_late_fanins(gid); at != end; ++at) ++late_in[{*at, gid}];
    }
    EXPECT_EQ(late_out, late_in);
    // Equality of the maps would still hold if an edge were doubled on both sides, so the count of
    // 1 is checked separately.
    for (const auto& [edge, count] : late_out) EXPECT_EQ(count, 1) << route->get_name(edge.first);

    const MOLP_GID lab = place->get_global_id(226, 0);
    const MOLP_PLACE_BLOCK* block = place->get_place_block(lab);
    // One LAB stands for the others; their number of late ports was covered by the node count
    // above.
    const std::vector<MOLP_GID> ports = route->get_late_port_gids(lab);
    ASSERT_EQ(ports.size(), 80u);
    const std::vector<std::string> leims = part == "MDS20"
                                               ? std::vector<std::string>{"LEIME0", "LEIME1", "LEIMF0", "LEIMF1"}
                                               : std::vector<std::string>{"LEIME", "LEIMA", "LEIMB", "LEIMF"};
    // Index of bit 0 for each name in leims, in the same order: 134 plus the input's offset within
    // its group of eight. On KVS10 LEIMA has offset 3 and so starts at 137.
    const std::vector<int> leim_first = part == "MDS20" ? std::vector<int>{134, 135, 140, 141}
                                                        : std::vector<int>{134, 137, 138, 141};
    std::map<std::string, int> expected; // name -> index
    // The LAB outputs start at 90 on MDS20, 94 on KVS10.
    const int first_output = part == "MDS20" ? 90 : 94;
    // LABOUTB follows the 20 bits of LABOUTT. On KVS10 LABOUTB[19] gets 94 + 20 + 19 = 133, just
    // below the first register input at 134.
    for (int k = 0; k < 20; ++k) {
        expected["LABOUTT[" + std::to_string(k) + "]"] = first_output + k;
        expected["LABOUTB[" + std::to_string(k) + "]"] = first_output + 20 + k;
    }
    // Bits of one port lie eight apart, so the ports interleave without meeting. LEIMF[9] on KVS10
    // is 141 + 72 = 213, which is 134 + 79, the last input.
    for (std::size_t p = 0; p < leims.size(); ++p)
        for (int bit = 0; bit < 10; ++bit) expected[leims[p] + "[" + std::to_string(bit) + "]"] = leim_first[p] + 8 * bit;
    std::map<std::string, int> found;
    for (const MOLP_GID gid : ports) {
        const MOLP_ROUTE_ELEMENT* e = route->get_route_element(gid);
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(e->get_element_enum(), 282);
        EXPECT_EQ(std::make_pair(e->get_x(), e->get_y()), std::make_pair(block->get_x(), block->get_y()));
        EXPECT_EQ(route->get_blc_place_block_gid(gid), lab);
        EXPECT_EQ(route->get_location_id(gid), lab);
        // A walk over the ordinary fan-ins and fan-outs does not reach a late port at all; its
        // connections are seen only through get_late_fanins and get_late_fanouts.
        EXPECT_EQ(route->begin_fanout_gids(gid), route->end_fanout_gids(gid)) << "no edge of the graph's own";
        EXPECT_EQ(route->begin_fanin_gids(gid), route->end_fanin_gids(gid));
        int type = -1;
        std::string name;
        ASSERT_TRUE(route->get_port_of_element(282, e->get_index(), &type, &name));
        EXPECT_EQ(route->get_name(282, e->get_index()), name);
        found[name] = e->get_index();
        // The direction is taken from the name and then compared with the type the route
        // information reports, so the two have to agree.
        const bool input = name.rfind("LEIM", 0) == 0;
        EXPECT_EQ(type, input ? MOLP_ICD_PORT_INPUT : MOLP_ICD_PORT_OUTPUT) << name;
        // A register input is reached from its LAB's input lines; a late
        // output reaches the short wires starting at its tile.
        const auto [first, last] = input ? route->get_late_fanins(gid) : route->get_late_fanouts(gid);
        EXPECT_GT(last - first, 0) << name;
        for (const MOLP_GID* at = first; at != last; ++at) {
            const MOLP_ROUTE_ELEMENT* other = route->get_route_element(*at);
            // The sources of a register input are lines of its own LAB. A wire belongs to no
            // block, so for an output the kind is checked instead.
            if (input) EXPECT_EQ(route->get_blc_place_block_gid(*at), lab) << name;
            else EXPECT_EQ(short_wires.count(other->get_element_enum()), 1u) << name;
            EXPECT_EQ(std::make_pair(other->get_x(), other->get_y()), std::make_pair(e->get_x(), e->get_y()));
            // Bites for inputs, whose sources must be of kind 279. For an output the kind is
            // compared with itself, since the short wires were already checked above.
            EXPECT_EQ(other->get_element_enum(), input ? 279 : other->get_element_enum()) << name;
        }
        // The other direction has to be empty: nothing in the graph drives a late output, and a
        // register input drives nothing further.
        const auto [none, none_end] = input ? route->get_late_fanouts(gid) : route->get_late_fanins(gid);
        EXPECT_EQ(none, none_end) << name;
    }
    // With 80 ports and 80 expected names, a name given twice would leave another one missing, so
    // this also proves the names unique.
    EXPECT_EQ(found, expected);
    // The names the ordinary port bits give are unchanged.
    std::string name;
    // Null is accepted for the type when just the name is wanted.
    ASSERT_TRUE(route->get_port_of_element(282, 1, nullptr, &name));
    EXPECT_EQ(name, part == "MDS20" ? "LAB_OUT[0]" : "LABOUT[0]");
    // The index right below the first late output belongs to no port, so the call has to report
    // failure there and not the nearest port.
    EXPECT_FALSE(route->get_port_of_element(282, first_output - 1, nullptr, &name));
}

INSTANTIATE_TEST_SUITE_P(Parts, MolpLatePorts, ::testing::Values("KVS10", "MDS20"));

// Late ports and late connections are checked like the rest of the file.
TEST(MolpLatePorts, FaultsNameTheEntry)
{
    // A plain TEST, so it has no parameter in spite of sharing the fixture's name. Only KVS10 is
    // patched, and the paths below count on the order of its entries.
    const nlohmann::json base = nlohmann::json::parse(molp_test_read(molp_description_path("KVS10")));
    // Each patch breaks one rule, and fault is a piece of the message expected for it. For the
    // index limit, 4000 bits at a step of 20 reach 3999 * 20 = 79980 even from index 0, beyond
    // 65535.
    const struct {
        const char* patch;
        const char* fault;
    } cases[] = {
        {R"([{"op": "replace", "path": "/late_ports/0/block", "value": 279}])", "has no block type"},
        {R"([{"op": "replace", "path": "/late_ports/1/first_index", "value": 100}])", "takes an index of port"},
        {R"([{"op": "replace", "path": "/late_ports/0/name", "value": "LAB_LINE"}])", "is named twice"},
        {R"([{"op": "replace", "path": "/late_ports/0/route_element", "value": 271}])", "is a wire kind"},
        {R"([{"op": "replace", "path": "/late_ports/0/width", "value": 4000}, {"op": "add", "path": "/late_ports/0/index_step", "value": 20}])",
         "passes index 65535"},
        {R"([{"op": "add", "path": "/routing/late_connections/0/to_port", "value": "LEIME"}])", "exactly one side"},
        {R"([{"op": "replace", "path": "/routing/late_connections/2/to_port", "value": "LEIMX"}])", "no late port LEIMX"},
        {R"([{"op": "add", "path": "/late_ports/0/colour", "value": 1}])", "unknown member \"colour\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.patch);
        // patch returns a changed copy, so base stays intact and each case starts from the valid
        // description.
        const nlohmann::json broken = base.patch(nlohmann::json::parse(c.patch));
        MOLP_TEST_FOLDER folder;
        MOLP_DIE_INFO die("KVS10");
        // Created before the load so that it collects the messages of this case, and anew in each
        // round so that the count below starts from zero.
        MSG_CAPTURE capture;
        EXPECT_FALSE(die.load(MOLP_DIE_DATA_TIMING, folder.write("KVS10.molp.json", broken.dump(1))));
        // Exactly one message: a fault must not set off a series of follow-up reports. The
        // assertion is fatal because messages[0] is read next.
        ASSERT_EQ(capture.messages.size(), 1u);
        EXPECT_NE(capture.messages[0].text.find(c.fault), std::string::npos) << capture.messages[0].text;
    }
}

} // namespace
