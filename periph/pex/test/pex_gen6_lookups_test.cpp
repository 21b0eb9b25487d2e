// Routing-node walks, pad order, port routing ids and symmetry groups of
// the generation-6 module.
#include "kfm_msg/msg_test_support.h"
#include "kfm_cfg_ini/cfg_ini.h"
#include "pex_gen6_test_world.h"
#include "vlg_molp/molp_route_info.h"

#include <gtest/gtest.h>

#include <map>

namespace {

// A routing graph of a few ids whose nodes stand on one location.
struct PEX_GEN6_WALK_FIXTURE {
    ZUD_DEVICE device;
    ZUD_LOCATION* location = device.create_location(ZUD_SYMBOL::use("IO_CLUSTER"), "c");
    std::map<unsigned, std::vector<unsigned>> edges;
    std::map<unsigned, ZUD_RR_NODE*> nodes;

    PEX_RR_WALK walk(std::function<bool(unsigned)> stop, std::function<bool(unsigned)> match)
    {
        return PEX_RR_WALK{[this](unsigned g) { return edges[g]; },
                           [this](unsigned g) {
                               ZUD_RR_NODE*& node = nodes[g];
                               if (node == nullptr)
                                   node = ZUD_RR_NODE::create(location, ZUD_SYMBOL::use("n" + std::to_string(g)), false,
                                                              false);
                               return node;
                           },
                           std::move(stop), std::move(match)};
    }
};

} // namespace

// A matching element reached over two links is returned twice; elements
// past a match or behind a stop element are not walked; links follow the
// walk's direction.
TEST(PexGen6Lookups, RoutingNodeWalks)
{
    PEX_GEN6_WALK_FIXTURE f;
    f.edges = {{1, {2, 3, DEV_ILLEGAL_GLOBAL_ID}}, {2, {4}}, {3, {4, 5}}, {4, {6}}, {5, {7}}};
    auto is_match = [](unsigned g) { return g == 4 || g == 6; };
    std::vector<ZUD_RR_NODE*> out;
    pex_walk_routing_nodes(1, f.walk([](unsigned g) { return g == 5; }, is_match), true, out);
    EXPECT_EQ(out, (std::vector<ZUD_RR_NODE*>{f.nodes[4], f.nodes[4]}));
    EXPECT_EQ(f.nodes.count(6), 0u);
    EXPECT_EQ(f.nodes.count(5), 0u);  // a stop element gets no node
    EXPECT_EQ(f.nodes[1]->fanouts(), (std::vector<ZUD_RR_NODE*>{f.nodes[2], f.nodes[3]}));
    EXPECT_EQ(f.nodes[2]->fanouts(), std::vector<ZUD_RR_NODE*>{f.nodes[4]});

    PEX_GEN6_WALK_FIXTURE back;
    back.edges = {{1, {2}}, {2, {3}}};
    pex_walk_routing_nodes(1, back.walk([](unsigned) { return false; }, [](unsigned g) { return g == 3; }), false, out);
    EXPECT_EQ(out, std::vector<ZUD_RR_NODE*>{back.nodes[3]});
    EXPECT_EQ(back.nodes[3]->fanouts(), std::vector<ZUD_RR_NODE*>{back.nodes[2]});
    EXPECT_EQ(back.nodes[2]->fanouts(), std::vector<ZUD_RR_NODE*>{back.nodes[1]});

    PEX_GEN6_WALK_FIXTURE stopped;
    stopped.edges = {{1, {2, 3}}};
    EXPECT_EQ(internal_error_of([&] {
                  pex_walk_routing_nodes(1, stopped.walk([](unsigned) { return true; }, is_match), true, out);
              }),
              "matching_rr_nodes.size()");
    // Elements more than 30 levels away are never reached.
    PEX_GEN6_WALK_FIXTURE chain;
    for (unsigned g = 1; g <= 40; ++g) chain.edges[g] = {g + 1};
    EXPECT_EQ(internal_error_of([&] {
                  pex_walk_routing_nodes(1, chain.walk([](unsigned) { return false; }, [](unsigned g) { return g == 35; }),
                                         true, out);
              }),
              "matching_rr_nodes.size()");
}

