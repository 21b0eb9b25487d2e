/*
 * Builds reduced graphs from small hand-made devices and checks which elements share a node, how
 * nodes group into circuits and which edges join them. The first test runs a table of cases: each
 * fills a fresh world, the world builds a graph, and either the internal error text or the graph
 * itself is compared. A wire class is an index into the graph's node list, which is why the checks
 * use the two side by side. The second test builds twice from one device and compares the
 * numbering.
 */
#include "vrl/dax/dax_re_reduced_graph.h"
#include "vrl/dax/test/dax_json_test_support.h"
#include "vrl/dax/test/dax_re_graph_test_support.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

constexpr unsigned RG_A = DAX_RE_TEST_RE | 1, RG_B = DAX_RE_TEST_RE | 2, RG_C = DAX_RE_TEST_RE | 3,
                   RG_D = DAX_RE_TEST_RE | 4;

// Everything one case needs. The two ladders differ in length and in RC index, so nets made on the
// same ladder have equal shapes and nets on different ladders don't.
struct RG_WORLD {
    std::shared_ptr<DAX_RE_TEST_DEVICE> device = std::make_shared<DAX_RE_TEST_DEVICE>();
    DAX_RE_TEST_SOURCE source;
    std::shared_ptr<VUNE_RC_NETWORK> ladder = dax_re_test_ladder(2, 100.0f, 1e-15f, 0);
    std::shared_ptr<VUNE_RC_NETWORK> other_ladder = dax_re_test_ladder(3, 100.0f, 1e-15f, 1);

    // Each pair is a circuit node and a model. A missing shape means the two-segment ladder, whose
    // nodes behind the driver are 2 and 3. The order of `loads` matters, since a load's position
    // pairs it with the fan-out at the same index.
    DSPF_NET net(unsigned gid, std::vector<std::pair<int, short>> drivers,
                 std::vector<std::pair<int, short>> loads = {}, const std::shared_ptr<VUNE_RC_NETWORK>& shape = nullptr)
    {
        DSPF_NET n(shape ? shape : ladder, gid);
        for (auto [node, model] : drivers) n.add_driver(node, model);
        for (auto [node, model] : loads) n.add_matched_load(0xFFFFFFFFu, node, model);
        return n;
    }
    // The model map is set up before the build. The device is shared with the graph and not used
    // up, so build can be called again on the same world.
    std::unique_ptr<DAX_RE_REDUCED_GRAPH_IMPL> build()
    {
        auto graph = std::make_unique<DAX_RE_REDUCED_GRAPH_IMPL>(device, nullptr);
        graph->reset_wm_model_map(16, false);
        graph->build_reduced_graph(source, nullptr);
        return graph;
    }
};

// A case expects either an error or a graph. `check` may be null when `error` is set, because the
// loop moves on before it would call it.
struct RG_CASE {
    const char* name;
    std::function<void(RG_WORLD&)> setup;
    std::string error;                                             // expected internal error, "" for none
    std::function<void(RG_WORLD&, const DAX_RE_REDUCED_GRAPH_IMPL&)> check; // when no error
};

} // namespace

