// The routing elements between which an RT LAB's clock pulse is shaped, and
// the pulse netlist of the upstream block evaluated between them.
#include "db_j4h4_krb/j4h4_logical_port_factory.h"
#include "db_j4h4_krb/j4h4_port_map_db.h"
#include "db_krb_atom/krb_atom_node.h"
#include "vlg_dev/dev_json_document.h"
#include "vlg_molp/molp_die_info.h"
#include "vlg_molp/molp_place_block.h"
#include "vlg_molp/molp_route_element.h"
#include "vlg_molp/molp_route_info.h"
#include "vlg_virsk/virsk_timing_modules.h"
#include "vlg_virsk/virsk_timing_netlist.h"
#include "vlg_virsk/virsk_timing_netlist_manager.h"
#include "vlg_wapl/wapl_bundle.h"
#include "vlg_wapl/wapl_chip.h"
#include "vlg_wapl/wapl_device.h"
#include "vrl/dax/dax_port_map_data.h"
#include "vrl/dax/dax_physical_timing_api.h"
#include "vrl/dax/dax_physical_timing_mz.h"
#include "vrl/dax/test/dax_test_fixture.h"
#include "vrl_roz/roz_re_hop.h"
#include "vrl_roz/roz_re_hop_manager.h"
#include "vrl_roz/roz_re_network_atom_manager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

// Gives the annotator what the clock search needs, a die to classify routing elements and a hop
// manager to walk the clock tree. A null hop manager is allowed and stands for an interface
// without hop information.
class DAX_MZPT_API : public DAX_PHYSICAL_TIMING_API {
public:
    DAX_MZPT_API(MOLP_DIE_INFO* die, const ROZ_RE_HOP_MANAGER* hops)
    {
        set_device_for_test(15, 593, die);
        set_re_hop_manager_for_test(hops);
    }
};

} // namespace

