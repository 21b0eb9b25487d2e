// Routing elements timed through block netlists: the physical timing
// interface's crossing, block-element, capacitance and derate queries, and
// the base annotators' evaluation of one port pair.
#include "vrl/dax/test/dax_physical_timing_re_support.h"

#include "db_j4h4_cfg/j4h4_cfg_db_manager.h"
#include "db_j4h4_krb/j4h4_logical_port_factory.h"
#include "db_j4h4_krb/j4h4_port_map_db.h"
#include "db_j4h4_routing/j4h4_irouting.h"
#include "vlg_wapl/wapl_db_manager.h"
#include "vrl/dax/dax_re_physical_timing.h"
#include "vrl/dax/dax_re_tree_annotator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace {

ROZ_SLEW ptre_slew(float ps) { return ROZ_SLEW(ps * PTRE_PS, ps * PTRE_PS, ps * PTRE_PS, ps * PTRE_PS); }

ROZ_CAP ptre_cap(float ff)
{
    ROZ_CAP cap;
    for (float& v : cap.m_values) v = ff * 1e-15f;
    return cap;
}

// Delays in whole picoseconds: max rise, max fall, min rise, min fall.
std::vector<long> ptre_ps(const DAX_RE_DELAYS& d)
{
    return {std::lround(d.m_max_rise / PTRE_PS), std::lround(d.m_max_fall / PTRE_PS),
            std::lround(d.m_min_rise / PTRE_PS), std::lround(d.m_min_fall / PTRE_PS)};
}

} // namespace

TEST(DaxPhysicalTimingRe, CrossingsAreTimedByTheirBlockOrGetZeroDelays)
{
    PTRE_COMPILE c;
    const auto api = c.make();
    // Two LAB outputs: a dual-region row pair; its version comes from the
    // source element's location.
    auto it = c.route()->gids(282).begin();
    const std::uint32_t source = *it++;
    const std::uint32_t destination = *it;
    const MOLP_ROUTE_ELEMENT* s = c.route()->get_route_element(source);
    J4H4_HSLP_UTIL::register_versions(
        "MDS20", {{{static_cast<std::uint16_t>(s->get_x()), static_cast<std::uint16_t>(s->get_y()),
                    static_cast<std::uint16_t>(s->get_z())},
                   "LOW_POWER"}});
    api->set_hslp_util(J4H4_HSLP_UTIL::create_util(c.f.chip));

    struct CASE {
        const char* what;
        int s;
        int d;
        int calls;   // annotator calls
        int version; // of the netlist
        std::vector<long> delays;
        bool loaded; // the loaded flag after the call (true going in)
        long slew;   // output max rise, ps (123 going in)
    };
    const CASE cases[] = {
        {"no netlist type", 100, 101, 0, -1, {0, 0, 0, 0}, true, 123},
        {"dual-region row, the location's version", 282, 282, 1, 2, {50, 50, 40, 40}, true, 30},
        {"the row block again, loaded already", 282, 282, 2, 2, {50, 50, 40, 40}, false, 30},
        {"core clock, the type's own version", 281, 100, 3, 3, {100, 100, 90, 90}, true, 30},
    };
    for (const CASE& k : cases) {
        DAX_RE_DELAYS delays(5 * PTRE_PS, 5 * PTRE_PS, 5 * PTRE_PS, 5 * PTRE_PS);
        delays.m_graph.append_arc(delays.make_arc("OLD"));
        ROZ_SLEW out = ptre_slew(123);
        bool loaded = true;
        EXPECT_TRUE(api->annotate_fcd_crf_re_timing(c.chip(), source, destination, delays, ptre_slew(20), out, loaded,
                                                    false, static_cast<DEV_ELEMENT_ENUM>(k.s),
                                                    static_cast<DEV_ELEMENT_ENUM>(k.d)));
        EXPECT_EQ(c.log.calls, k.calls) << k.what;
        EXPECT_EQ(c.log.version, k.version) << k.what;
        EXPECT_EQ(ptre_ps(delays), k.delays) << k.what;
        EXPECT_EQ(loaded, k.loaded) << k.what;
        EXPECT_EQ(std::lround(out.get_max_rise() / PTRE_PS), k.slew) << k.what;
        if (k.calls == 0) {
            EXPECT_FALSE(delays.m_graph.exists()) << k.what;
        }
    }
    EXPECT_TRUE(c.log.miradonte);
}