TEST(DaxReReducedGraph, Cases)
{
    const std::vector<RG_CASE> cases = {
        {"single-driver nets key without model",
         [](RG_WORLD& w) {
             // The driver models differ, 3 against 4, while kind and shape agree; with a single
             // driver the model must not split the class.
             w.device->add(RG_A, 7).net = w.net(RG_A, {{1, 3}});
             w.device->add(RG_B, 7).net = w.net(RG_B, {{1, 4}});
         },
         "",
         [](RG_WORLD&, const DAX_RE_REDUCED_GRAPH_IMPL& g) {
             ASSERT_EQ(g.get_nodes().size(), 1u);
             EXPECT_EQ(g.get_circuits()[0].num_gids, 2);
             EXPECT_EQ(g.get_wire_class(RG_A, 0xFFFFFFFFu), 0);
             EXPECT_EQ(g.get_wire_class(RG_B, 0xFFFFFFFFu), 0);
             EXPECT_FALSE(g.empty());
         }},
        {"two drivers give two nodes of one circuit",
         [](RG_WORLD& w) { w.device->add(RG_A, 7).net = w.net(RG_A, {{1, 3}, {2, 4}}); },
         "",
         [](RG_WORLD&, const DAX_RE_REDUCED_GRAPH_IMPL& g) {
             ASSERT_EQ(g.get_nodes().size(), 2u);
             EXPECT_EQ(g.get_circuits().size(), 1u);
             EXPECT_EQ(g.get_nodes()[0].idriver, 0);
             EXPECT_EQ(g.get_nodes()[1].idriver, 1);
             EXPECT_EQ(g.get_nodes()[1].driver_model, 4);
         }},
        {"same key on another circuit node",
         [](RG_WORLD& w) { w.device->add(RG_A, 7).net = w.net(RG_A, {{1, 3}, {2, 3}}); },
         "Duplicate: RE1 none 1 2, RE1 none 0 1", nullptr},
        {"internal buffer makes a second circuit",
         [](RG_WORLD& w) {
             // The top bit is clear, so this gid names an internal buffer and goes into `buffers`,
             // not through add.
             const unsigned buffer = 77;
             DSPF_NET near = w.net(RG_A, {{1, 3}});
             // The load's model 5 equals the model of the buffer's own driver, and the check below
             // asks for the next class with that same pair, 77 and 5.
             near.add_unmatched_load(buffer, 3, 5);
             w.device->add(RG_A, 7).net = near;
             w.device->buffers[buffer] = w.net(buffer, {{1, 5}}, {}, w.other_ladder);
         },
         "",
         [](RG_WORLD&, const DAX_RE_REDUCED_GRAPH_IMPL& g) {
             ASSERT_EQ(g.get_circuits().size(), 2u);
             EXPECT_EQ(g.get_circuits()[0].dev_elem, 7);
             EXPECT_EQ(g.get_circuits()[1].dev_elem, 0);
             EXPECT_EQ(g.get_next_internal_buffer_wire_class(77, 5), 1);
             EXPECT_EQ(g.get_gid_string(77), "BUF77");
             // The buffer is the near circuit's only load: one edge to it.
             EXPECT_EQ(g.get_circuits()[0].edges, std::vector<int>{1});
         }},
        {"wire-model elements are no nodes and answer -1 silently",
         [](RG_WORLD& w) {
             w.device->add(RG_A, 7).net = w.net(RG_A, {{1, 3}});
             // The shape differs from RG_A's, so a node made for this element by mistake would
             // show up as a second one.
             w.device->add(RG_B, DAX_RE_WIRE_MODEL_ELEMENT).net = w.net(RG_B, {{1, 3}}, {}, w.other_ladder);
         },
         "",
         [](RG_WORLD&, const DAX_RE_REDUCED_GRAPH_IMPL& g) {
             EXPECT_EQ(g.get_nodes().size(), 1u);
             EXPECT_EQ(g.get_wire_class(RG_B, 0xFFFFFFFFu), -1);
         }},
        {"gid -1 and gids with the top bit clear",
         [](RG_WORLD& w) { w.device->add(RG_A, 7).net = w.net(RG_A, {{1, 3}}); },
         "",
         [](RG_WORLD&, const DAX_RE_REDUCED_GRAPH_IMPL& g) {
             EXPECT_EQ(g.get_wire_class(0xFFFFFFFFu, RG_A), -1);
             // Without its top bit RG_A is plain 1, which is neither an element nor a buffer of
             // this device.
             EXPECT_EQ(g.get_wire_class(RG_A & 0x7FFFFFFFu, 0xFFFFFFFFu), -1);
             EXPECT_EQ(g.get_gid_string(0xFFFFFFFFu), "");
         }},
        {"liberty elements with one triple share a node",
         [](RG_WORLD& w) {
             w.device->add(RG_A, 9);
             w.device->add(RG_B, 9);
             w.device->add(RG_C, 9);
             w.source.liberty[RG_A] = {1, 2, 3};
             w.source.liberty[RG_B] = {1, 2, 3};
             // Only the last part of the triple differs, and that alone must put RG_C in a class
             // of its own.
             w.source.liberty[RG_C] = {1, 2, 4};
         },
         "",
         [](RG_WORLD&, const DAX_RE_REDUCED_GRAPH_IMPL& g) {
             ASSERT_EQ(g.get_nodes().size(), 2u);
             EXPECT_EQ(g.get_circuits()[0].num_gids, 2);
             // A liberty node has no parasitic driver to point at, hence -1 where a net's first
             // driver has 0.
             EXPECT_EQ(g.get_nodes()[0].idriver, -1);
             EXPECT_EQ(g.get_wire_class(RG_B, 0xFFFFFFFFu), 0);
             EXPECT_EQ(g.get_wire_class(RG_C, 0xFFFFFFFFu), 1);
             // empty() speaks of parasitic driver keys, not of nodes: it is true here although the
             // graph has two nodes.
             EXPECT_TRUE(g.empty()) << "no parasitic driver key";
         }},
        {"no circuit at all", [](RG_WORLD& w) { w.device->add(RG_A, 7); }, "No data for delay estimation", nullptr},
        {"not simulated on family 15 is excluded",
         [](RG_WORLD& w) {
             // The source starts as family 25, so the case has to choose 15 for the exclusion it
             // tests.
             w.source.family = 15;
             w.device->add(RG_A, 7).net = w.net(RG_A, {{1, 3}});
             w.device->add(RG_B, 7).net = w.net(RG_B, {{1, 3}}, {}, w.other_ladder);
             w.source.not_simulated.insert(RG_B);
         },
         "",
         [](RG_WORLD&, const DAX_RE_REDUCED_GRAPH_IMPL& g) {
             EXPECT_EQ(g.get_nodes().size(), 1u);
             EXPECT_EQ(g.get_num_excluded_gids(), 1u);
             EXPECT_FALSE(g.get_dspf_net(RG_B).has_data());
         }},
        {"loads become sorted edges to the driven classes",
         [](RG_WORLD& w) {
             // A drives B and C through load 0 (B) and load 1 (C); D (same
             // shape as A) drives C and B the other way round.
             w.device->add(RG_A, 7, {RG_B, RG_C}).net = w.net(RG_A, {{1, 3}}, {{2, 5}, {3, 6}});
             w.device->add(RG_D, 7, {RG_C, RG_B}).net = w.net(RG_D, {{1, 3}}, {{2, 5}, {3, 6}});
             w.device->add(RG_B, 8).net = w.net(RG_B, {{1, 5}}, {}, w.other_ladder);
             w.device->add(RG_C, 9).net = w.net(RG_C, {{1, 6}}, {}, w.other_ladder);
         },
         "",
         [](RG_WORLD&, const DAX_RE_REDUCED_GRAPH_IMPL& g) {
             ASSERT_EQ(g.get_nodes().size(), 3u);
             const auto& c = g.get_circuits()[0];
             EXPECT_EQ(c.num_gids, 2);
             // Start offsets into `edges`, one per load: load 0 owns the edges from 0, load 1
             // those from 2.
             EXPECT_EQ(c.fanouts, (std::vector<int>{0, 2}));
             // A and D merge into class 0, B is class 1 and C class 2. Load 0 reaches B through A
             // and C through D, giving 1, 2; load 1 reaches C and then B, and is sorted to 1, 2 as
             // well.
             EXPECT_EQ(c.edges, (std::vector<int>{1, 2, 1, 2}));
             EXPECT_EQ(g.get_wire_class(RG_C, RG_A), 2);
             EXPECT_GT(g.get_memory_usage(), 0u);
         }},
    };
    for (const RG_CASE& c : cases) {
        SCOPED_TRACE(c.name);
        // A new world per case keeps elements, buffers and source settings from leaking into the
        // next one.
        RG_WORLD world;
        c.setup(world);
        if (!c.error.empty()) {
            EXPECT_EQ(dax_internal_error_of([&] { world.build(); }), c.error);
            continue;
        }
        std::unique_ptr<DAX_RE_REDUCED_GRAPH_IMPL> graph;
        // A failed ASSERT here ends the whole test and skips the remaining cases, while one inside
        // a check lambda only leaves that lambda.
        ASSERT_EQ(dax_internal_error_of([&] { graph = world.build(); }), "");
        c.check(world, *graph);
    }
}