// Builds a clock path of three hops by hand and lets the annotator climb it from the clock input
// of b. The ids and the hops it returns are checked, then three ways for the search to fail: a
// root that is no clock element, an atom without clock, and missing hops.
TEST(DaxMiradontePulses, UpstreamClockElementsAreTheFirstTwoClockElementsAboveTheLab)
{
    MOLP_DIE_INFO* die = MOLP_DIE_INFO::get_instance("KVS10");
    ASSERT_TRUE(die->is_data_loaded(MOLP_DIE_DATA_ROUTE) || die->load(MOLP_DIE_DATA_ROUTE, ""));
    std::vector<std::uint32_t> clock_elements;
    // Takes the first two elements of type 282 the part offers, so the test does not depend on
    // particular ids.
    for (MOLP_GID gid : die->get_route_info()->gids(static_cast<MOLP_ELEMENT>(282))) {
        clock_elements.push_back(gid);
        if (clock_elements.size() == 2) break;
    }
    ASSERT_EQ(clock_elements.size(), 2u);
    ASSERT_NE(clock_elements[0] & 0x80000000u, 0u) << "routing elements lie in the clock network";

    // c clocks b through three hops: root -> middle -> leaf (b's clock).
    struct CASE {
        std::uint32_t root;
        const char* error;
    };
    // In the second case the root is 300, without the top bit that the clock elements carry. The
    // climb still meets one clock element, the middle, but finds no second one above it, and the
    // search has to fail.
    const CASE cases[] = {
        {clock_elements[0], ""},
        {300u, "Could not find RE GIDs for source and/or destination clock ports of upstream BCM for atom b."},
    };
    for (const CASE& c : cases) {
        DAX_FIXTURE g("KVS10", true);
        // b alone gets a clock input. Atom a stays without one, which the check near the end of
        // the loop depends on.
        KRB_ATOM_ITERM* clock = g.b->create_iterm_by_type(static_cast<DB_INPUT_PORT_TYPE>(7));
        g.c->get_preferred_oterm()->insert_fanout(clock);
        auto& blc = *g.chip->get_blc_re_network();
        const int root = blc.append_root(static_cast<int>(c.root));
        const int middle = blc.append_child(root, static_cast<int>(clock_elements[1]));
        // The leaf id 77 with the top bit set is the one bound to the clock input a few lines
        // down. The two must agree, or the tree could not be connected to b.
        blc.append_child(middle, static_cast<int>(0x80000000u | 77u));
        // Source and sink are bound before the hop tree is created, because the tree is built from
        // the driving terminal and has to find the way from the routing ids back to the terminals.
        ROZ_RE_TERMINAL_MAP::get().bind_source(c.root, g.c->get_preferred_oterm());
        ROZ_RE_TERMINAL_MAP::get().bind_sink(0x80000000u | 77u, clock);
        ROZ_NETLIST* netlist = ROZ_MANAGER::get()->create_roz_netlist(g.cmp);
        const ROZ_RE_NETWORK_ATOM_MANAGER networks(g.chip->get_atom_netlist(),
                                                   DAX_DELAY_ANNOTATOR(g.cmp).get_re_networks(), false, false);
        ROZ_RE_HOP_MANAGER* hops = netlist->get_re_hop_manager();
        // A result of -1 means that no tree was made; without it there would be no hop to look up
        // for the clock input.
        ASSERT_NE(hops->create_re_tree(g.c->get_preferred_oterm(), networks), -1);
        const int leaf = hops->get_re_hop_for_iterm(clock);
        ASSERT_NE(leaf, -1);

        DAX_MZPT_API api(die, hops);
        const DAX_PHYSICAL_TIMING_ANNOTATOR_MZ annotator(&api, "rt_lab", false);
        std::uint32_t source = 0, destination = 0;
        int source_hop = 0, destination_hop = 0;
        EXPECT_EQ(internal_error_of([&] {
                      annotator.find_upstream_clock_re_gids(g.b, source, destination, source_hop, destination_hop, 282,
                                                            282);
                  }),
                  c.error);
        if (*c.error != 0) continue;
        // Going up from the leaf, the first clock element met is the destination and the next one
        // the source, so the pair reads in the direction of the signal: clock_elements[0] drives
        // clock_elements[1].
        EXPECT_EQ(destination, clock_elements[1]);
        EXPECT_EQ(source, clock_elements[0]);
        // Two steps up from the leaf is the root, so the source hop and the source id belong to
        // the same node.
        EXPECT_EQ(source_hop, hops->get_parent(hops->get_parent(leaf)));
        // The destination differs from the source here: its id is that of the middle element, yet
        // its hop is the leaf, one step further down. Code using the pair must not assume that
        // both describe one node.
        EXPECT_EQ(destination_hop, leaf) << "the LAB's own clock hop";

        // An atom without clock input, and an interface without hops.
        EXPECT_EQ(internal_error_of([&] {
                      annotator.find_upstream_clock_re_gids(g.a, source, destination, source_hop, destination_hop, 282,
                                                            282);
                  }),
                  "Could not find clock iterm for atom a");
        // Atom b does have a clock, so the missing hop manager is the one remaining reason to
        // fail, and the message must say so.
        DAX_MZPT_API bare(die, nullptr);
        const DAX_PHYSICAL_TIMING_ANNOTATOR_MZ lost(&bare, "rt_lab", false);
        EXPECT_EQ(internal_error_of([&] {
                      lost.find_upstream_clock_re_gids(g.b, source, destination, source_hop, destination_hop, 282, 282);
                  }),
                  "Atom b requires RE hop information to correctly annotate, but the RE hop manager could not be "
                  "loaded.");
    }
}

namespace {

// KVS10 with a clock tap in every logic block and an RT LAB in every
// memory LAB: the tap shapes the pulses its clock elements carry down the
// clock network.
const char* const DAX_MZPT_WAPL = R"({"format": 1, "part": "KVS10",
  "blocks": [{"element": 226, "implementation": 392, "type": "cw_cc_tap_cs_bf"},
             {"element": 226, "implementation": 393, "type": "rt_lab_base"}],
  "types": [{"name": "cw_cc_tap_cs_bf"}, {"name": "rt_lab_base"}]})";

// Makes an arc with equal delays in all corners, 20 ps in the first four entries and 30 ps in the
// last four. The number of corners is a parameter because it has to match the netlist the arc is
// used in.
VIRSK_TIMING_ARC dax_mzpt_arc(VIRSK_PORT_ID from, VIRSK_PORT_ID to, std::size_t corners)
{
    VIRSK_TIMING_ARC arc;
    arc.m_src = from;
    arc.m_dst = to;
    arc.m_corners.resize(corners);
    for (VIRSK_ARC_CORNER& corner : arc.m_corners)
        for (int i = 0; i < 8; ++i) corner.m_delays[i] = (i < 4 ? 20e-12f : 30e-12f);
    return arc;
}

} // namespace

