// Loads and slews between a block's timing netlist and the routing around
// it, on the routed fixture's tree of atom a (root hop at a's output, a leaf
// at b's input).
#include "dax_test_fixture.h"

#include "kfm_msg/msg_test_support.h"
#include "vrl/dax/dax_physical_timing_annotator.h"
#include "vrl/dax/dax_physical_timing_api.h"
#include "vrl/dax/dax_physical_timing_exchange.h"
#include "vrl/dax/dax_physical_timing_mz.h"
#include "vlg_virsk/virsk_timing_modules.h"
#include "vlg_virsk/virsk_timing_netlist.h"
#include "vrl_roz/roz_delay_types.h"
#include "vrl_roz/roz_re_hop.h"
#include "vrl_roz/roz_re_hop_manager.h"
#include "vrl_roz/roz_re_network_atom_manager.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

using VALUES = VIRSK_PORT_CONDITIONS::VALUES;

// Builds the hop tree of atom a and gives the visitors what they point to: the hop manager, the
// hop delays, a block type and the port conditions. The visitors keep raw pointers into this
// object, so it must outlive them.
struct DAX_EXCHANGE_FIXTURE {
    DAX_EXCHANGE_FIXTURE() : f("KVS10", true)
    {
        ROZ_NETLIST* netlist = ROZ_MANAGER::get()->create_roz_netlist(f.cmp);
        const ROZ_RE_NETWORK_ATOM_MANAGER networks(f.chip->get_atom_netlist(),
                                                   DAX_DELAY_ANNOTATOR(f.cmp).get_re_networks(), false, false);
        hops = netlist->get_re_hop_manager();
        hops->create_re_tree(f.a->get_preferred_oterm(), networks);
        // A negative leaf means that b's input was not reached; root then stays -1 as well. Tests
        // that need either one assert it first.
        leaf = hops->get_re_hop_for_iterm(f.a_to_b);
        root = leaf >= 0 ? hops->get_parent(leaf) : -1;
        // Sized only after the tree exists, because the number of hops is not known before.
        delays.resize(hops->get_num_hops());
        // This name is the NETLIST= part of the expected debug messages.
        type.m_netlist_type = "la_lab";
    }
    // Turns off only the slew switch, so a test that turns on another one has to reset it itself.
    ~DAX_EXCHANGE_FIXTURE() { set("dax_enable_rc_to_cell_slew_propagation_debug", "off"); }
    void set(const char* key, const char* value)
    {
        // The value is stored before the reload, so that the reload picks it up.
        cfg_set_value(key, value);
        DAX_PHYSICAL_TIMING_API::reload_switches_for_test();
    }

    // Declared first, so it is constructed before the other members and destroyed after them.
    DAX_FIXTURE f;
    ROZ_RE_HOP_MANAGER* hops = nullptr;
    ROZ_RE_HOP_DELAYS delays;
    int leaf = -1;
    int root = -1;
    DAX_BLOCK_TYPE type;
    VIRSK_PORT_CONDITIONS netlist;
};

TEST(DaxPhysicalTimingExchange, OutputLoadsComeFromTheCapacitanceTable)
{
    DAX_EXCHANGE_FIXTURE x;
    // Differs from the table in all four values, so a kept load cannot be mistaken for a copied
    // one.
    const VALUES before{1e-15f, 2e-15f, 3e-15f, 4e-15f};
    x.netlist.set_output_load(3, 0, before);
    ROZ_CAP cap;
    for (int i = 0; i < 4; ++i) cap.m_values[i] = 10e-15f + static_cast<float>(i) * 1e-15f;
    // Only hop 7 has an entry; hop 8 serves as the miss.
    const DAX_CAP_TABLE caps{{7, cap}};
    const DAX_OUTPUT_CAP_VISITOR visitor{&caps, &x.netlist, 0, &x.type};

    visitor.apply(3, 8, "top/q"); // not in the table: the load stays
    EXPECT_EQ(x.netlist.get_output_load(3, 0), before);
    EXPECT_FALSE(x.f.capture.has_debug("DOES NOT HAVE ANY CAPACITANCE INFO"));

    // Repeats the same miss with the switch on: the warning depends on the switch, while the load
    // is kept either way.
    x.set("dax_enable_cap_annotation_debug", "on");
    visitor.apply(3, 8, "top/q");
    EXPECT_TRUE(x.f.capture.has_debug("WARNING: NETLIST=la_lab, RE=8, PORT_NAME=top/q DOES NOT HAVE ANY CAPACITANCE "
                                      "INFO FROM ROUTING"));
    visitor.apply(3, 7, "top/q");
    EXPECT_EQ(x.netlist.get_output_load(3, 0), (VALUES{10e-15f, 11e-15f, 12e-15f, 13e-15f}));
    EXPECT_TRUE(x.f.capture.has_debug("CELL OUTPUT CAP FOR NETLIST=la_lab, RE=7, PORT_NAME=top/q"));
    // The fixture's destructor does not reset this switch.
    x.set("dax_enable_cap_annotation_debug", "off");
}

