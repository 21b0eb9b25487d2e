#include "h/fom_adjacency_list.h"
#include "h/fom_flow_network.h"
#include "h/test/h_test_util.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

const char* const GRAPH_SOURCE = "fom_adjacency_list_detail_sys";
// Edges carry a delay here, so that an edge's data is told apart from a node's.
using GRAPH = FOM_ADJACENCY_LIST<int, double>;
using NETWORK = FOM_FLOW_NETWORK<int, double>;

std::vector<int> out_targets(const GRAPH& g, int n)
{
    std::vector<int> t;
    for (int e = g.first_out_edge(n); e != -1; e = g.next_out_edge(e)) t.push_back(g.destination(e));
    return t;
}

std::vector<double> out_data(const GRAPH& g, int n)
{
    std::vector<double> d;
    for (int e = g.first_out_edge(n); e != -1; e = g.next_out_edge(e)) d.push_back(g.edge_value(e));
    return d;
}

std::vector<int> in_sources(const GRAPH& g, int n)
{
    std::vector<int> s;
    for (int e = g.first_in_edge(n); e != -1; e = g.next_in_edge(e)) s.push_back(g.source(e));
    return s;
}

TEST(FomAdjacencyList, ListsKeepInsertionOrderAndIdsAreReused)
{
    GRAPH g(4, 7);
    EXPECT_EQ(g.value(3), 7);
    g.add_edge(0, 2, 0.5);
    int e01 = g.add_edge(0, 1, 1.5);
    g.add_edge(0, 3, 2.5);
    g.add_edge(1, 3, 3.5);
    g.add_edge(2, 3, 4.5);
    EXPECT_EQ(out_targets(g, 0), (std::vector<int>{2, 1, 3}));
    EXPECT_EQ(out_data(g, 0), (std::vector<double>{0.5, 1.5, 2.5}));
    EXPECT_EQ(g.edge(e01).source, 0);
    EXPECT_EQ(g.edge(e01).destination, 1);
    EXPECT_EQ(g.edge(e01).data, 1.5);
    g.edge_value(e01) = 1.25;
    EXPECT_EQ(g.edge_value(e01), 1.25);
    EXPECT_EQ(in_sources(g, 3), (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(FOM::num_fanout(0, g), 3);
    EXPECT_EQ(FOM::num_fanin(3, g), 3);
    EXPECT_TRUE(FOM::has_fanout(2, g));
    EXPECT_FALSE(FOM::has_fanout(3, g));

    g.remove_edge(0, 1, e01);
    EXPECT_FALSE(g.is_valid_edge_id(e01));
    EXPECT_EQ(out_targets(g, 0), (std::vector<int>{2, 3}));
    EXPECT_EQ(g.add_edge(3, 0, 9.0), e01); // the freed edge id comes back with the new data
    EXPECT_EQ(g.edge_value(e01), 9.0);
    EXPECT_EQ(g.get_num_edge_ids(), 5);

    g.remove_node_edges(1);
    g.remove_node(1);
    EXPECT_FALSE(g.is_valid_node_id(1));
    EXPECT_EQ(in_sources(g, 3), (std::vector<int>{0, 2}));
    EXPECT_EQ(g.add_node(42), 1);
    EXPECT_TRUE(g.is_valid_node_id(1));
    EXPECT_EQ(g.value(1), 42);
    EXPECT_EQ(FOM::num_fanout(1, g), 0);
}

TEST(FomAdjacencyList, FinalisedGraphIsReadOnly)
{
    expect_internal_error([] { GRAPH g(-1); }, "num_nodes >= 0", GRAPH_SOURCE);
    GRAPH g(2);
    int e = g.add_edge(0, 1, 7.0);
    EXPECT_FALSE(g.is_finalized());
    g.finalize();
    EXPECT_TRUE(g.is_finalized());
    EXPECT_EQ(out_targets(g, 0), (std::vector<int>{1}));
    EXPECT_EQ(g.edge_value(e), 7.0);
    expect_internal_error([&] { g.add_edge(1, 0, 0.0); }, "!is_finalized()", GRAPH_SOURCE);
    expect_internal_error([&] { g.add_node(0); }, "!is_finalized()", GRAPH_SOURCE);
    expect_internal_error([&] { g.remove_edge(0, 1, e); }, "!is_finalized()", GRAPH_SOURCE);

    // An empty graph is just as final once finalised.
    GRAPH empty;
    empty.finalize();
    EXPECT_TRUE(empty.is_finalized());
    expect_internal_error([&] { empty.add_node(0); }, "!is_finalized()", GRAPH_SOURCE);
    EXPECT_EQ(empty.get_num_node_ids(), 0);
}

TEST(FomFlowNetwork, AugmentsBackwardAcrossTheMiddleEdge)
{
    // s, a, b, t with s->a, s->b, a->b, a->t, b->t: the first path s,a,b,t
    // is undone by the second, s,b,a,t, which takes a->b backwards.
    GRAPH g(4);
    const int s = 0, a = 1, b = 2, t = 3;
    int sa = g.add_edge(s, a, 0.0), sb = g.add_edge(s, b, 0.0), ab = g.add_edge(a, b, 0.0),
        at = g.add_edge(a, t, 0.0), bt = g.add_edge(b, t, 0.0);
    std::vector<int> flow(5, 0);

    // With s->b closed only the first path exists: it must run through a->b.
    struct WITHOUT_EDGE {
        int closed;
        int operator()(int edge_id) const { return edge_id == closed ? 0 : 1; }
    };
    FOM_FLOW_NETWORK<int, double, WITHOUT_EDGE> first(&g, s, t, &flow, WITHOUT_EDGE{sb});
    EXPECT_EQ(first.max_flow(), 1);
    EXPECT_EQ(flow, (std::vector<int>{1, 0, 1, 0, 1}));

    // Opening s->b, the second path takes a->b back.
    NETWORK network(&g, s, t, &flow);
    EXPECT_EQ(network.max_flow(), 2);
    EXPECT_EQ(flow[std::size_t(ab)], 0);
    for (int e : {sa, sb, at, bt}) EXPECT_EQ(flow[std::size_t(e)], 1);

    // A run from zero flow ends the same way, and a further run from the
    // flow already there finds nothing more.
    std::vector<int> fresh(5, 0);
    NETWORK whole(&g, s, t, &fresh);
    EXPECT_EQ(whole.max_flow(), 2);
    EXPECT_EQ(fresh, flow);
    NETWORK again(&g, s, t, &flow);
    EXPECT_EQ(again.max_flow(), 2);
}

TEST(FomFlowNetwork, UnreachableSinkAndConstructionChecks)
{
    GRAPH g(3);
    g.add_edge(0, 1, 0.0);
    g.add_edge(2, 1, 0.0);
    std::vector<int> flow(2, 0);
    NETWORK network(&g, 0, 2, &flow);
    EXPECT_EQ(network.max_flow(), 0);
    EXPECT_EQ(flow, (std::vector<int>{0, 0}));

    const char* source = "fom_flow_network_detail_sys";
    std::vector<int> short_flow(1, 0);
    expect_internal_error([&] { NETWORK(&g, 0, 2, &short_flow); },
                          "static_cast<ID>(m_edge_flow->size()) == m_graph->get_num_edge_ids()", source);
    expect_internal_error([&] { NETWORK(nullptr, 0, 2, &flow); }, "m_graph != 0LL", source);
    expect_internal_error([&] { NETWORK(&g, 0, 2, nullptr); }, "m_edge_flow != 0LL", source);
    expect_internal_error([&] { NETWORK(&g, 0, 7, &flow); }, "m_graph->is_valid_node_id(m_sink_node)",
                          source);
}

} // namespace