// Pads without a pad number sort before every numbered pad; port routing
// ids come from the block's first port of the kind.
TEST(PexGen6Lookups, PadOrderAndPortIds)
{
    PEX_GEN6_TEST_WORLD w;
    PEX_GEN6& m = w.build();
    ZUD_LOCATION* a2 = w.location("IO_2A_2");
    ZUD_LOCATION* a0 = w.location("IO_2A_0");
    ZUD_LOCATION* sdm = w.location("SDM_IO3");
    std::vector<ZUD_LOCATION*> list{a2, sdm, a0};
    m.sort_pad_locations(list);
    EXPECT_EQ(list, (std::vector<ZUD_LOCATION*>{sdm, a0, a2}));
    std::vector<ZUD_LOCATION*> with_bank{a0, w.location("2A", "IO_BANK")};
    EXPECT_EQ(internal_error_of([&] { m.sort_pad_locations(with_bank); }), "pad_loc != nullptr");

    ZUD_LOCATION* pad = a0->child(m.IO_PAD);
    ASSERT_NE(pad, nullptr);
    const unsigned gid = static_cast<unsigned>(pad->payload());
    std::vector<unsigned> outputs;
    m.get_blk_output_re_gids(gid, 114, outputs);
    ASSERT_FALSE(outputs.empty());
    EXPECT_EQ(m.get_block_output_port_gid(pad), outputs.front());
    const std::vector<unsigned> inputs = m.get_iport_re_gid_from_block_gid(gid, 9);
    ASSERT_FALSE(inputs.empty());
    EXPECT_EQ(m.get_block_input_port_gid(pad, 9), inputs.front());
    EXPECT_EQ(internal_error_of([&] { m.get_block_input_port_gid(pad, 22); }), "found_port_iter != port_infos.end()");

    // The walks' predicates: the pad's output is neither a DOUT element nor
    // next to element 2509; an id that names no routing element is an
    // internal error.
    EXPECT_FALSE(m.is_dout_route_element(outputs.front()));
    EXPECT_FALSE(m.feeds_element_2509(outputs.front()));
    EXPECT_FALSE(m.fed_by_element_2509(outputs.front()));
    EXPECT_EQ(internal_error_of([&] { m.is_dout_route_element(DEV_ILLEGAL_GLOBAL_ID - 1); }), "re_elem");
    EXPECT_FALSE(pex_keep_no_routing_element(outputs.front()));

    // On the part's routing graph the pad's output reaches the input
    // elements of the tile's input buffers.
    const MOLP_ROUTE_INFO* route = w.die->get_route_info();
    std::vector<ZUD_RR_NODE*> reached;
    m.walk_routing_nodes_fanout(
        a0, outputs.front(), [](unsigned) { return false; },
        [route](unsigned g) { return route->get_dev_element_from_gid(g) == 890; }, reached);
    ASSERT_FALSE(reached.empty());
    for (const ZUD_RR_NODE* node : reached) {
        EXPECT_EQ(node->location(), a0);
        EXPECT_EQ(route->get_dev_element_from_gid(static_cast<unsigned>(node->payload())), 890u);
    }
    EXPECT_EQ(internal_error_of([&] { m.get_block_output_port_gid(w.location("2A", "IO_BANK")); }),
              "found_port_iter != port_infos.end()");
    EXPECT_EQ(internal_error_of([&] { m.get_block_output_port_gid(m.get_vccpd_group_locs().front()); }),
              "place_blk != nullptr");
}

