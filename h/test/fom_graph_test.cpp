#include "h/fom_adjacency_list.h"
#include "h/fom_flow_network.h"
#include "h/test/h_test_util.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

const char* const GRAPH_SOURCE = "fom_adjacency_list_detail_sys";
using GRAPH = FOM_ADJACENCY_LIST<int>;

std::vector<int> out_targets(const GRAPH& g, int n)
{
    std::vector<int> t;
    for (int e = g.first_out_edge(n); e != -1; e = g.next_out_edge(e)) t.push_back(g.destination(e));
    return t;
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
    g.add_edge(0, 2);
    int e01 = g.add_edge(0, 1);
    g.add_edge(0, 3);
    g.add_edge(1, 3);
    g.add_edge(2, 3);
    EXPECT_EQ(out_targets(g, 0), (std::vector<int>{2, 1, 3}));
    EXPECT_EQ(in_sources(g, 3), (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(FOM::num_fanout(0, g), 3);
    EXPECT_EQ(FOM::num_fanin(3, g), 3);
    EXPECT_TRUE(FOM::has_fanout(2, g));
    EXPECT_FALSE(FOM::has_fanout(3, g));

    g.remove_edge(0, 1, e01);
    EXPECT_FALSE(g.is_valid_edge_id(e01));
    EXPECT_EQ(out_targets(g, 0), (std::vector<int>{2, 3}));
    EXPECT_EQ(g.add_edge(3, 0), e01); // the freed edge id comes back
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
    g.add_edge(0, 1);
    EXPECT_FALSE(g.is_finalized());
    g.finalize();
    EXPECT_TRUE(g.is_finalized());
    EXPECT_EQ(out_targets(g, 0), (std::vector<int>{1}));
    expect_internal_error([&] { g.add_edge(1, 0); }, "!is_finalized()", GRAPH_SOURCE);
    expect_internal_error([&] { g.add_node(0); }, "!is_finalized()", GRAPH_SOURCE);
}

TEST(FomFlowNetwork, AugmentsBackwardAcrossTheMiddleEdge)
{
    // s, a, b, t with s->a, s->b, a->b, a->t, b->t: the first path s,a,b,t
    // is undone by the second, s,b,a,t, which takes a->b backwards.
    GRAPH g(4);
    const int s = 0, a = 1, b = 2, t = 3;
    int sa = g.add_edge(s, a), sb = g.add_edge(s, b), ab = g.add_edge(a, b), at = g.add_edge(a, t),
        bt = g.add_edge(b, t);
    std::vector<int> flow(5, 0);
    FOM_FLOW_NETWORK<int> network(&g, s, t, &flow);
    EXPECT_EQ(network.max_flow(), 2);
    EXPECT_EQ(flow[std::size_t(ab)], 0);
    for (int e : {sa, sb, at, bt}) EXPECT_EQ(flow[std::size_t(e)], 1);

    // A second run starts from the flow already there and finds nothing more.
    FOM_FLOW_NETWORK<int> again(&g, s, t, &flow);
    EXPECT_EQ(again.max_flow(), 2);
}

TEST(FomFlowNetwork, UnreachableSinkAndConstructionChecks)
{
    GRAPH g(3);
    g.add_edge(0, 1);
    g.add_edge(2, 1);
    std::vector<int> flow(2, 0);
    FOM_FLOW_NETWORK<int> network(&g, 0, 2, &flow);
    EXPECT_EQ(network.max_flow(), 0);
    EXPECT_EQ(flow, (std::vector<int>{0, 0}));

    const char* source = "fom_flow_network_detail_sys";
    std::vector<int> short_flow(1, 0);
    expect_internal_error([&] { FOM_FLOW_NETWORK<int>(&g, 0, 2, &short_flow); },
                          "static_cast<ID>(m_edge_flow->size()) == m_graph->get_num_edge_ids()", source);
    expect_internal_error([&] { FOM_FLOW_NETWORK<int>(nullptr, 0, 2, &flow); }, "m_graph != 0LL", source);
    expect_internal_error([&] { FOM_FLOW_NETWORK<int>(&g, 0, 2, nullptr); }, "m_edge_flow != 0LL", source);
    expect_internal_error([&] { FOM_FLOW_NETWORK<int>(&g, 0, 7, &flow); }, "m_graph->is_valid_node_id(m_sink_node)",
                          source);
}

} // namespace
