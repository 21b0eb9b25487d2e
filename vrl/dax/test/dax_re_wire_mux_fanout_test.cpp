// A wire multiplexer that drives more than one wire of a route: each wire it
// drives takes the switch model for that many fan-outs inside the mux.
#include "kfm_msg/msg_internal_error.h"
#include "vlg_molp/molp_route_info.h"
#include "vlg_yust/yust_utility.h"
#include "vrl/dax/test/dax_re_family_test_support.h"
#include "vrl/dax/test/dax_re_test_support.h"
#include "vrl/dax/test/dax_test_internal_error.h"
#include "vrl_vune/vune_circuit.h"
#include "vrl_vune/vune_engine.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int WMF_H4 = 272, WMF_V4 = 273, WMF_WIREMUX = 280, WMF_H16 = 1637, WMF_V16 = 1638;

// A short wire feeding a wire mux that drives a long wire and a short
// one, from MDS20's routing graph.
struct WMF_PATH {
    MOLP_GID feed = MOLP_ILLEGAL_GID, mux = MOLP_ILLEGAL_GID, long_wire = MOLP_ILLEGAL_GID,
             short_wire = MOLP_ILLEGAL_GID;
};

WMF_PATH wmf_find_path(const MOLP_ROUTE_INFO& info)
{
    auto element = [&](MOLP_GID gid) { return static_cast<int>(info.get_dev_element_from_gid(gid)); };
    for (MOLP_GID feed : info.gids(WMF_H4))
        for (auto m = info.begin_fanout_gids(feed); m != info.end_fanout_gids(feed); ++m) {
            if (element(*m) != WMF_WIREMUX) continue;
            WMF_PATH path{feed, *m};
            for (auto w = info.begin_fanout_gids(*m); w != info.end_fanout_gids(*m); ++w) {
                const int kind = element(*w);
                if (kind == WMF_H16 || kind == WMF_V16) path.long_wire = *w;
                else if ((kind == WMF_H4 || kind == WMF_V4) && *w != feed) path.short_wire = *w;
            }
            if (path.long_wire != MOLP_ILLEGAL_GID && path.short_wire != MOLP_ILLEGAL_GID) return path;
        }
    return {};
}

DAX_RE_TREE_NODE* wmf_node(const MOLP_ROUTE_INFO& info, MOLP_GID gid, int hop)
{
    auto* node = new DAX_RE_TREE_NODE(gid, static_cast<DEV_ELEMENT_ENUM>(info.get_dev_element_from_gid(gid)));
    node->set_re_hop_index(hop);
    return node;
}

} // namespace

TEST(DaxReWireMux, AMuxDrivingALongAndAShortWireTimesBothWithTheirFanoutModels)
{
    DAX_RE_FAMILY_FIXTURE x("MDS20");
    auto mz = x.mz();
    const MOLP_ROUTE_INFO* info = mz->get_molp_route_info();
    ASSERT_NE(info, nullptr);
    const WMF_PATH path = wmf_find_path(*info);
    ASSERT_NE(path.feed, MOLP_ILLEGAL_GID) << "no mux in MDS20's graph drives both a long and a short wire";

    // The route feed -> mux -> (long wire, short wire), and the same route
    // with the long wire alone; the delays stored per hop.
    auto annotate = [&](bool both) {
        std::unique_ptr<DAX_RE_TREE_NODE> root(wmf_node(*info, path.feed, 1));
        DAX_RE_TREE_NODE* mux = wmf_node(*info, path.mux, 2);
        root->push_child(mux);
        // Each wire goes on to the first element it drives.
        auto wire = [&](MOLP_GID gid, int hop) {
            DAX_RE_TREE_NODE* node = wmf_node(*info, gid, hop);
            node->push_child(wmf_node(*info, *info->begin_fanout_gids(gid), hop + 10));
            return node;
        };
        mux->push_child(wire(path.long_wire, 3));
        if (both) mux->push_child(wire(path.short_wire, 4));
        // The feed arrives with a 100 ps ramp, as from a block output.
        mz->set_waveforms_with_slew_rate(root.get(), ROZ_SLEW(0.1f, 0.1f, 0.1f, 0.1f), true);
        VUNE_CIRCUIT circuit(mz->get_vune_engine());
        DAX_RE_THREAD_LOCALS locals(circuit);
        DAX_RE_RECORDING_SINK sink;
        const std::string error = dax_test_internal_error(
            [&] { mz->annotate_delay_tree(root.get(), nullptr, locals, sink, ROZ_RE_HOP{1, {0, 0, 0, 0}}, nullptr); },
            "");
        EXPECT_EQ(error, "") << (both ? "both wires" : "the long wire alone");
        return sink.stored;
    };
    const auto alone = annotate(false);
    const auto both = annotate(true);
    // The hop after each wire carries the wire's delay.
    ASSERT_EQ(alone.count(13), 1u);
    ASSERT_EQ(both.count(13), 1u);
    ASSERT_EQ(both.count(14), 1u) << "the short wire is timed too";
    // Sharing the mux, the long wire is driven more weakly: it arrives later.
    EXPECT_GT(both.at(13).hop.m_delays[0], alone.at(13).hop.m_delays[0]);
    EXPECT_GT(both.at(14).hop.m_delays[0], both.at(4).hop.m_delays[0]);
}

TEST(DaxReWireMux, EveryWireAMuxDrivesHasAModelForUpToFourFanouts)
{
    DAX_RE_FAMILY_FIXTURE x("MDS20");
    auto mz = x.mz();
    const VUNE_ENGINE& engine = *mz->get_vune_engine();
    for (const char* wire : {"sw_h16", "sw_v16", "sw_h_tile_wire", "sw_v_tile_wire"})
        for (int fanout = 2; fanout <= 4; ++fanout) {
            const std::string name = std::string(wire) + "_" + std::to_string(fanout);
            const short model = engine.get_switch_model_id(name);
            ASSERT_NE(model, -1) << name;
            DAX_RE_TREE_NODE node(0x80000010u, dax_re_el(WMF_H16));
            node.get_transient_data().set_wire_mux(0x80000001u, fanout);
            VUNE_CIRCUIT circuit(&engine);
            circuit.set_driver_type(engine.get_switch_model_id(wire));
            mz->modify_switch_driver_model(&node, nullptr, circuit);
            EXPECT_EQ(circuit.get_driver_type(), model) << name;
        }
}