TEST(DaxPhysicalTimingExchange, OnlyCompleteInputSlewsAreSet)
{
    DAX_EXCHANGE_FIXTURE x;
    ASSERT_GE(x.leaf, 0);
    x.set("dax_enable_rc_to_cell_slew_propagation_debug", "on");
    // With a null table the slews come from the routing delays. They are read through a pointer,
    // so each later change to x.delays is seen by the next apply.
    const DAX_INPUT_SLEW_VISITOR from_routing{x.hops, &x.delays, nullptr, &x.netlist, 0, &x.type};

    // One absent, unusable value: nothing is set.
    for (float bad : {ROZ_UNSET_FLOAT, std::numeric_limits<float>::quiet_NaN(), -1e-12f,
                      std::numeric_limits<float>::infinity()}) {
        // Just the third value is bad and the other three are usable, so one bad value must be
        // enough to reject the whole set.
        x.delays.set_iterm_slew(x.leaf, ROZ_SLEW(5e-11f, 6e-11f, bad, 4e-11f));
        from_routing.apply(1, x.leaf, "top/a");
        EXPECT_FALSE(x.netlist.has_input_slew(1, 0)) << bad;
    }
    EXPECT_TRUE(x.f.capture.has_debug("DOES NOT HAVE ANY TRANSITION TIME PROPAGATED FROM ROUTING"));

    x.delays.set_iterm_slew(x.leaf, ROZ_SLEW(5e-11f, 6e-11f, 3e-11f, 4e-11f));
    from_routing.apply(1, x.leaf, "top/a");
    EXPECT_EQ(x.netlist.get_input_slew(1, 0), (VALUES{5e-11f, 6e-11f, 3e-11f, 4e-11f}));
    EXPECT_TRUE(x.f.capture.has_debug("CELL INPUT SLEW FOR NETLIST=la_lab, RE="));

    // The caller's table wins over the routing, per corner.
    const DAX_SLEW_TABLE table{{x.leaf, {ROZ_SLEW(1e-11f, 1e-11f, 1e-11f, 1e-11f), ROZ_SLEW(2e-11f, 2e-11f, 2e-11f, 2e-11f)}}};
    // Corner 1 selects the second table entry, so 2e-11 is expected; corner 0 would give 1e-11 and
    // the routing 5e-11 for the first value.
    const DAX_INPUT_SLEW_VISITOR from_table{x.hops, &x.delays, &table, &x.netlist, 1, &x.type};
    from_table.apply(1, x.leaf, "top/a");
    EXPECT_EQ(x.netlist.get_input_slew(1, 1), (VALUES{2e-11f, 2e-11f, 2e-11f, 2e-11f}));

    // The root hop reaches no input terminal.
    EXPECT_EQ(internal_error_of([&] { from_routing.apply(1, x.root, "top/a"); }),
              "RE is not an iterm: " + std::to_string(x.root));
}

TEST(DaxPhysicalTimingExchange, OutputSlewsGoBackOnlyWhenComplete)
{
    DAX_EXCHANGE_FIXTURE x;
    ASSERT_GE(x.root, 0);
    // The order is max rise, max fall, min rise, min fall, and the port conditions use the same
    // one.
    const ROZ_SLEW routing(7e-11f, 8e-11f, 5e-11f, 6e-11f);
    x.delays.set_oterm_slew(x.root, routing);
    const DAX_OUTPUT_SLEW_VISITOR visitor{x.hops, &x.delays, &x.netlist, 0, &x.type};

    // The cell gave no slew, or an incomplete one: the routing keeps its own.
    visitor.propagate(4, x.root, "top/q");
    // The first value is valid on purpose: copying value by value would turn max rise into 1e-11,
    // while the check below expects the routing's 7e-11.
    x.netlist.set_output_slew(4, 0, {1e-11f, VIRSK_PORT_CONDITIONS::UNSET, 1e-11f, 1e-11f});
    visitor.propagate(4, x.root, "top/q");
    EXPECT_EQ(x.delays.get_oterm_slew(x.root).get_max_rise(), 7e-11f);

    // All four values are present now, so they replace the routing's: max fall goes from 8e-11 to
    // 2e-11 and min fall from 6e-11 to 4e-11.
    x.netlist.set_output_slew(4, 0, {1e-11f, 2e-11f, 3e-11f, 4e-11f});
    visitor.propagate(4, x.root, "top/q");
    EXPECT_EQ(x.delays.get_oterm_slew(x.root).get_max_fall(), 2e-11f);
    EXPECT_EQ(x.delays.get_oterm_slew(x.root).get_min_fall(), 4e-11f);

    // Comparison changes nothing and prints both.
    x.set("dax_enable_rc_to_cell_slew_propagation_debug", "on");
    // Differs from the 1e-11 to 4e-11 propagated above, so the message can show both sides: RC is
    // the routing's 1e-11 and CELL is this 9e-11.
    x.netlist.set_output_slew(4, 0, {9e-11f, 9e-11f, 9e-11f, 9e-11f});
    visitor.compare(4, x.root, "top/q");
    EXPECT_EQ(x.delays.get_oterm_slew(x.root).get_max_fall(), 2e-11f);
    EXPECT_TRUE(x.f.capture.has_debug("COMPARING SLEW FOR NETLIST=la_lab, RE="));
    EXPECT_TRUE(x.f.capture.has_debug("\tRC R:1.000000e-11, CELL R:9.000000e-11"));

    // A negative hop id is an internal error, not a silent skip.
    EXPECT_EQ(internal_error_of([&] { visitor.propagate(4, -1, "top/q"); }), "re_oterm_id != ROZ_ILLEGAL_ID");
}