TEST(DaxPhysicalTimingRe, CrossingFailuresAndMissingAnnotators)
{
    struct CASE {
        const char* what;
        const char* settings; // "key=value", "|"-separated
        bool ok;
        int corners;
        const char* error; // "" when the call returns
    };
    const CASE cases[] = {
        {"a failing annotator", "", false, 1, "Timing Annotation Failed on Block of Type: core_clock_mz1, Netlist ID: core_clock_mz1_v3"},
        {"a failing annotator with its debug flag", "DAX_DEBUG_BCM_IP_core_clock_mz1=on", false, 1, ""},
        {"a disabled block type", "DAX_ENABLE_BCM_IP_core_clock_mz1=off", true, 1, "Annotator for FCD RE annotation was not found."},
        {"two corners", "", true, 2, "m_corners.size() == 1"},
    };
    for (const CASE& k : cases) {
        PTRE_COMPILE c;
        std::string settings = k.settings;
        if (!settings.empty()) {
            const std::size_t eq = settings.find('=');
            c.set(settings.substr(0, eq), settings.substr(eq + 1));
        }
        c.log.ok = k.ok;
        const auto api = c.make(k.corners);
        DAX_RE_DELAYS delays;
        ROZ_SLEW out;
        bool loaded = false;
        const std::string error = internal_error_of([&] {
            api->annotate_fcd_crf_re_timing(c.chip(), 1, 2, delays, ptre_slew(20), out, loaded, false,
                                            static_cast<DEV_ELEMENT_ENUM>(281), static_cast<DEV_ELEMENT_ENUM>(100));
        });
        EXPECT_EQ(error, std::string(k.error)) << k.what;
        if (!*k.error && !k.ok) {
            EXPECT_TRUE(c.f.capture.has_debug(
                "Timing Annotation Failed on Block of Type: core_clock_mz1, Netlist ID: core_clock_mz1_v3"))
                << k.what;
        }
    }
}