TEST(DaxReReducedGraph, TwoBuildsNumberClassesAlike)
{
    RG_WORLD w;
    for (unsigned i = 1; i <= 40; ++i) {
        const unsigned gid = DAX_RE_TEST_RE | i;
        const auto& shape = i % 3 == 0 ? w.other_ladder : w.ladder;
        // The fan-outs form a ring: element 39 drives 40, and 40 wraps round to 1 because 40 % 40
        // + 1 is 1. Kind and driver model change with odd and even, the shape with every third
        // element, so classes have several members.
        w.device->add(gid, 7 + static_cast<int>(i % 2), {DAX_RE_TEST_RE | (i % 40 + 1)}).net =
            w.net(gid, {{1, static_cast<short>(3 + i % 2)}, {2, 6}}, {{2, 6}}, shape);
    }
    // Both graphs come from the same unchanged world, so a difference can only arise in the build
    // itself.
    const auto first = w.build();
    const auto second = w.build();
    ASSERT_EQ(first->get_nodes().size(), second->get_nodes().size());
    for (unsigned i = 1; i <= 40; ++i) {
        const unsigned gid = DAX_RE_TEST_RE | i;
        EXPECT_EQ(first->get_wire_class(gid, 0xFFFFFFFFu), second->get_wire_class(gid, 0xFFFFFFFFu));
    }
    for (std::size_t c = 0; c < first->get_circuits().size(); ++c)
        EXPECT_EQ(first->get_circuits()[c].edges, second->get_circuits()[c].edges);
}