TEST(DaxPhysicalTimingExchange, PortNamesCutBeforeTheirSecondSlash)
{
    // A name with fewer than two slashes comes back whole, and an empty one stays empty. In
    // "top/x/y/z" the cut is at the second slash, not the last, which leaves "top/x".
    const struct {
        const char* name;
        const char* prefix;
    } cases[] = {{"top/x/y", "top/x"}, {"top/x", "top/x"}, {"top", "top"}, {"top/x/y/z", "top/x"}, {"", ""}};
    for (const auto& c : cases) EXPECT_EQ(dax_port_instance_prefix(c.name), c.prefix) << c.name;
}

TEST(DaxPhysicalTimingExchange, AGenericClockTileKeepsOnlyTheArcsInsideItsOwnInstance)
{
    DAX_FIXTURE mds20("MDS20"); // die mz1: "hssi_0_3" is cc_dcm_h_mz1/xhssi_tile_3
    // The netlists made below keep a pointer to this object, so it has to outlive them.
    VIRSK_TIMING_MODULES_INTERFACE modules;
    const VIRSK_PORT_ID a = modules.add_port("cc_dcm_h_mz1/xhssi_tile_3/clk/a");
    const VIRSK_PORT_ID b = modules.add_port("cc_dcm_h_mz1/xhssi_tile_3/b");
    const VIRSK_PORT_ID other = modules.add_port("cc_dcm_h_mz1/xhssi_tile_4/b");
    // Makes a netlist with three arcs: a to b stays inside tile 3, a to other leaves it, and other
    // to b enters it. The last two differ in which end is outside, so a filter that looks at one
    // end only would keep one of them.
    const auto arcs_of = [&](const std::string& name) {
        VIRSK_TIMING_NETLIST netlist(name, "cc_dcm_h", &modules, 1);
        for (const auto& [src, dst] : {std::pair{a, b}, std::pair{a, other}, std::pair{other, b}}) {
            VIRSK_TIMING_ARC arc;
            arc.m_src = src;
            arc.m_dst = dst;
            arc.m_corners.resize(1);
            netlist.add_arc(arc);
        }
        return netlist;
    };
    const DAX_PHYSICAL_TIMING_ANNOTATOR_MZ generic(nullptr, "cc_dcm_h", false);
    const DAX_PHYSICAL_TIMING_ANNOTATOR_MZ lab(nullptr, "la_lab", false);
    // The flag follows from the block type name given above; without it the filter checks below
    // would test nothing.
    ASSERT_TRUE(generic.get_block_type().m_generic);

    VIRSK_TIMING_NETLIST tile = arcs_of("hssi_0_3");
    // A separate vector, because the translation drops arcs from it in place. The netlist keeps
    // its three, which are fetched again further down.
    std::vector<VIRSK_TIMING_ARC> arcs = tile.get_arcs();
    EXPECT_TRUE(dax_annotator_translate_arc_names(generic, tile, arcs));
    ASSERT_EQ(arcs.size(), 1u);
    EXPECT_EQ(arcs[0].m_dst, b);

    // Once configured, the netlist's top-level instance carries the block
    // instance's uid, whatever the netlist itself is called.
    VIRSK_TIMING_NETLIST configured = arcs_of("cc_dcm_h_mz1_v1");
    configured.set_top_level_instance_name("hssi_0_3");
    arcs = configured.get_arcs();
    EXPECT_TRUE(dax_annotator_translate_arc_names(generic, configured, arcs));
    ASSERT_EQ(arcs.size(), 1u);
    EXPECT_EQ(arcs[0].m_dst, b);

    // Starts again from the full set, since the vector was cut to one arc by the call before.
    arcs = tile.get_arcs();
    dax_annotator_translate_arc_names(lab, tile, arcs);
    EXPECT_EQ(arcs.size(), 3u) << "a block that is no generic tile keeps every arc";

    // Neither the netlist's name nor a top-level instance name gives a known uid here, so the
    // translation raises an internal error instead of keeping or dropping arcs.
    VIRSK_TIMING_NETLIST unknown = arcs_of("nope");
    arcs = unknown.get_arcs();
    EXPECT_EQ(internal_error_of([&] { dax_annotator_translate_arc_names(generic, unknown, arcs); }),
              "Translation does not exists for instance uid nope\n");
}

} // namespace