TEST(DaxPhysicalTimingRe, BlockElementsFailuresBypassesAndScaleFactors)
{
    struct CASE {
        const char* what;
        bool trait6;
        const char* setting; // switched on, or ""
        bool ok;
        const char* error;   // "" when the call returns
        std::vector<long> delays;
        float factor0;       // the first scale factor afterwards (9 going in)
        bool debug_line;
    };
    const CASE cases[] = {
        {"evaluated", false, "", true, "", {60, 60, 50, 50}, 9, false},
        {"trait 6 fills the scale factors", true, "", true, "", {60, 60, 50, 50}, 2, false},
        {"a disabled type writes nothing", true, "DAX_ENABLE_BCM_IP_la_lab", true, "", {5, 5, 5, 5}, 9, false},
        {"a failure is an internal error", false, "", false,
         "Timing Annotation Failed on Block of Type: la_lab, Netlist ID: la_lab_v1", {}, 9, false},
        {"a bypassed failure keeps the partial delays and the factors", true, "dax_bypass_missing_virsk_port_ie",
         false, "", {7, 7, 7, 7}, 2, true},
    };
    for (const CASE& k : cases) {
        PTRE_COMPILE c(k.trait6);
        if (*k.setting) c.set(k.setting, std::string(k.setting).rfind("DAX_ENABLE", 0) == 0 ? "off" : "on");
        c.log.ok = k.ok;
        const auto api = c.make();
        DAX_RE_DELAYS delays(5 * PTRE_PS, 5 * PTRE_PS, 5 * PTRE_PS, 5 * PTRE_PS);
        ROZ_SLEW out = ptre_slew(123);
        DAX_BLOCK_SCALE_FACTORS factors;
        factors.m_values[0] = 9;
        bool loaded = false;
        const std::string error = internal_error_of([&] {
            api->annotate_bcm_re_timing(c.alm(), c.lab(), 1, 2, "in", "out", delays, ptre_slew(20), ptre_cap(4),
                                        nullptr, out, factors, loaded, false, true);
        });
        EXPECT_EQ(error, std::string(k.error)) << k.what;
        if (*k.error) continue;
        EXPECT_EQ(ptre_ps(delays), k.delays) << k.what;
        EXPECT_FLOAT_EQ(factors.m_values[0], k.factor0) << k.what;
        EXPECT_EQ(c.f.capture.has_debug("Timing Annotation Failed on Block of Type: la_lab"), k.debug_line) << k.what;
        // A disabled type loads nothing and leaves the slew.
        if (std::string(k.setting) == "DAX_ENABLE_BCM_IP_la_lab") {
            EXPECT_FALSE(loaded);
            EXPECT_EQ(std::lround(out.get_max_rise() / PTRE_PS), 123);
            EXPECT_EQ(c.log.calls, 0);
        } else {
            EXPECT_TRUE(loaded) << k.what;
            EXPECT_FALSE(c.log.pipelining) << "kept in its default mode";
        }
    }

    PTRE_COMPILE c;
    const auto api = c.make();
    DAX_RE_DELAYS delays;
    ROZ_SLEW out;
    DAX_BLOCK_SCALE_FACTORS factors;
    bool loaded = false;
    api->annotate_bcm_re_timing(c.alm(), c.lab(), 1, 2, "in", "out", delays, ptre_slew(20), ptre_cap(4), nullptr, out,
                                factors, loaded, false, false);
    EXPECT_TRUE(c.log.pipelining);
    EXPECT_EQ(internal_error_of([&] {
                  api->annotate_bcm_re_timing(c.ram(), c.ram(), 1, 2, "in", "out", delays, ptre_slew(20),
                                              ptre_cap(4), nullptr, out, factors, loaded, false, false);
              }),
              "Timing Annotation on RE with top level BCM m20k did not have a valid BCM->Timing mapping");
    EXPECT_EQ(internal_error_of([&] {
                  api->annotate_bcm_re_timing(WAPL_INSTANCE(), c.lab(), 1, 2, "in", "out", delays, ptre_slew(20),
                                              ptre_cap(4), nullptr, out, factors, loaded, false, false);
              }),
              "bcm_instance.is_valid()");
    EXPECT_EQ(internal_error_of([&] {
                  api->annotate_bcm_re_timing(c.alm(), WAPL_INSTANCE(), 1, 2, "in", "out", delays, ptre_slew(20),
                                              ptre_cap(4), nullptr, out, factors, loaded, false, false);
              }),
              "top_instance.is_valid()");
}