// Symmetry groups: keys compare ancestors in order and symbols as sets;
// permuted ancestors collide in the hash yet do not group; only groups of
// two or more reach the device, with their locations in input order.
TEST(PexGen6Lookups, SymmetryGroups)
{
    ZUD_DEVICE device;
    const ZUD_SYMBOL cluster = ZUD_SYMBOL::use("IO_CLUSTER"), g1 = ZUD_SYMBOL::use("G1"), g2 = ZUD_SYMBOL::use("G2");
    const ZUD_SYMBOL r1 = ZUD_SYMBOL::use("R1"), r2 = ZUD_SYMBOL::use("R2");
    auto make = [&](const char* name, ZUD_LOCATION* p1, ZUD_LOCATION* p2, std::vector<ZUD_SYMBOL> resources) {
        ZUD_LOCATION* l = device.create_location(cluster, name);
        if (p1 != nullptr) p1->add_child(l);
        if (p2 != nullptr) p2->add_child(l);
        for (ZUD_SYMBOL r : resources) l->add_resource(ZUD_RESOURCE::create_simple(r, ZUD_VAL(), 1, 1), true);
        return l;
    };
    ZUD_LOCATION* a = device.create_location(g1, "a");
    ZUD_LOCATION* b = device.create_location(g2, "b");
    ZUD_LOCATION* c = device.create_location(g1, "c");
    ZUD_LOCATION* d = device.create_location(g2, "d");
    ZUD_LOCATION* x = make("x", a, b, {r1, r2});
    ZUD_LOCATION* y = make("y", c, d, {r1});
    ZUD_LOCATION* z = make("z", a, b, {r2, r1});
    ZUD_LOCATION* u = make("u", nullptr, b, {r1, r2});
    ZUD_LOCATION* v = make("v", a, b, {r1, r2});
    const std::vector<ZUD_SYMBOL> kinds{g1, g2};

    EXPECT_TRUE(pex_symgroup_keys_equal(pex_make_symgroup_key(x, kinds), pex_make_symgroup_key(z, kinds)));
    EXPECT_EQ(pex_make_symgroup_key(u, kinds).ancestor_ids.front(), -1);
    EXPECT_FALSE(pex_symgroup_keys_equal(pex_make_symgroup_key(x, kinds), pex_make_symgroup_key(u, kinds)));
    PEX_SYMGROUP_KEY k1, k2;
    k1.ancestor_ids = {3, 5};
    k2.ancestor_ids = {5, 3};
    EXPECT_EQ(pex_hash_symgroup_key(k1), pex_hash_symgroup_key(k2));
    EXPECT_FALSE(pex_symgroup_keys_equal(k1, k2));
    EXPECT_EQ(pex_hash_symgroup_key(PEX_SYMGROUP_KEY{}), 1u);  // 1 ^ 1 ^ 1

    pex_cluster_symmetry_groups(&device, {x, y, z, u, v}, kinds);
    ASSERT_EQ(device.get_symmetry_groups().size(), 1u);
    EXPECT_EQ(device.get_symmetry_groups().front(), (std::vector<ZUD_LOCATION*>{x, z, v}));
    pex_cluster_symmetry_groups(&device, {}, kinds);
    pex_cluster_symmetry_groups(&device, {x, y}, kinds);
    EXPECT_EQ(device.get_symmetry_groups().size(), 1u);
}

// With pex_cluster_symgroups on, the device build groups alike I/O
// clusters under the same supply groups.
TEST(PexGen6Lookups, DeviceBuildClustersSymmetryGroups)
{
    PEX_GEN6_TEST_WORLD w;
    cfg_set_on("pex_cluster_symgroups");
    PEX_GEN6& m = w.build();
    ASSERT_FALSE(w.device.get_symmetry_groups().empty());
    for (const auto& group : w.device.get_symmetry_groups()) {
        ASSERT_GE(group.size(), 2u);
        for (ZUD_LOCATION* l : group) {
            EXPECT_EQ(l->type(), m.IO_CLUSTER);
            EXPECT_EQ(l->ancestor(m.VCCIO_GROUP), group.front()->ancestor(m.VCCIO_GROUP));
        }
    }
}
