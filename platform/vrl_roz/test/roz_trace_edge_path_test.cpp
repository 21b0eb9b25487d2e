// Path searches over the timing netlist.
#include "kfm_msg/msg_internal_error.h"
#include "vrl_roz/roz_netlist.h"
#include "vrl_roz/roz_trace_edge_path.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// clk -> a -> reg (clock group 0); d -> b -> reg (data group 2);
// a -> c -> b; reg -> q. reg is register-like (0x8000), q an output pin
// (flag 2).
struct ROZ_TEP_WORLD {
    ROZ_TEP_WORLD()
    {
        for (const char* name : {"clk", "a", "reg", "d", "b", "c", "q"}) nodes.push_back(netlist.create_node(name));
        node("reg")->set_flags(0x8000);
        node("q")->set_flags(2);
        edge("clk", "a", 3);
        edge("a", "reg", 0);
        edge("d", "b", 3);
        edge("b", "reg", 2);
        edge("a", "c", 3);
        edge("c", "b", 3);
        edge("reg", "q", 3);
    }
    ROZ_NODE* node(const std::string& name) const
    {
        for (ROZ_NODE* n : nodes)
            if (n->get_string_name() == name) return n;
        return nullptr;
    }
    ROZ_EDGE* edge(const std::string& src, const std::string& dst, int group)
    {
        return netlist.create_edge_in_fanin_group(node(src), node(dst), group);
    }
    // "src>dst" for each edge.
    static std::string text(const std::vector<ROZ_EDGE*>& path)
    {
        std::string out;
        for (const ROZ_EDGE* e : path)
            out += (out.empty() ? "" : " ") + e->get_src_node()->get_string_name() + ">" +
                   e->get_dst_node()->get_string_name();
        return out;
    }
    ROZ_NETLIST netlist;
    std::vector<ROZ_NODE*> nodes;
};

} // namespace

TEST(RozTraceEdgePath, SearchesAnswerSignalOrder)
{
    ROZ_TEP_WORLD w;
    const auto t = ROZ_TEP_WORLD::text;
    // Fan-in from a register node: the group flag picks the clock group 0,
    // without it group 1 (empty here).
    EXPECT_EQ(t(roz_trace_edge_path_b(10, &w.netlist, w.node("reg"), w.node("clk"), false, true)), "clk>a a>reg");
    EXPECT_EQ(t(roz_trace_edge_path_b(10, &w.netlist, w.node("reg"), w.node("clk"), false, false)), "");
    // Through a node: d is reached through b only along b's data path.
    EXPECT_EQ(t(roz_trace_edge_path_a(10, &w.netlist, w.node("b"), w.node("c"), w.node("clk"), false, true)),
              "clk>a a>c c>b");
    EXPECT_EQ(t(roz_trace_edge_path_a(10, &w.netlist, w.node("b"), w.node("d"), w.node("clk"), false, true)), "");
    // The depth limit counts edges.
    EXPECT_EQ(t(roz_trace_edge_path_b(3, &w.netlist, w.node("b"), w.node("clk"), false, true)), "clk>a a>c c>b");
    EXPECT_EQ(t(roz_trace_edge_path_b(2, &w.netlist, w.node("b"), w.node("clk"), false, true)), "");
    // A node to avoid.
    EXPECT_EQ(t(roz_trace_edge_path_fanin(10, &w.netlist, w.node("b"), w.node("c"), w.node("clk"), true)), "");
    EXPECT_EQ(t(roz_trace_edge_path_fanin(10, &w.netlist, w.node("b"), w.node("d"), w.node("clk"), true)),
              "clk>a a>c c>b");
    // Fan-out to the first node with a flag of the mask, through a node.
    EXPECT_EQ(t(roz_trace_edge_path_dir(10, &w.netlist, w.node("clk"), w.node("c"), 0x8000, 1, false, true)),
              "clk>a a>c c>b b>reg");
    EXPECT_EQ(t(roz_trace_edge_path_dir(10, &w.netlist, w.node("clk"), nullptr, 2, 1, false, true)),
              "clk>a a>reg reg>q");
    EXPECT_THROW(roz_trace_edge_path_dir(10, &w.netlist, w.node("clk"), nullptr, 2, 2, false, true),
                 MSG_INTERNAL_ERROR_EXCEPTION);
    EXPECT_THROW(roz_trace_edge_path_b(10, &w.netlist, nullptr, w.node("clk"), false, true),
                 MSG_INTERNAL_ERROR_EXCEPTION);
}

TEST(RozTraceEdgePath, BrokenEdgesAreSkippedOnRequest)
{
    ROZ_TEP_WORLD w;
    ROZ_EDGE* broken = w.node("a")->fanout_edges_find_edge_with_destination(w.node("c"));
    broken->set_flags(broken->get_flags() | 1u);
    EXPECT_EQ(ROZ_TEP_WORLD::text(roz_trace_edge_path_b(10, &w.netlist, w.node("b"), w.node("clk"), true, true)), "");
    EXPECT_EQ(ROZ_TEP_WORLD::text(roz_trace_edge_path_b(10, &w.netlist, w.node("b"), w.node("clk"), false, true)),
              "clk>a a>c c>b");
    EXPECT_EQ(ROZ_TEP_WORLD::text(roz_trace_edge_path_fanin(10, &w.netlist, w.node("b"), nullptr, w.node("clk"), true)),
              "clk>a a>c c>b")
        << "the avoid search follows broken edges";
}