TEST(DaxPhysicalTimingRe, PortPairsSetSlewsAndLoadsOnlyWhenCompleteAndShareSlewsOnOneNet)
{
    PTRE_COMPILE c;
    const auto api = c.make();
    auto& manager = *api->get_netlist_manager();
    api->lazy_load_netlist_type("la_lab");
    const DAX_PHYSICAL_TIMING_ANNOTATOR& annotator = *api->get_block_annotator("la_lab");
    DAX_PHYSICAL_TIMING_API::ID_CACHE_MAP caches;
    const DAX_BLOCK_NAMING naming{47, "la_lab", false};

    struct CASE {
        const char* what;
        const char* to;        // destination port of alm_0
        ROZ_SLEW in;
        bool cap_supported;
        long out;              // output max rise, ps
        bool slew_set;         // on the source port
        bool load_set;         // on the destination port
    };
    ROZ_SLEW partial = ptre_slew(20);
    partial.m_values[2] = ROZ_UNSET_FLOAT;
    const CASE cases[] = {
        {"a complete slew, no capacitance annotation", "out", ptre_slew(20), false, 20, true, false},
        {"one unset slew component", "out", partial, false, 20, false, false},
        {"capacitance annotation", "out", ptre_slew(20), true, 20, true, true},
        {"ports of one net", "tap", ptre_slew(25), false, 25, true, false},
        {"ports of one net again", "tap", ptre_slew(26), false, 26, true, false},
    };
    for (const CASE& k : cases) {
        api->set_cap_annotation_supported(k.cap_supported);
        const std::unique_ptr<VIRSK_TIMING_NETLIST> netlist = manager.generate_netlist("la_lab");
        DAX_BLOCK_PORT_MAP_DATA map(netlist->get_timing_modules_interface(), &naming, c.chip().get_device(), c.lab(),
                                    caches);
        const VIRSK_PORT_ID from = netlist->get_virsk_port_id("la_lab/alm_0/in");
        const VIRSK_PORT_ID to = netlist->get_virsk_port_id(std::string("la_lab/alm_0/") + k.to);
        DAX_RE_DELAYS delays;
        ROZ_SLEW out;
        EXPECT_TRUE(annotator.annotate_port_pair(netlist.get(), map, delays, k.in, ptre_cap(5), out, from, to, true));
        EXPECT_EQ(std::lround(out.get_max_rise() / PTRE_PS), k.out) << k.what;
        EXPECT_EQ(netlist->get_port_conditions().has_input_slew(from, 0), k.slew_set) << k.what;
        EXPECT_EQ(netlist->get_port_conditions().has_output_load(to, 0), k.load_set) << k.what;
    }
    // The banner of the shared net prints once per process.
    EXPECT_EQ(c.f.count("does not know the direction of propagation"), 1u);

    const auto two = c.make(2);
    two->lazy_load_netlist_type("la_lab");
    const std::unique_ptr<VIRSK_TIMING_NETLIST> netlist = two->get_netlist_manager()->generate_netlist("la_lab");
    DAX_BLOCK_PORT_MAP_DATA map(netlist->get_timing_modules_interface(), &naming, c.chip().get_device(), c.lab(), caches);
    DAX_RE_DELAYS delays;
    ROZ_SLEW out;
    EXPECT_EQ(internal_error_of([&] {
                  two->get_block_annotator("la_lab")->annotate_port_pair(netlist.get(), map, delays, ptre_slew(1),
                                                                         ptre_cap(1), out, 0, 1, false);
              }),
              "netlist->ncorners() == 1");
}

