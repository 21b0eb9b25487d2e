/*
 * Checks the parasitic nets that the wrapper makes from a routing element's gid against the
 * routing graph of the two example parts. A net's fan-outs are its matched loads; when a wire has
 * an internal buffer, the buffer's gid is an unmatched load and leads to a second net for the far
 * half. The tests then look at how nets share RC ladders, how corners and variants scale them, and
 * how configuration bits are numbered. The last test feeds altered wire data to the reader and
 * expects errors with file and line.
 */
#include "dspf_test_support.h"

#include "kfm_msg/msg_sink.h"
#include "vlg_dev/dev_description_error.h"
#include "vlg_dev/dev_json_document.h"
#include "vlg_dev/dev_part_manager.h"
#include "vlg_molp/molp_description.h"
#include "vlg_molp/molp_messages.h"

#include <gtest/gtest.h>

#include <fstream>
#include <set>

namespace {

// Walks the whole routing graph of both parts, so a kind or length without wire data shows up
// under the name of its element.
TEST(DspfWrapper, EveryRoutingElementHasANetMatchingItsFanouts)
{
    for (const std::string part : {"KVS10", "MDS20"}) {
        const DSPF_TEST_PART p = dspf_test_part(part);
        // dspf_test_part doesn't fail by itself: it leaves the wrapper or the engine null when its
        // data can't be loaded, so both are checked before use.
        ASSERT_TRUE(p.wrapper && p.engine) << part;
        std::size_t elements = 0, buffered = 0;
        for (std::uint32_t node = 0; node < p.route->get_node_count(); ++node) {
            const std::uint32_t gid = molp_router_gid(node);
            const MOLP_ROUTE_ELEMENT* element = p.route->get_route_element(gid);
            const DSPF_NET net = p.wrapper->get_dspf_net(gid);
            // KVS10's LAB-output buffers are timed by their LAB's arc: no net.
            if (element->get_element_enum() == 267) {
                EXPECT_TRUE(net.empty()) << p.route->get_name(gid);
                std::pair<int, int> bits;
                EXPECT_FALSE(p.wrapper->get_dspf_net_load_sram_indices(gid, 0, bits)) << "an empty net has no loads";
                continue;
            }
            ASSERT_FALSE(net.empty()) << part << " " << p.route->get_name(gid);
            ++elements;
            // A net numbers its matched loads like this fan-out list, redundant edges included.
            // The loop below relies on that when it uses one index for both.
            const int fanouts = element->get_fanout_size_incl_purely_redundant_edges();
            ASSERT_EQ(net.get_num_matched_loads(), fanouts) << p.route->get_name(gid);
            ASSERT_GE(net.get_num_drivers(), 1);
            if (element->get_fanin_size() == 0) {
                EXPECT_EQ(net.get_num_drivers(), 1) << "a tree root has one driver";
            }
            for (int d = 0; d < net.get_num_drivers(); ++d) {
                // Drivers sit at node 1 whichever one is chosen, and loads must lie at higher
                // nodes, which is checked below.
                EXPECT_EQ(net.get_driver_circuit_node_and_switch_model(d).first, 1);
                EXPECT_GE(net.get_driver_circuit_node_and_switch_model(d).second, 0);
            }
            // Through an internal buffer, the near and the far half together
            // load every fan-out once.
            DSPF_NET far;
            if (net.get_num_internal_loads() > 0) {
                ++buffered;
                ASSERT_EQ(net.get_num_internal_loads(), 1);
                const std::uint32_t buffer = net.get_unmatched_load(0).gid;
                EXPECT_TRUE(p.wrapper->is_internal_buffer_gid(buffer));
                EXPECT_EQ(p.wrapper->get_internal_buffer_string_representation(buffer), p.route->get_name(gid) + "~IBUF");
                far = p.wrapper->get_dspf_net(buffer);
                // Both halves list the full set of fan-outs, so index i means the same fan-out in
                // each. A negative switch model marks a load that hangs on the other half.
                ASSERT_EQ(far.get_num_matched_loads(), fanouts);
                const std::string driver = p.engine->get_switch_model_name(far.get_driver_circuit_node_and_switch_model(0).second);
                EXPECT_TRUE(driver == "sw_h32_buffer" || driver == "sw_v27_buffer") << driver;
            }
            for (int i = 0; i < fanouts; ++i) {
                EXPECT_EQ(net.get_load_gid(i), element->get_fanout_incl_purely_redundant_edges(i));
                const auto near_load = net.get_load_circuit_node_and_switch_model(i);
                const auto far_load = far.empty() ? std::make_pair(-1, short(-1)) : far.get_load_circuit_node_and_switch_model(i);
                // Compares two truth values: they differ exactly when one half carries the load
                // and the other doesn't. A load in both halves, or in neither, fails.
                EXPECT_NE(near_load.second >= 0, far_load.second >= 0) << "loaded in exactly one half";
                for (const auto& [node_index, model] : {near_load, far_load}) {
                    if (model < 0) continue;
                    EXPECT_GT(node_index, 1);
                }
                EXPECT_EQ(net.get_load_sram_indices(i), p.wrapper->get_connection_sram_indices(gid, net.get_load_gid(i)));
                // One load's bits, asked without making the net, as the net
                // gives them (the far half's too).
                using HALF_NET = std::pair<std::uint32_t, const DSPF_NET*>;
                for (const auto& [of, whole] : {HALF_NET(gid, &net), HALF_NET(far.get_gid(), &far)}) {
                    if (whole->empty()) continue;
                    // The odd start value exposes a call that returns true without filling in the
                    // bits, since the net's own pair would hardly be -7, -7.
                    std::pair<int, int> bits{-7, -7};
                    ASSERT_TRUE(p.wrapper->get_dspf_net_load_sram_indices(of, i, bits));
                    EXPECT_EQ(bits, whole->get_load_sram_indices(i)) << p.route->get_name(gid) << " load " << i;
                }
            }
            std::pair<int, int> outside;
            // Load indices run from 0 to fanouts - 1, so this asks for one past the last.
            EXPECT_FALSE(p.wrapper->get_dspf_net_load_sram_indices(gid, fanouts, outside)) << "no such load";
            EXPECT_GT(net.get_total_cap(), 0.0f);
        }
        // These two counts keep the test from passing on a graph that is nearly empty or has no
        // buffered wires.
        EXPECT_GT(elements, 1000u) << part;
        EXPECT_GT(buffered, 0u) << part << " has long wires with internal buffers";
        // One ladder per (kind, length, half, variant), shared by all nets.
        EXPECT_LT(p.wrapper->get_num_rc_shapes(), 100) << part;
        EXPECT_FALSE(p.wrapper->is_internal_buffer_gid(molp_router_gid(0)));
        EXPECT_TRUE(p.wrapper->get_dspf_net(0x00000005u).empty()) << "a placement gid has no net";
        EXPECT_TRUE(p.wrapper->get_dspf_net(MOLP_ILLEGAL_GID).empty());
    }
}

TEST(DspfWrapper, NetsOfOneShapeShareTheirLadder)
{
    const DSPF_TEST_PART p = dspf_test_part("MDS20");
    ASSERT_TRUE(p.wrapper);
    // The first ladder seen for each kind and length. The pointers are only compared, never
    // followed.
    std::map<std::pair<int, int>, const VUNE_RC_NETWORK*> seen;
    int shared = 0;
    for (std::uint32_t gid : p.route->gids(272)) {
        const DSPF_NET net = p.wrapper->get_dspf_net(gid);
        const auto key = std::make_pair(272, p.route->get_route_element(gid)->get_length());
        // emplace leaves an existing entry as it is, so a repeated key gives back the first net's
        // ladder to compare with. Equal values in a separate copy would not do; it must be the
        // same object.
        const auto [it, fresh] = seen.emplace(key, net.get_network().get());
        if (!fresh) {
            EXPECT_EQ(it->second, net.get_network().get());
            ++shared;
        }
        EXPECT_EQ(net.get_rc_data_index(), net.get_network()->rc_data_index);
    }
    // Needs enough repeated lengths for the comparison above to have really taken place.
    EXPECT_GT(shared, 10);
}

TEST(DspfWrapper, CornersAndVariantsScaleResistanceAndCapacitance)
{
    const DSPF_TEST_PART slow = dspf_test_part("KVS10", "100c");
    const DSPF_TEST_PART typical = dspf_test_part("KVS10", "tttt");
    ASSERT_TRUE(slow.wrapper && typical.wrapper);
    EXPECT_EQ(typical.wrapper->get_routing_corner(), "tttt");
    const DEV_PART_MANAGER parts;
    const auto by_device = DSPF_WRAPPER::create(parts.get_device_of(parts.find_part("KVS10")), "tttt");
    ASSERT_NE(by_device, nullptr);
    // Compares pointers: a wrapper made from the device must use the same routing graph object as
    // the one made from the part name.
    EXPECT_EQ(by_device->get_route_info(), typical.route) << "the device's part";
    const std::uint32_t wire = *slow.route->gids(271).begin();
    const DSPF_NET a = slow.wrapper->get_dspf_net(wire), b = typical.wrapper->get_dspf_net(wire);
    // Both nets belong to the same wire, so its length and loads cancel out in the ratio and the
    // corners' scale remains: 0.98 for capacitance and 0.95 for resistance, typical over slow.
    EXPECT_NEAR(b.get_total_cap() / a.get_total_cap(), 0.98, 1e-5);
    EXPECT_NEAR(b.get_resistors()[0].value / a.get_resistors()[0].value, 0.95, 1e-5);

    // GCLK nets come from MCF data (more capacitance); LAB outputs have an
    // RPI variant (more resistance); other kinds have neither.
    const std::uint32_t clock = *slow.route->gids(318).begin();
    EXPECT_TRUE(slow.wrapper->is_from_mcf(clock));
    EXPECT_NEAR(slow.wrapper->get_dspf_net(clock).get_total_cap() / slow.wrapper->get_non_mcf_dspf_net(clock).get_total_cap(),
                1.08, 1e-5);
    EXPECT_FALSE(slow.wrapper->is_from_mcf(wire));
    const std::uint32_t lab_out = *slow.route->gids(282).begin();
    EXPECT_NEAR(slow.wrapper->get_rpi_dspf_net(lab_out).get_resistors()[0].value /
                    slow.wrapper->get_dspf_net(lab_out).get_resistors()[0].value,
                1.25, 1e-5);
    // A kind without the variant gets the ordinary ladder itself, not a copy scaled by 1.
    EXPECT_EQ(slow.wrapper->get_rpi_dspf_net(wire).get_network(), slow.wrapper->get_dspf_net(wire).get_network());
    EXPECT_EQ(slow.wrapper->get_num_srams(wire),
              2 * slow.route->get_route_element(wire)->get_fanout_size_incl_purely_redundant_edges());
    EXPECT_EQ(slow.wrapper->get_sram_index(wire, 1, 1), 4);
    EXPECT_EQ(slow.wrapper->get_sram_index(wire, 0, 2), -1);

    // Configuration bits of the whole graph: a load's group bits, then one
    // per fan-in; fan-ins in one group of four share the group bit.
    const MOLP_ROUTE_ELEMENT* load = slow.route->get_route_element(wire);
    const int fanins = load->get_fanin_size();
    ASSERT_GE(fanins, 2);
    // The top bit turns the fan-in into a routing gid. A number without it, like 0x123 below, is
    // not one, and the wrapper finds no bits for it.
    const std::uint32_t first_in = load->get_fanin(0) | 0x80000000u;
    const std::uint32_t second_in = load->get_fanin(1) | 0x80000000u;
    // Rounds up to whole groups of four. With 5 fan-ins this gives (5 + 3) / 4 = 2 groups, so bits
    // 1 and 2 belong to the groups and bits 3 to 7 to the fan-ins. The first two fan-ins then have
    // the pairs (1, 3) and (1, 4).
    const int groups = (fanins + 3) / 4;
    EXPECT_EQ(slow.wrapper->get_connection_sram_indices(first_in, wire), std::make_pair(1, groups + 1));
    EXPECT_EQ(slow.wrapper->get_connection_sram_indices(second_in, wire), std::make_pair(1, groups + 2));
    EXPECT_EQ(slow.wrapper->get_connection_sram_indices(wire, wire).first, 0) << "not a fan-in";
    // The place of the load's bit 1 in the numbering of the whole graph. The load's bits follow
    // each other without gaps: with 5 fan-ins bit 7 is base + 6, while bits 0 and 8 are outside
    // and give -1.
    const int base = slow.wrapper->get_sram_index(wire, 1);
    EXPECT_GE(base, 0);
    EXPECT_EQ(slow.wrapper->get_sram_index(wire, groups + fanins), base + groups + fanins - 1);
    EXPECT_EQ(slow.wrapper->get_sram_index(wire, groups + fanins + 1), -1);
    EXPECT_EQ(slow.wrapper->get_sram_index(wire, 0), -1);
    EXPECT_EQ(slow.wrapper->get_sram_index(0x123u, 1), -1) << "no routing gid";
    EXPECT_LT(base + groups + fanins - 1, slow.wrapper->get_num_srams());

    json::Object dump;
    a.dump_json(dump);
    // The dump is compared by its counts: nodes, resistors and capacitors must be as many as the
    // net itself reports.
    EXPECT_EQ(static_cast<const json::Number&>(dump["num_nodes"]).Value(), a.get_num_nodes());
    EXPECT_EQ(static_cast<const json::Array&>(dump["resistors"]).Size(), a.get_resistors().size());
    EXPECT_EQ(static_cast<const json::Array&>(dump["capacitors"]).Size(), a.get_capacitors().size());
}

TEST(DspfWireData, DamagedFileIsAUserErrorNamingFileAndLine)
{
    std::ifstream in(molp_description_path("MDS20", ".dspf.json"));
    const std::string good((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The reader looks up the model names of the wire data in this list, so "sw_c" in the first
    // case is unknown.
    const std::vector<std::string> names = {"sw_a", "sw_b"};
    // The expected lines count from the opening brace: 4 is the routing corner, 6 the wire's
    // values, 7 its drivers, 8 its loads.
    const std::string base = R"({
  "format": 1,
  "part": "MDS20",
  "routing_corners": [{"name": "100c", "r_scale": 1, "c_scale": 1}],
  "wires": [
    {"element": 271, "r_per_tile": 60, "c_per_tile": 7,
     "drivers": [{"from": [282], "model": "sw_a"}, {"model": "sw_b"}],
     "loads": [{"model": "sw_b"}]}
  ]
})";
    // Works on a copy, so the cases don't build on each other. A pattern that is not in the base
    // makes std::string::replace throw while the cases are being built, so it can't go unnoticed.
    const auto replace = [&base](const std::string& from, const std::string& to) {
        std::string text = base;
        text.replace(text.find(from), from.size(), to);
        return text;
    };
    struct CASE {
        std::string text;
        int line;
        std::string reason;
    };
    const CASE cases[] = {
        {replace("\"model\": \"sw_a\"", "\"model\": \"sw_c\""), 7, "no switch model \"sw_c\""},
        {replace(", {\"model\": \"sw_b\"}]", "]"), 7, "a rule without \"from\""},
        {replace("\"c_per_tile\": 7", "\"c_per_tile\": -7"), 6, "above 0"},
        {replace("\"r_scale\": 1", "\"r_scale\": 0"), 4, "above 0"},
        {replace("\"loads\"", "\"lods\""), 8, "lods"},
    };
    for (const CASE& c : cases) {
        try {
            DSPF_WIRE_DATA::read(DEV_JSON_DOCUMENT::parse_text(c.text, "broken.dspf.json"), names);
            ADD_FAILURE() << c.reason;
        } catch (const DEV_DESCRIPTION_ERROR& error) {
            EXPECT_EQ(error.file(), "broken.dspf.json");
            EXPECT_EQ(error.line(), c.line) << c.reason << ": " << error.what();
            EXPECT_NE(std::string(error.what()).find(c.reason), std::string::npos) << error.what();
        }
    }
    EXPECT_NO_THROW(DSPF_WIRE_DATA::read(DEV_JSON_DOCUMENT::parse_text(base, "good.dspf.json"), names));

    // Begins after the reader cases, so it holds just the messages of the create call below, which
    // reports an unknown corner and returns null where the reader throws.
    MSG_CAPTURE capture;
    EXPECT_EQ(DSPF_WRAPPER::create("MDS20", "no_such_corner"), nullptr);
    ASSERT_EQ(capture.messages.size(), 1u);
    EXPECT_EQ(capture.messages[0].id, static_cast<int>(MOLP_MSG_BAD_DESCRIPTION));
    EXPECT_NE(capture.messages[0].text.find("no routing corner \"no_such_corner\""), std::string::npos);
}

} // namespace