// Places two registers on one clock element and gives a routed slew to just one of them. If the
// pulse is evaluated once and its result shared, the other register ends up with the same slews;
// an evaluation of its own would have had no slew to start from.
TEST(DaxMiradontePulses, TwoAtomsOnOneDestinationShareOnePulseEvaluation)
{
    DAX_FIXTURE g("KVS10", true);
    MOLP_DIE_INFO* die = MOLP_DIE_INFO::get_instance("KVS10");
    ASSERT_TRUE(die->is_data_loaded(MOLP_DIE_DATA_ROUTE) || die->load(MOLP_DIE_DATA_ROUTE, ""));
    ASSERT_TRUE(die->is_data_loaded(MOLP_DIE_DATA_PLACE) || die->load(MOLP_DIE_DATA_PLACE, ""));
    const MOLP_ROUTE_INFO* route = die->get_route_info();
    const MOLP_PLACE_INFO* place = die->get_place_info();

    // The source: a clock element of a logic block (the tap); the
    // destination: one of another name (elements are named by their port
    // bit) further down.
    const auto name_of = [route](std::uint32_t gid) {
        const MOLP_ROUTE_ELEMENT* element = route->get_route_element(gid);
        return route->get_name(element->get_element_enum(), element->get_index());
    };
    // Zero stands for "not found yet" in both variables, and the search loop branches on it.
    std::uint32_t source = 0, destination = 0;
    for (MOLP_GID gid : route->gids(static_cast<MOLP_ELEMENT>(282))) {
        const MOLP_PLACE_BLOCK* owner = place->get_place_block(route->get_blc_place_block_gid(gid));
        // The source is the first element whose owning block has implementation 392, the tap. The
        // destination is the first later element with a different name: ports are named after
        // elements, so equal names would collapse both ends of the arc into one port.
        if (source == 0 && owner != nullptr && owner->get_physical_implementation()->get_type() == 392) source = gid;
        else if (source != 0 && name_of(gid) != name_of(source)) destination = gid;
        if (destination != 0) break;
    }
    ASSERT_NE(destination, 0u);

    // The bundle, its chip, the prototype and the part's own device go back
    // at the end, in that order.
    struct RESTORE {
        std::unique_ptr<WAPL_DEVICE> previous;
        std::unique_ptr<WAPL_CHIP> chip;
        // Doing this in a destructor makes it happen also when a failed ASSERT leaves the test
        // early, so that later tests find the part's own device again.
        ~RESTORE()
        {
            // The bundle goes first because it refers to the chip, and the chip goes before the
            // device it was created from is replaced. Registering a null prototype takes the
            // test's tap netlist out of the manager.
            WAPL_BUNDLE_SINGLETON::destroy_instance();
            chip.reset();
            VIRSK_TIMING_NETLIST_MANAGER::register_netlist_prototype("cw_cc_tap_cs_bf", nullptr);
            WAPL_DEVICE::install_for_test("KVS10", std::move(previous));
        }
    } restore{WAPL_DEVICE::install_for_test(
                  "KVS10", WAPL_DEVICE::read(DEV_JSON_DOCUMENT::parse_text(DAX_MZPT_WAPL, "pulse"), *die)),
              nullptr};
    // Fetched after the test device was installed, so this is the two-block description above and
    // no longer the part's own.
    const WAPL_DEVICE* device = WAPL_DEVICE::get_device("KVS10");
    restore.chip = WAPL_CHIP::create_sparse_chip(device, 0);
    WAPL_CHIP* chip = restore.chip.get();
    WAPL_BUNDLE_SINGLETON::create_instance(std::make_unique<WAPL_BUNDLE>(chip));
    // The loop has no break, so the last top-level instance of the LAB type is used. Which one it
    // is does not matter, as long as the chip instance and the port map below use the same id.
    int lab = WAPL_TREE::INVALID;
    for (int id : device->get_top_level_instance_ids())
        if (device->get_tree().get_type(id) == BLIX::use(BLIX(1), "rt_lab_base")) lab = id;
    ASSERT_NE(lab, WAPL_TREE::INVALID);

    // The pulse block's netlist: the source element drives the destination.
    const std::string source_name = name_of(source), destination_name = name_of(destination);
    auto tap = std::make_shared<VIRSK_NETLIST_PROTOTYPE>();
    auto tap_modules = std::make_shared<VIRSK_TIMING_MODULES_INTERFACE>();
    tap_modules->set_top_level_instance(tap_modules->add_instance("cw_cc_tap_cs_bf"));
    // The port names are the block name plus the element names found above. That is what lets the
    // annotator get from the two routing elements to the ends of the arc.
    const VIRSK_PORT_ID from = tap_modules->add_port("cw_cc_tap_cs_bf/" + source_name);
    const VIRSK_PORT_ID to = tap_modules->add_port("cw_cc_tap_cs_bf/" + destination_name);
    tap->modules = tap_modules;
    tap->arcs.push_back(dax_mzpt_arc(from, to, 2));
    // The key must equal the type name in the device description, since the netlist for the
    // upstream block is looked up by that type.
    VIRSK_TIMING_NETLIST_MANAGER::register_netlist_prototype("cw_cc_tap_cs_bf", tap);

    // c's clock reaches a and b through the source, then the destination;
    // a and b sit on clock elements, c on a logic block (it is passed over).
    KRB_ATOM_ITERM* clock_a = g.a->create_iterm_by_type(static_cast<DB_INPUT_PORT_TYPE>(7));
    KRB_ATOM_ITERM* clock_b = g.b->create_iterm_by_type(static_cast<DB_INPUT_PORT_TYPE>(7));
    g.c->get_preferred_oterm()->insert_fanout(clock_a);
    g.c->get_preferred_oterm()->insert_fanout(clock_b);
    // Both registers are located on the same destination element; this is the condition under
    // which they can share an evaluation.
    g.a->set_location(0, destination);
    g.b->set_location(0, destination);
    g.c->set_location(0, place->get_global_id(226, 4, 3, -1));
    auto& blc = *g.chip->get_blc_re_network();
    // The tree is source, then destination, then two leaves, 77 for the clock of a and 78 for that
    // of b. Each register gets a hop of its own although everything above is common.
    const int middle = blc.append_child(blc.append_root(static_cast<int>(source)), static_cast<int>(destination));
    blc.append_child(middle, static_cast<int>(0x80000000u | 77u));
    blc.append_child(middle, static_cast<int>(0x80000000u | 78u));
    ROZ_RE_TERMINAL_MAP::get().bind_source(source, g.c->get_preferred_oterm());
    ROZ_RE_TERMINAL_MAP::get().bind_sink(0x80000000u | 77u, clock_a);
    ROZ_RE_TERMINAL_MAP::get().bind_sink(0x80000000u | 78u, clock_b);
    ROZ_NETLIST* netlist = ROZ_MANAGER::get()->create_roz_netlist(g.cmp);
    // Slow and fast are inserted in the order in which the models are passed to the interface
    // below, which makes two corners throughout: in the tap's arc, the slews and the LAB netlist.
    for (dat_timing_models model : {DAT_SLOW_MODEL, DAT_FAST_MODEL})
        netlist->get_corner_manager()->insert_corner(g.model(model), netlist);
    const ROZ_RE_NETWORK_ATOM_MANAGER networks(g.chip->get_atom_netlist(),
                                               DAX_DELAY_ANNOTATOR(g.cmp).get_re_networks(), false, false);
    ROZ_RE_HOP_MANAGER* hops = netlist->get_re_hop_manager();
    ASSERT_NE(hops->create_re_tree(g.c->get_preferred_oterm(), networks), -1);
    const int hop_a = hops->get_re_hop_for_iterm(clock_a), hop_b = hops->get_re_hop_for_iterm(clock_b);
    ASSERT_NE(hop_a, -1);
    ASSERT_NE(hop_b, -1);

    {
        DAX_PHYSICAL_TIMING_API api({g.model(DAT_SLOW_MODEL), g.model(DAT_FAST_MODEL)}, g.cmp, g.chip, nullptr,
                                          DAX_PHYSICAL_TIMING_API::CACHED_DELAY_USAGE_DEFAULT);
        const DAX_PHYSICAL_TIMING_ANNOTATOR_MZ annotator(&api, "rt_lab", false);
        // The routing delivers a slew at a's clock only: b's hop can only
        // have it from a's evaluation.
        const ROZ_SLEW routed(40e-12f, 42e-12f, 30e-12f, 31e-12f);
        for (std::size_t c = 0; c < 2; ++c) {
            ROZ_RE_HOP_DELAYS* delays = api.get_corner(c).m_re_hop_delays;
            ASSERT_NE(delays, nullptr);
            // A hop serves as index, so the table must hold at least the larger hop plus one
            // entries. It is grown when too short and never cut, which would drop entries of other
            // hops.
            if (delays->size() <= static_cast<std::size_t>(std::max(hop_a, hop_b)))
                delays->resize(static_cast<std::size_t>(std::max(hop_a, hop_b)) + 1);
            // The hop of b is left without a slew on purpose; the comparison at the end depends on
            // it.
            delays->set_iterm_slew(hop_a, routed);
        }

        // Both registers' clocks enter the LAB's clock port.
        VIRSK_TIMING_MODULES_INTERFACE lab_modules;
        lab_modules.set_top_level_instance(lab_modules.add_instance("rt_lab"));
        const VIRSK_PORT_ID lab_clock = lab_modules.add_port("rt_lab/clk");
        VIRSK_TIMING_NETLIST lab_netlist("rt_lab_1", "rt_lab", &lab_modules, 2);
        const DAX_BLOCK_NAMING naming{45, "rt_lab", false};
        DAX_BLOCK_PORT_MAP_DATA port_map(&lab_modules, &naming, device, chip->get_instance(lab),
                                         api.get_virsk_port_id_cache());
        J4H4_PORT_MAP_DB db;
        // Both clock inputs are mapped to the one physical port "clk" of the LAB, so the registers
        // agree in the port they enter as well as in their location.
        for (KRB_ATOM_ITERM* clock : {clock_a, clock_b})
            db.map_physical(J4H4_LOGICAL_PORT_FACTORY::create(clock), WAPL_DEVICE::make_port_key(lab, "clk"),
                            J4H4_PORT_MAP_TIMING);
        for (std::size_t c = 0; c < 2; ++c)
            lab_netlist.get_port_conditions().set_input_capacitance(lab_clock, c, {1e-15f, 1e-15f, 1e-15f, 1e-15f});

        // Atom c is handed in too, although it has no clock input. It must be passed over without
        // an error and without a result.
        const std::map<int, KRB_ATOM_NODE*> atoms = {{g.a->get_id(), g.a}, {g.b->get_id(), g.b}, {g.c->get_id(), g.c}};
        std::vector<VIRSK_TIMING_ARC> pulse_arcs;
        DAX_SLEW_TABLE hop_results;
        std::unique_ptr<VIRSK_TIMING_NETLIST> pulse;
        // An empty string means that no internal error was raised, so the outputs below come from
        // a complete run.
        EXPECT_EQ(internal_error_of([&] {
                      annotator.propagate_external_pulses(*chip, atoms, "rt_lab", pulse_arcs, hop_results, &db,
                                                          port_map, lab_netlist, pulse);
                  }),
                  "");
        ASSERT_NE(pulse, nullptr);
        EXPECT_EQ(pulse->get_ip_type_name(), "cw_cc_tap_cs_bf");
        // One evaluation gives the tap's one arc; the second register's hop
        // gets a copy of the first's slews, one per corner.
        EXPECT_EQ(pulse_arcs.size(), 1u);
        // Presence is checked before the entries are read, because operator[] on a map-like table
        // would insert a missing hop and so hide the failure and distort the size checked last.
        ASSERT_EQ(hop_results.count(hop_a), 1u);
        ASSERT_EQ(hop_results.count(hop_b), 1u);
        ASSERT_EQ(hop_results[hop_a].size(), 2u);
        ASSERT_EQ(hop_results[hop_b].size(), 2u);
        for (std::size_t c = 0; c < 2; ++c) {
            for (int i = 0; i < 4; ++i) {
                // The comparison is exact: the four values differ from one another, so a swapped
                // entry is noticed, and for b equality shows that the slews were copied and not
                // calculated anew.
                EXPECT_EQ(hop_results[hop_a][c].m_values[i], routed.m_values[i]) << "corner " << c;
                EXPECT_EQ(hop_results[hop_b][c].m_values[i], routed.m_values[i]) << "corner " << c;
            }
        }
        EXPECT_EQ(hop_results.size(), 2u) << "c is no clocked atom";
    }
}