TEST(DaxPhysicalTimingRe, InputCapacitancesAndDerates)
{
    struct CASE {
        const char* what;
        const char* setting; // switched, or ""
        bool ram;            // a block without netlist type
        const char* port;
        float cap;           // fF afterwards (9 going in); the max rise slot
        float derate;
        const char* error;   // of the capacitance query
    };
    const CASE cases[] = {
        {"a known port", "", false, "in", 3, 1.25f, ""},
        {"a port the block lacks", "", false, "nope", 9, 1.25f,
         "port la_lab/alm_0/nope does not exist in cell timing models"},
        {"missing ports skipped", "dax_skip_missing_port_for_cap_query", false, "nope", 9, 1.25f, ""},
        {"skipping keeps even known ports", "dax_skip_missing_port_for_cap_query", false, "in", 9, 1.25f, ""},
        {"a disabled block", "DAX_ENABLE_BCM_IP_la_lab", false, "in", 9, 1.0f, ""},
        {"no netlist type", "", true, "in", 9, 1.0f, ""},
    };
    for (const CASE& k : cases) {
        PTRE_COMPILE c;
        if (*k.setting) c.set(k.setting, std::string(k.setting).rfind("DAX_ENABLE", 0) == 0 ? "off" : "on");
        const auto api = c.make();
        const WAPL_INSTANCE bcm = k.ram ? c.ram() : c.alm();
        const WAPL_INSTANCE top = k.ram ? c.ram() : c.lab();
        ROZ_CAP cap = ptre_cap(9);
        EXPECT_EQ(internal_error_of([&] { api->get_input_cap_for_re(bcm, top, k.port, cap); }),
                  std::string(k.error))
            << k.what;
        if (!*k.error) {
            EXPECT_FLOAT_EQ(cap.m_values[0] / 1e-15f, k.cap) << k.what;
        }
        EXPECT_FLOAT_EQ(api->get_dir_derate(bcm, top), k.derate) << k.what;
    }

    PTRE_COMPILE c;
    const auto api = c.make();
    // An instance the block netlist does not name.
    const WAPL_INSTANCE second = c.lab().get_children().at(1);
    EXPECT_EQ(internal_error_of([&] { api->get_dir_derate(second, c.lab()); }),
              "Unknown instance: " + second.get_path_str("/"));
    EXPECT_EQ(internal_error_of([&] { api->get_dir_derate(WAPL_INSTANCE(), c.lab()); }), "bcm_instance.is_valid()");
    ROZ_CAP cap;
    EXPECT_EQ(internal_error_of([&] { api->get_input_cap_for_atom(nullptr, cap); }), "iterm");
    const auto two = c.make(2);
    EXPECT_EQ(internal_error_of([&] { two->get_dir_derate(c.alm(), c.lab()); }), "m_corners.size() == 1");
}

TEST(DaxPhysicalTimingRe, TheTreeAnnotatorTimesBlockElementsThroughItsOwnInterface)
{
    PTRE_COMPILE c;
    c.set("dax_enable_instance_dynamic_ir", "on");
    const std::unique_ptr<DAX_RE_TREE_ANNOTATOR> tree(DAX_RE_TREE_ANNOTATOR::create(
        YUST_UTILITY::get_current_device()->get_family_enum(), c.f.chip, c.f.model(DAT_SLOW_MODEL), c.f.cmp, nullptr,
        false, false, false));
    DAX_RE_PHYSICAL_TIMING* timing = tree->get_physical_timing();
    ASSERT_NE(timing, nullptr);
    EXPECT_EQ(tree->get_liberty_timing(), timing);
    EXPECT_EQ(timing->get_api().get_num_corners(), 1u);
    EXPECT_EQ(timing->get_api().get_routing_annotator(), nullptr);
    ASSERT_NE(tree->get_j4h4_routing(), nullptr);

    // Capacitances and derates come from the LAB's block netlist.
    ROZ_CAP cap;
    tree->get_liberty_timing()->get_input_cap_for_re(c.alm(), c.lab(), "in", cap);
    EXPECT_FLOAT_EQ(cap.m_values[1] / 1e-15f, 4.0f);
    EXPECT_FLOAT_EQ(tree->get_liberty_timing()->get_dir_derate(c.alm(), c.lab()), 1.25f);

    // A LAB input line lies in its LAB's instance: the instance derate of
    // the block scales its delays on top of the default factor; without
    // the interface only the default applies.
    const MOLP_GID line = *c.route()->gids(279).begin();
    ASSERT_NE(tree->get_j4h4_routing()->get_instance_index(line), -1);
    DAX_RE_TREE_NODE node(line, static_cast<DEV_ELEMENT_ENUM>(279));
    DAX_RE_DELAYS with(100 * PTRE_PS, 100 * PTRE_PS, 80 * PTRE_PS, 80 * PTRE_PS);
    tree->apply_dir_instance_derate(&node, with);
    tree->set_liberty_timing(nullptr);
    DAX_RE_DELAYS without(100 * PTRE_PS, 100 * PTRE_PS, 80 * PTRE_PS, 80 * PTRE_PS);
    tree->apply_dir_instance_derate(&node, without);
    EXPECT_FLOAT_EQ(with.m_max_rise / without.m_max_rise, 1.5f);
    EXPECT_FLOAT_EQ(with.m_min_fall / without.m_min_fall, 1.5f);

    // Without a configuration-bit chip the annotator has no interface.
    WAPL_BUNDLE_SINGLETON::destroy_instance();
    const std::unique_ptr<DAX_RE_TREE_ANNOTATOR> bare(DAX_RE_TREE_ANNOTATOR::create(
        YUST_UTILITY::get_current_device()->get_family_enum(), c.f.chip, c.f.model(DAT_SLOW_MODEL), c.f.cmp, nullptr,
        false, false, false));
    EXPECT_EQ(bare->get_physical_timing(), nullptr);
    EXPECT_EQ(bare->get_liberty_timing(), nullptr);
}

TEST(DaxPhysicalTimingRe, AnAtomTerminalTakesTheCapacitanceOfItsOnePhysicalPort)
{
    PTRE_COMPILE c(false, true);
    const auto api = c.make();
    // Atom c sits in a LAB of chip 0; its input from b is the terminal.
    struct PLACEMENT_GUARD {
        ~PLACEMENT_GUARD()
        {
            if (WAPL_BUNDLE* bundle = WAPL_BUNDLE_SINGLETON::get_bundle()) bundle->set_port_map_db(nullptr);
            J4H4_CFG_DB_MANAGER::destroy();
            WAPL_DB_MANAGER::destroy_instance();
        }
    } guard;
    WAPL_DB_MANAGER* manager = WAPL_DB_MANAGER::create_instance("compile");
    manager->create_chip(&c.device());
    WAPL_COORDINATE at = c.device().get_coordinate(c.lab().get_id());
    at.layer = 0;
    J4H4_CFG_DB_MANAGER* cfg = J4H4_CFG_DB_MANAGER::get();
    cfg->set_atom_netlist_size(static_cast<std::uint32_t>(c.f.c->get_id()) + 1);
    ASSERT_TRUE(cfg->set_location(static_cast<std::uint32_t>(c.f.c->get_id()), at));
    const KRB_ATOM_LOGICAL_PORT port = J4H4_LOGICAL_PORT_FACTORY::create(c.f.b_to_c);
    const int alm = c.alm().get_id();

    struct CASE {
        const char* what;
        std::vector<const char*> ports; // physical ports mapped so far
        float cap;                      // fF afterwards, max fall (9 going in)
        std::string error;
    };
    const CASE cases[] = {
        {"no physical port", {}, 9, ""},
        {"one port of the block netlist", {"in"}, 4, ""},
        {"two ports", {"in", "out"}, 9, "physical_ports.size() == 1"},
    };
    for (const CASE& k : cases) {
        J4H4_PORT_MAP_DB fresh;
        for (const char* name : k.ports) fresh.map_physical(port, WAPL_DEVICE::make_port_key(alm, name), J4H4_PORT_MAP_TOP_LEVEL);
        WAPL_BUNDLE_SINGLETON::get_bundle()->set_port_map_db(&fresh);
        ROZ_CAP cap = ptre_cap(9);
        EXPECT_EQ(internal_error_of([&] { api->get_input_cap_for_atom(c.f.b_to_c, cap); }), k.error) << k.what;
        EXPECT_FLOAT_EQ(cap.m_values[1] / 1e-15f, k.cap) << k.what;
    }

    // A port the block netlist lacks.
    J4H4_PORT_MAP_DB lacking;
    lacking.map_physical(port, WAPL_DEVICE::make_port_key(alm, "nope"), J4H4_PORT_MAP_TOP_LEVEL);
    WAPL_BUNDLE_SINGLETON::get_bundle()->set_port_map_db(&lacking);
    ROZ_CAP cap;
    EXPECT_EQ(internal_error_of([&] { api->get_input_cap_for_atom(c.f.b_to_c, cap); }),
              "port " + c.device().get_port_name(WAPL_DEVICE::make_port_key(alm, "nope")) +
                  " does not exist in cell timing models");
}
