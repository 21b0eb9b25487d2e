// Routing elements timed through block netlists: the physical timing
// interface's crossing, block-element, capacitance and derate queries, and
// the base annotators' evaluation of one port pair.
#include "vrl/dax/test/dax_physical_timing_re_support.h"

#include "db_j4h4_cfg/j4h4_cfg_db_manager.h"
#include "db_j4h4_krb/j4h4_logical_port_factory.h"
#include "db_j4h4_krb/j4h4_port_map_db.h"
#include "db_j4h4_routing/j4h4_irouting.h"
#include "kfm_blix/blix.h"
#include "vlg_dev/dev_description_error.h"
#include "vlg_wapl/wapl_db_manager.h"
#include "vlg_wapl/wapl_types.h"
#include "vlg_virsk/virsk_timing_netlist.h"
#include "vrl/dax/dax_core_periph_crossing.h"
#include "vrl/dax/dax_re_physical_timing.h"
#include "vrl/dax/dax_re_tree_annotator.h"
#include "vrl/dax/dax_re_annotation_profiler.h"
#include "vrl/dax/dax_re_tree_annotator_family.h"
#include "vrl_vune/vune_types.h"
#include "vrl_vune/vune_waveform.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>

namespace {

// Takes picoseconds and gives all four slew components the same value in seconds, so 20 becomes
// 2e-11. A test that needs unequal or unset components has to overwrite m_values afterwards.
ROZ_SLEW ptre_slew(float ps) { return ROZ_SLEW(ps * PTRE_PS, ps * PTRE_PS, ps * PTRE_PS, ps * PTRE_PS); }

// Takes femtofarads and fills each slot with the same value in farads, so 9 becomes 9e-15. The
// capacitance tests pass such a value in as a marker: a slot that still reads 9 fF afterwards was
// not written by the query.
ROZ_CAP ptre_cap(float ff)
{
    ROZ_CAP cap;
    for (float& v : cap.m_values) v = ff * 1e-15f;
    return cap;
}

// Delays in whole picoseconds: max rise, max fall, min rise, min fall.
std::vector<long> ptre_ps(const DAX_RE_DELAYS& d)
{
    // The delays are float seconds, so dividing by PTRE_PS can land just below a whole number.
    // Rounding keeps 60 ps at 60, where truncation could turn 59.99999 into 59 and break the exact
    // vector comparisons.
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
    // Needs at least two elements of kind 282. The source must be this first one, because the
    // version registered below is tied to its x, y and z; the destination's location is not
    // registered.
    const std::uint32_t source = *it++;
    const std::uint32_t destination = *it;
    const MOLP_ROUTE_ELEMENT* s = c.route()->get_route_element(source);
    J4H4_HSLP_UTIL::register_versions(
        "MDS20", {{{static_cast<std::uint16_t>(s->get_x()), static_cast<std::uint16_t>(s->get_y()),
                    static_cast<std::uint16_t>(s->get_z())},
                   "LOW_POWER"}});
    // Gives the interface access to the registered versions. With it the row block answers as
    // version 2, although its description in PTRE_COMPILE declares version 1; the core clock block
    // keeps its declared version 3.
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
    // The row block's arc has 40 ps min and 50 ps max delays, and ptre_ps lists max first, hence
    // 50, 50, 40, 40. The annotator passes a zero load, so the slope of 1 ps per fF adds nothing.
    // The core clock's 90 gives 100, 100, 90, 90 in the same way. The output slew of 30 is the
    // drive slew of the dst port.
    const CASE cases[] = {
        {"no netlist type", 100, 101, 0, -1, {0, 0, 0, 0}, true, 123},
        {"dual-region row, the location's version", 282, 282, 1, 2, {50, 50, 40, 40}, true, 30},
        {"the row block again, loaded already", 282, 282, 2, 2, {50, 50, 40, 40}, false, 30},
        {"core clock, the type's own version", 281, 100, 3, 3, {100, 100, 90, 90}, true, 30},
    };
    for (const CASE& k : cases) {
        // 5 ps is a value none of the rows expects, so a delay that was left alone can be told
        // from one that was set. For the pair without a netlist type this proves that zero is
        // really written.
        DAX_RE_DELAYS delays(5 * PTRE_PS, 5 * PTRE_PS, 5 * PTRE_PS, 5 * PTRE_PS);
        // An arc from an earlier evaluation. A crossing without a block must drop this graph as
        // well as zero the delays, which is checked below for the row with no annotator call.
        delays.m_graph.append_arc(delays.make_arc("OLD"));
        ROZ_SLEW out = ptre_slew(123);
        // Starts as true so that both outcomes show: the second row crossing finds its netlist
        // loaded and must write false, while the crossing without a netlist type leaves the flag
        // as it came.
        bool loaded = true;
        EXPECT_TRUE(api->annotate_fcd_crf_re_timing(c.chip(), source, destination, delays, ptre_slew(20), out, loaded,
                                                    false, static_cast<DEV_ELEMENT_ENUM>(k.s),
                                                    static_cast<DEV_ELEMENT_ENUM>(k.d)));
        EXPECT_EQ(c.log.calls, k.calls) << k.what;
        EXPECT_EQ(c.log.version, k.version) << k.what;
        EXPECT_EQ(ptre_ps(delays), k.delays) << k.what;
        EXPECT_EQ(loaded, k.loaded) << k.what;
        EXPECT_EQ(std::lround(out.get_max_rise() / PTRE_PS), k.slew) << k.what;
        // Only the first row has a running count of 0, so the graph check applies to the crossing
        // that reached no annotator.
        if (k.calls == 0) {
            EXPECT_FALSE(delays.m_graph.exists()) << k.what;
        }
    }
    // The log keeps the values of the last annotator call, so this reads the family setting of the
    // core clock netlist.
    EXPECT_TRUE(c.log.miradonte);
}

// Uses the 281 to 100 crossing, which maps to the core clock block, and varies how its annotation
// goes wrong. An unsuccessful annotation raises an internal error by default; with the block's
// debug flag on, the same text becomes a debug line and the call returns.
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
    // A new compile for each row, because switches, banners and the log are process-wide state
    // that the PTRE_COMPILE constructor and destructor set up and reset. A switch from one row
    // would otherwise change the next.
    for (const CASE& k : cases) {
        PTRE_COMPILE c;
        std::string settings = k.settings;
        if (!settings.empty()) {
            const std::size_t eq = settings.find('=');
            c.set(settings.substr(0, eq), settings.substr(eq + 1));
        }
        c.log.ok = k.ok;
        // With two corners the interface holds the slow and the fast model. The crossing query
        // accepts exactly one corner and reports the condition that did not hold.
        const auto api = c.make(k.corners);
        DAX_RE_DELAYS delays;
        ROZ_SLEW out;
        bool loaded = false;
        // internal_error_of hands back the message of the internal error, or an empty string when
        // the lambda returns normally, so one comparison covers both kinds of row.
        const std::string error = internal_error_of([&] {
            api->annotate_fcd_crf_re_timing(c.chip(), 1, 2, delays, ptre_slew(20), out, loaded, false,
                                            static_cast<DEV_ELEMENT_ENUM>(281), static_cast<DEV_ELEMENT_ENUM>(100));
        });
        EXPECT_EQ(error, std::string(k.error)) << k.what;
        // Selects the row where annotation was unsuccessful yet the call returned. The message,
        // including the netlist ID made of type name and version, must then be found among the
        // debug lines.
        if (!*k.error && !k.ok) {
            EXPECT_TRUE(c.f.capture.has_debug(
                "Timing Annotation Failed on Block of Type: core_clock_mz1, Netlist ID: core_clock_mz1_v3"))
                << k.what;
        }
    }
}

// Times the arc from in to out of the first ALM through the LAB's block netlist, and checks what
// is still written when the type is disabled or the annotator answers false. The second half
// covers the pipelining argument and the instances the query refuses.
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
        // rfind with position 0 is a prefix test: switches beginning with DAX_ENABLE are turned
        // off, others are turned on. The switch must be set through the fixture, whose set also
        // reloads the cached switches.
        if (*k.setting) c.set(k.setting, std::string(k.setting).rfind("DAX_ENABLE", 0) == 0 ? "off" : "on");
        c.log.ok = k.ok;
        const auto api = c.make();
        DAX_RE_DELAYS delays(5 * PTRE_PS, 5 * PTRE_PS, 5 * PTRE_PS, 5 * PTRE_PS);
        ROZ_SLEW out = ptre_slew(123);
        DAX_BLOCK_SCALE_FACTORS factors;
        // 9 differs from the block's own first factor of 2, so it shows whether the factors were
        // filled. That happens only for a type with trait 6, and also when the annotation fails
        // but the failure is bypassed.
        factors.m_values[0] = 9;
        bool loaded = false;
        const std::string error = internal_error_of([&] {
            // The final argument decides the netlist's pipelining mode: true leaves it in its
            // default, which the log shows as false, and the call with false further down switches
            // it on.
            api->annotate_bcm_re_timing(c.alm(), c.lab(), 1, 2, "in", "out", delays, ptre_slew(20), ptre_cap(4),
                                        nullptr, out, factors, loaded, false, true);
        });
        EXPECT_EQ(error, std::string(k.error)) << k.what;
        // After an expected internal error the outputs are not compared; the row's empty delays
        // vector is just a placeholder.
        if (*k.error) continue;
        EXPECT_EQ(ptre_ps(delays), k.delays) << k.what;
        EXPECT_FLOAT_EQ(factors.m_values[0], k.factor0) << k.what;
        EXPECT_EQ(c.f.capture.has_debug("Timing Annotation Failed on Block of Type: la_lab"), k.debug_line) << k.what;
        // A disabled type loads nothing and leaves the slew.
        if (std::string(k.setting) == "DAX_ENABLE_BCM_IP_la_lab") {
            // A disabled type must leave no trace: the annotator is not called, and the flag and
            // the slew keep the values they had going in.
            EXPECT_FALSE(loaded);
            EXPECT_EQ(std::lround(out.get_max_rise() / PTRE_PS), 123);
            EXPECT_EQ(c.log.calls, 0);
        } else {
            EXPECT_TRUE(loaded) << k.what;
            EXPECT_FALSE(c.log.pipelining) << "kept in its default mode";
        }
    }

    // A separate compile without any switches, so the remaining checks run with the block type
    // enabled and failures not bypassed.
    PTRE_COMPILE c;
    const auto api = c.make();
    DAX_RE_DELAYS delays;
    ROZ_SLEW out;
    DAX_BLOCK_SCALE_FACTORS factors;
    bool loaded = false;
    api->annotate_bcm_re_timing(c.alm(), c.lab(), 1, 2, "in", "out", delays, ptre_slew(20), ptre_cap(4), nullptr, out,
                                factors, loaded, false, false);
    // The same arc as in the table, but with false as the last argument: the netlist seen by the
    // annotator is now in register-pipelining mode.
    EXPECT_TRUE(c.log.pipelining);
    // The RAM type mm_plain exists in the configuration-bit device but has no entry among the
    // registered netlist types. Unlike a crossing without a netlist type, which gets zero delays,
    // a block element in such a block is an internal error.
    EXPECT_EQ(internal_error_of([&] {
                  api->annotate_bcm_re_timing(c.ram(), c.ram(), 1, 2, "in", "out", delays, ptre_slew(20),
                                              ptre_cap(4), nullptr, out, factors, loaded, false, false);
              }),
              "Timing Annotation on RE with top level BCM mm_plain did not have a valid BCM->Timing mapping");
    // A default-constructed instance is not valid. The element's instance and the top instance are
    // checked separately, and the message names the condition, so a caller can tell which argument
    // was wrong.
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

// Calls the annotator's port-pair evaluation directly and then inspects the conditions left on the
// netlist's ports. It shows that the input slew is set only if all four components are known, and
// the load only if the interface supports capacitance annotation.
TEST(DaxPhysicalTimingRe, PortPairsSetSlewsAndLoadsOnlyWhenCompleteAndShareSlewsOnOneNet)
{
    PTRE_COMPILE c;
    const auto api = c.make();
    auto& manager = *api->get_netlist_manager();
    // The test goes to the annotator and the netlist manager directly, so it loads the type
    // itself; the timing queries do that on their own and report it through their loaded flag.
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
    // One unset component is enough to keep the whole slew off the source port. Slot 0, the max
    // rise, stays at 20 ps, so the output slew can still be compared.
    ROZ_SLEW partial = ptre_slew(20);
    partial.m_values[2] = ROZ_UNSET_FLOAT;
    // In each row the output max rise equals the input's. The la_lab description gives its ports
    // no drive slew, in contrast to ptre_simple_block, whose dst answers 30 ps whatever comes in.
    // The two tap rows use 25 and 26 to show that the second one is not answered with the first
    // one's slew.
    const CASE cases[] = {
        {"a complete slew, no capacitance annotation", "out", ptre_slew(20), false, 20, true, false},
        {"one unset slew component", "out", partial, false, 20, false, false},
        {"capacitance annotation", "out", ptre_slew(20), true, 20, true, true},
        {"ports of one net", "tap", ptre_slew(25), false, 25, true, false},
        {"ports of one net again", "tap", ptre_slew(26), false, 26, true, false},
    };
    for (const CASE& k : cases) {
        api->set_cap_annotation_supported(k.cap_supported);
        // Each row needs its own netlist because slews and loads stay on the ports. With a shared
        // one, the slew set by the first row would still be there when the second expects none.
        const std::unique_ptr<VIRSK_TIMING_NETLIST> netlist = manager.generate_netlist("la_lab");
        DAX_BLOCK_PORT_MAP_DATA map(netlist->get_timing_modules_interface(), &naming, c.chip().get_device(), c.lab(),
                                    caches);
        const VIRSK_PORT_ID from = netlist->get_virsk_port_id("la_lab/alm_0/in");
        const VIRSK_PORT_ID to = netlist->get_virsk_port_id(std::string("la_lab/alm_0/") + k.to);
        DAX_RE_DELAYS delays;
        ROZ_SLEW out;
        // The last argument asks for no configuration of the block instance; this test is about
        // port conditions alone. The 5 fF load is passed in each row, and reaches the destination
        // port only when capacitance annotation is on.
        EXPECT_TRUE(annotator.annotate_port_pair(netlist.get(), map, delays, k.in, ptre_cap(5), out, from, to, true));
        EXPECT_EQ(std::lround(out.get_max_rise() / PTRE_PS), k.out) << k.what;
        EXPECT_EQ(netlist->get_port_conditions().has_input_slew(from, 0), k.slew_set) << k.what;
        EXPECT_EQ(netlist->get_port_conditions().has_output_load(to, 0), k.load_set) << k.what;
    }
    // The banner of the shared net prints once per process.
    EXPECT_EQ(c.f.count("does not know the direction of propagation"), 1u);

    // The evaluation works on a single corner. This interface generates a netlist with two, and
    // the call must stop at that condition, so the port numbers 0 and 1 stand for no particular
    // ports.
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

// Queries capacitance and derate for the same instances under different switches. Where there is
// no usable block netlist the capacitance stays as passed in and the derate is the neutral 1.0, so
// a caller can multiply by it without checking.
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
    // Port in has 3 fF for rise and 4 fF for fall, and slot 0 is the rise value. The derate is
    // that of the ALM itself, 1.25; it is not multiplied by the LAB's 1.5, which would give 1.875.
    // Switches that concern ports have no effect on it.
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
        // The RAM has no child to query, so it serves both as the element's instance and as its
        // top-level block.
        const WAPL_INSTANCE bcm = k.ram ? c.ram() : c.alm();
        const WAPL_INSTANCE top = k.ram ? c.ram() : c.lab();
        ROZ_CAP cap = ptre_cap(9);
        EXPECT_EQ(internal_error_of([&] { api->get_input_cap_for_re(bcm, top, k.port, cap); }),
                  std::string(k.error))
            << k.what;
        // After an internal error the capacitance has no defined expectation and is not compared.
        // The derate is checked in either case, since it does not depend on the port.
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
    // The derate query also insists on a single corner, as the crossing query does.
    const auto two = c.make(2);
    EXPECT_EQ(internal_error_of([&] { two->get_dir_derate(c.alm(), c.lab()); }), "m_corners.size() == 1");
}

// Checks that the tree annotator creates its own physical timing interface and uses it as its
// liberty timing source too. The derate part compares two runs of one node, with and without that
// interface, so the default factor cancels out.
TEST(DaxPhysicalTimingRe, TheTreeAnnotatorTimesBlockElementsThroughItsOwnInterface)
{
    PTRE_COMPILE c;
    // The instance derate checked below depends on this switch, so it is set before the annotator
    // is created.
    c.set("dax_enable_instance_dynamic_ir", "on");
    const std::unique_ptr<DAX_RE_TREE_ANNOTATOR> tree(DAX_RE_TREE_ANNOTATOR::create(
        YUST_UTILITY::get_current_device()->get_family_enum(), c.f.chip, c.f.model(DAT_SLOW_MODEL), c.f.cmp, nullptr,
        false, false, false));
    DAX_RE_PHYSICAL_TIMING* timing = tree->get_physical_timing();
    ASSERT_NE(timing, nullptr);
    // Both getters return one object. Replacing the liberty timing later in the test therefore
    // cuts off the source of the instance derates.
    EXPECT_EQ(tree->get_liberty_timing(), timing);
    EXPECT_EQ(timing->get_api().get_num_corners(), 1u);
    EXPECT_EQ(timing->get_api().get_routing_annotator(), nullptr);
    ASSERT_NE(tree->get_j4h4_routing(), nullptr);

    // Capacitances and derates come from the LAB's block netlist.
    ROZ_CAP cap;
    tree->get_liberty_timing()->get_input_cap_for_re(c.alm(), c.lab(), "in", cap);
    // Slot 1 is max fall, 4 fF for port in. Reading a slot that differs from the rise value of 3
    // fF shows that the slots are not mixed up.
    EXPECT_FLOAT_EQ(cap.m_values[1] / 1e-15f, 4.0f);
    EXPECT_FLOAT_EQ(tree->get_liberty_timing()->get_dir_derate(c.alm(), c.lab()), 1.25f);

    // A LAB input line lies in its LAB's instance: the instance derate of
    // the block scales its delays on top of the default factor; without
    // the interface only the default applies.
    const MOLP_GID line = *c.route()->gids(279).begin();
    // The comparison below means something only if the line belongs to an instance. With an index
    // of -1 there would be no LAB to take a derate from.
    ASSERT_NE(tree->get_j4h4_routing()->get_instance_index(line), -1);
    DAX_RE_TREE_NODE node(line, static_cast<DEV_ELEMENT_ENUM>(279));
    DAX_RE_DELAYS with(100 * PTRE_PS, 100 * PTRE_PS, 80 * PTRE_PS, 80 * PTRE_PS);
    // This run has to come before the interface is removed. The delays are scaled in place, so the
    // second run starts from a new object with the same 100 and 80 ps.
    tree->apply_dir_instance_derate(&node, with);
    tree->set_liberty_timing(nullptr);
    DAX_RE_DELAYS without(100 * PTRE_PS, 100 * PTRE_PS, 80 * PTRE_PS, 80 * PTRE_PS);
    tree->apply_dir_instance_derate(&node, without);
    // With a default factor d, the first run gives 100 * 1.5 * d and the second 100 * d, so the
    // quotient is 1.5 whatever d is. The 1.5 is the derate of the la_lab block itself, not the
    // 1.25 of its ALM.
    EXPECT_FLOAT_EQ(with.m_max_rise / without.m_max_rise, 1.5f);
    EXPECT_FLOAT_EQ(with.m_min_fall / without.m_min_fall, 1.5f);

    // Without a configuration-bit chip the annotator has no interface.
    WAPL_BUNDLE_SINGLETON::destroy_instance();
    // The annotator looks for the chip while it is created, so the bundle has to be gone before
    // this call. The annotator made earlier is not used again.
    const std::unique_ptr<DAX_RE_TREE_ANNOTATOR> bare(DAX_RE_TREE_ANNOTATOR::create(
        YUST_UTILITY::get_current_device()->get_family_enum(), c.f.chip, c.f.model(DAT_SLOW_MODEL), c.f.cmp, nullptr,
        false, false, false));
    EXPECT_EQ(bare->get_physical_timing(), nullptr);
    EXPECT_EQ(bare->get_liberty_timing(), nullptr);
}

// Follows a netlist terminal to a block port: the atom's location gives the LAB, the port map
// gives the physical port, and the block netlist gives the capacitance. Each of these has to be
// put in place before the query.
TEST(DaxPhysicalTimingRe, AnAtomTerminalTakesTheCapacitanceOfItsOnePhysicalPort)
{
    PTRE_COMPILE c(false, true);
    const auto api = c.make();
    // Atom c sits in a LAB of chip 0; its input from b is the terminal.
    struct PLACEMENT_GUARD {
        // Cleans up process-wide state even if an ASSERT leaves the test early. The guard is
        // declared after the compile, so it runs while the bundle still exists, and it takes the
        // pointer to a local port map out of it. A null bundle is tolerated.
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
    // The table is indexed by atom id, so its size must be at least the id plus one: an atom with
    // id 2 needs a size of 3. This has to precede set_location.
    cfg->set_atom_netlist_size(static_cast<std::uint32_t>(c.f.c->get_id()) + 1);
    ASSERT_TRUE(cfg->set_location(static_cast<std::uint32_t>(c.f.c->get_id()), at));
    // The logical port made from the terminal is the key under which the physical ports are
    // mapped. The query starts from the same terminal, so both sides meet at this key.
    const KRB_ATOM_LOGICAL_PORT port = J4H4_LOGICAL_PORT_FACTORY::create(c.f.b_to_c);
    const int alm = c.alm().get_id();

    struct CASE {
        const char* what;
        std::vector<const char*> ports; // physical ports mapped so far
        float cap;                      // fF afterwards, max fall (9 going in)
        std::string error;
    };
    // No mapping is not an error and leaves the 9 fF. One mapping gives the 4 fF max fall of port
    // in. Two mappings are ambiguous and raise an error, again with the capacitance untouched.
    const CASE cases[] = {
        {"no physical port", {}, 9, ""},
        {"one port of the block netlist", {"in"}, 4, ""},
        {"two ports", {"in", "out"}, 9, "physical_ports.size() == 1"},
    };
    for (const CASE& k : cases) {
        J4H4_PORT_MAP_DB fresh;
        // Physical ports are keyed by the ALM's instance id together with the port name, so the
        // same name on another ALM would be a different port.
        for (const char* name : k.ports) fresh.map_physical(port, WAPL_DEVICE::make_port_key(alm, name), J4H4_PORT_MAP_TOP_LEVEL);
        // The bundle is given a pointer to this row's map, which lives for one iteration. Each row
        // must therefore install its own map before it queries.
        WAPL_BUNDLE_SINGLETON::get_bundle()->set_port_map_db(&fresh);
        ROZ_CAP cap = ptre_cap(9);
        EXPECT_EQ(internal_error_of([&] { api->get_input_cap_for_atom(c.f.b_to_c, cap); }), k.error) << k.what;
        EXPECT_FLOAT_EQ(cap.m_values[1] / 1e-15f, k.cap) << k.what;
    }

    // A port the block netlist lacks.
    J4H4_PORT_MAP_DB lacking;
    // The mapping itself is valid here, but the block netlist has no port of that name. The skip
    // switch is not set, so the query raises an error, and the message carries the full port name
    // from the device.
    lacking.map_physical(port, WAPL_DEVICE::make_port_key(alm, "nope"), J4H4_PORT_MAP_TOP_LEVEL);
    WAPL_BUNDLE_SINGLETON::get_bundle()->set_port_map_db(&lacking);
    ROZ_CAP cap;
    EXPECT_EQ(internal_error_of([&] { api->get_input_cap_for_atom(c.f.b_to_c, cap); }),
              "port " + c.device().get_port_name(WAPL_DEVICE::make_port_key(alm, "nope")) +
                  " does not exist in cell timing models");
}

TEST(DaxPhysicalTimingRe, TheFamilyAnnotatorTimesAnElementThroughItsBlockInstance)
{
    PTRE_COMPILE c;
    const auto api = c.make_real();
    api->lazy_load_netlist_type("la_lab");
    const DAX_PHYSICAL_TIMING_ANNOTATOR* annotator = api->get_block_annotator("la_lab");
    // Makes sure that the interface created the family's annotator class, since the expectations
    // below describe that class.
    ASSERT_NE(dynamic_cast<const DAX_PHYSICAL_TIMING_ANNOTATOR_MZ*>(annotator), nullptr);
    // Configuring a block names the netlist's top-level instance after the actual LAB. Comparing
    // with this name shows whether the configuration step ran.
    const std::string lab_name = c.lab().get_name().cname();

    // Rise and fall get different capacitances so that they can be told apart. Rise totals 2 + 3 =
    // 5 fF and fall 1 + 1 = 2 fF.
    VUNE_PI_MODEL_PAIR pi;
    pi.rise = {2e-15, 100.0, 3e-15};
    pi.fall = {1e-15, 100.0, 1e-15};
    struct CASE {
        const char* what;
        const char* to;            // destination port of alm_0
        bool no_configure;
        const VUNE_PI_MODEL_PAIR* pi;
        const char* bypass;        // "dax_bypass_missing_virsk_port_ie" value
        bool ok;
        std::vector<long> delays;  // 5 ps each going in
        bool configured;           // the netlist's top-level instance named
        std::string error;
    };
    // The ids in the message are the 1 and 2 passed as element ids in the call below, so the two
    // have to be changed together.
    const std::string missing = "Conversion from RE GID to VIRSK ID failure (" + lab_name +
                                "):\nSrc: GID 1 (la_lab/alm_0/in) \nDst: GID 2 (la_lab/alm_0/nope)\n";
    // At 1 ps per fF the pi load adds 5 ps to the rise delays and 2 ps to the fall delays: 60 + 5
    // = 65, 60 + 2 = 62, 50 + 5 = 55 and 50 + 2 = 52. The 100 in the middle adds nothing, and
    // neither does the plain 4 fF load in any row. A bypassed failure keeps the 5 ps, while the
    // unconfigured lookup overwrites them with zero.
    const CASE cases[] = {
        {"both ports, configured", "out", false, nullptr, "off", true, {60, 60, 50, 50}, true, ""},
        {"both ports, left unconfigured", "out", true, nullptr, "off", true, {60, 60, 50, 50}, false, ""},
        {"a pi load on the destination", "out", true, &pi, "off", true, {65, 62, 55, 52}, false, ""},
        {"a missing port, unconfigured: silent zero", "nope", true, nullptr, "off", true, {0, 0, 0, 0}, false, ""},
        {"a missing port, bypassed", "nope", false, nullptr, "on", false, {5, 5, 5, 5}, false, ""},
        {"a missing port", "nope", false, nullptr, "off", false, {}, false, missing},
    };
    for (const CASE& k : cases) {
        // All rows share one compile, so each writes the switch explicitly, including off.
        // Otherwise the bypass of one row would carry over to the next.
        c.set("dax_bypass_missing_virsk_port_ie", k.bypass);
        // Debug lines accumulate in the capture. Clearing them ties the check at the end of the
        // loop to this row.
        c.f.capture.debug_lines.clear();
        // Port flags and the instance name stay on a netlist once set, so the checks for zero
        // flags and for an unnamed instance need a new one.
        const std::unique_ptr<VIRSK_TIMING_NETLIST> netlist = api->get_netlist_manager()->generate_netlist("la_lab");
        DAX_RE_DELAYS delays(5 * PTRE_PS, 5 * PTRE_PS, 5 * PTRE_PS, 5 * PTRE_PS);
        delays.m_graph.append_arc(delays.make_arc("OLD"));
        ROZ_SLEW out;
        bool ok = false;
        const std::string error = internal_error_of([&] {
            ok = annotator->annotate_re_arc_through_instance(c.alm(), c.lab(), 1, 2, "in", k.to, netlist.get(), delays,
                                                             ptre_slew(20), ptre_cap(4), k.pi, out, k.no_configure);
        });
        EXPECT_EQ(error, k.error) << k.what;
        if (!k.error.empty()) continue;
        EXPECT_EQ(ok, k.ok) << k.what;
        EXPECT_EQ(ptre_ps(delays), k.delays) << k.what;
        EXPECT_EQ(netlist->get_top_level_instance_name() == lab_name, k.configured) << k.what;
        const VIRSK_PORT_ID in = netlist->get_virsk_port_id("la_lab/alm_0/in");
        const VIRSK_PORT_ID to = netlist->get_virsk_port_id(std::string("la_lab/alm_0/") + k.to);
        // A name the netlist lacks yields the illegal id, so this is true exactly for the rows
        // whose destination exists.
        const bool evaluated = to != VIRSK_ILLEGAL_PORT_ID;
        // An evaluation marks the source port with 1 and the destination with 256. When the
        // destination is not found the source must stay unmarked too, which shows that both
        // lookups come before any marking.
        EXPECT_EQ(netlist->get_port_flags(in), evaluated ? 1u : 0u) << k.what;
        if (evaluated) {
            EXPECT_EQ(netlist->get_port_flags(to), 256u) << k.what;
        }
        // A zero result also has to discard the old graph arc, or the graph would describe a delay
        // that no longer applies.
        if (k.delays == std::vector<long>{0, 0, 0, 0}) {
            EXPECT_FALSE(delays.m_graph.exists()) << k.what;
        }
        // The conversion message appears as a debug line exactly when the annotator returned
        // false. The silent zero returns true and reports nothing.
        EXPECT_EQ(c.f.capture.has_debug("Conversion from RE GID to VIRSK ID failure"), !k.ok) << k.what;
    }

    // Through the interface: the bypassed failure is reported as a debug line.
    c.set("dax_bypass_missing_virsk_port_ie", "on");
    DAX_RE_DELAYS delays;
    ROZ_SLEW out;
    DAX_BLOCK_SCALE_FACTORS factors;
    bool loaded = false;
    api->annotate_bcm_re_timing(c.alm(), c.lab(), 1, 2, "in", "nope", delays, ptre_slew(20), ptre_cap(4), nullptr, out,
                                factors, loaded, false, true);
    EXPECT_TRUE(c.f.capture.has_debug("Timing Annotation Failed on Block of Type: la_lab, Netlist ID: la_lab_v1"));
}

namespace {

// Three LAB outputs of MDS20 (a dual-region row pair and a third end) and a
// "dr_dl_red_row" block whose ports are the pair's names (an arc of 40/50
// ps), registered with the version at the source's location.
struct PTRE_ROW_BLOCK {
    std::vector<std::uint32_t> gids;
    // Names of the block's ports: from and to belong to the first two elements, elsewhere to the
    // third. The block is built with the first two only, so elsewhere is a valid crossing name
    // that its netlist does not know.
    std::string from, to, elsewhere;

    // Has to run before an interface loads the row block, since it replaces the descriptions
    // registered by PTRE_COMPILE, whose row block has ports src and dst. If it cannot find or name
    // the elements, gids does not hold three entries, and users must assert that size first.
    explicit PTRE_ROW_BLOCK(PTRE_COMPILE& c)
    {
        for (const std::uint32_t gid : c.route()->gids(282)) {
            // Only the first element, the source, must have z equal to 0. The next two are taken
            // in the order they come.
            if (gids.empty() && c.route()->get_route_element(gid)->get_z() != 0) continue;
            gids.push_back(gid);
            if (gids.size() == 3) break;
        }
        if (gids.size() != 3) return;
        DAX_BLOCK_TYPE block;
        block.m_family = 15;
        block.m_netlist_type = "dr_dl_red_row";
        std::string unused;
        // Both names are made with the same source, so only the destination differs. Clearing gids
        // on failure passes the problem on to the size check in the tests, as a constructor cannot
        // use ASSERT.
        if (!dax_mz_get_crossing_port_names(block, c.chip(), gids[0], gids[1], from, to, false) ||
            !dax_mz_get_crossing_port_names(block, c.chip(), gids[0], gids[2], unused, elsewhere, false))
            gids.clear();
        for (const char* value : {"row_crossing", "dr", "dl", "normal"}) wapl_symbol(value);
        // The build function captures this and reads from and to when it runs, which may be long
        // after the constructor. The object must therefore stay alive and in place while netlist
        // types can still be loaded, and should not be copied out of a helper.
        VIRSK_NETLIST_TYPE_DESCRIPTION red_row{"dr_dl_red_row", 1, {4}, [this](VIRSK_TIMING_MODULES_INTERFACE& m) {
                                                   m.set_top_level_instance(m.add_instance("dr_dl_red_row"));
                                                   VIRSK_TIMING_MODULES_INTERFACE::ARC_TEMPLATE arc;
                                                   arc.src = m.add_port(from);
                                                   arc.dst = m.add_port(to);
                                                   arc.delays = {40 * PTRE_PS, 40 * PTRE_PS, 40 * PTRE_PS,
                                                                 40 * PTRE_PS, 50 * PTRE_PS, 50 * PTRE_PS,
                                                                 50 * PTRE_PS, 50 * PTRE_PS};
                                                   // A load would show: none is set.
                                                   arc.load_slope = 1e-12f / 1e-15f;
                                                   m.add_arc_template(arc);
                                               }};
        VIRSK_TIMING_NETLIST_MANAGER::register_part_description("MDS20", {red_row});
        // After a naming failure gids is empty, so the fallback to 0 avoids reading an element
        // that is not there. Only the source's location gets a version.
        const MOLP_ROUTE_ELEMENT* s = c.route()->get_route_element(gids.empty() ? 0 : gids[0]);
        if (s != nullptr)
            J4H4_HSLP_UTIL::register_versions(
                "MDS20", {{{static_cast<std::uint16_t>(s->get_x()), static_cast<std::uint16_t>(s->get_y()),
                            static_cast<std::uint16_t>(s->get_z())},
                           "LOW_POWER"}});
    }
};

} // namespace

// Here the annotator derives port names from the element ids and looks them up in the block. The
// test separates three outcomes that look alike to a caller: a timed arc, zero delays with
// success, and an internal error.
TEST(DaxPhysicalTimingRe, TheFamilyAnnotatorTimesACrossingByItsPortNames)
{
    PTRE_COMPILE c;
    // A dual-region row pair whose ports the block names, and an end it
    // does not name.
    const PTRE_ROW_BLOCK row(c);
    ASSERT_EQ(row.gids.size(), 3u);
    const std::vector<std::uint32_t>& gids = row.gids;
    const std::string& from = row.from;
    const std::string& to = row.to;
    const std::string& elsewhere = row.elsewhere;
    // If both names were equal, the third element would be found in the block and the rows for an
    // unknown end would test nothing.
    ASSERT_NE(to, elsewhere);
    const auto api = c.make_real();
    api->set_hslp_util(J4H4_HSLP_UTIL::create_util(c.f.chip));
    api->lazy_load_netlist_type("dr_dl_red_row");
    const DAX_PHYSICAL_TIMING_ANNOTATOR* annotator = api->get_block_annotator("dr_dl_red_row");
    ASSERT_NE(annotator, nullptr);

    struct CASE {
        const char* what;
        std::uint32_t destination;
        bool tolerate;
        std::vector<long> delays; // 5 ps each going in
        bool evaluated;
        bool error;
    };
    // The same element at both ends gives zero without any tolerance flag, because there is no
    // crossing to name. An unknown end gives zero only when tolerated; all three returning rows
    // answer true, so the return value alone does not show that an arc was timed.
    const CASE cases[] = {
        {"both ends named in the block", gids[1], false, {50, 50, 40, 40}, true, false},
        {"one element at both ends: no distinct names", gids[0], false, {0, 0, 0, 0}, false, false},
        {"an end the block lacks, tolerated", gids[2], true, {0, 0, 0, 0}, false, false},
        {"an end the block lacks", gids[2], false, {}, false, true},
    };
    for (const CASE& k : cases) {
        const std::unique_ptr<VIRSK_TIMING_NETLIST> netlist =
            api->get_netlist_manager()->generate_netlist("dr_dl_red_row");
        DAX_RE_DELAYS delays(5 * PTRE_PS, 5 * PTRE_PS, 5 * PTRE_PS, 5 * PTRE_PS);
        ROZ_SLEW out;
        bool ok = false;
        const std::string error = internal_error_of([&] {
            ok = annotator->annotate_fcd_crf_arc(c.chip(), gids[0], k.destination, netlist.get(), delays,
                                                 ptre_slew(20), out, k.tolerate);
        });
        // The destination port name is elsewhere, which is right for gids[2] alone. The text is
        // built for each row but compared only in the row that expects the error.
        const std::string failure = "Failed to convert FCD/CRF arc " + std::to_string(gids[0]) + "->" +
                                    std::to_string(k.destination) + ". Translations are\nSRC - [RE_GID:" +
                                    std::to_string(gids[0]) + "] [port_name:" + from + "]\nDST - [RE_GID:" +
                                    std::to_string(k.destination) + "] [port_name:" + elsewhere + "]\n";
        EXPECT_EQ(error, k.error ? failure : std::string()) << k.what;
        if (k.error) continue;
        EXPECT_TRUE(ok) << k.what;
        EXPECT_EQ(ptre_ps(delays), k.delays) << k.what;
        // Only an evaluated crossing names the top-level instance. The rows with zero delays must
        // leave the netlist unconfigured, hence the empty name.
        EXPECT_EQ(netlist->get_top_level_instance_name(), k.evaluated ? "dr_dl_red_row" : "") << k.what;
        // This local hides the PTRE_ROW_BLOCK of the same name for the rest of the loop body; the
        // port names used below are the references taken earlier.
        const VIRSK_INSTANCE_ID row = netlist->get_virsk_instance_id("dr_dl_red_row");
        // Evaluating the crossing also configures the block, which shows as the value normal of
        // this attribute. On an unconfigured netlist the attribute is null, and the comparison
        // treats that as an empty string.
        const BLIX crossing = netlist->get_attribute_value(wapl_symbol("row_crossing"), row);
        EXPECT_EQ(crossing.is_null() ? "" : crossing.cname(), std::string(k.evaluated ? "normal" : "")) << k.what;
        EXPECT_EQ(netlist->get_port_flags(netlist->get_virsk_port_id(from)), k.evaluated ? 1u : 0u) << k.what;
        EXPECT_EQ(netlist->get_port_flags(netlist->get_virsk_port_id(to)), k.evaluated ? 256u : 0u) << k.what;
    }
    // The tolerated failure's banner, once however often it happens.
    const CASE& tolerated = cases[2];
    // With the tolerated row of the table this makes three such failures in one compile, and one
    // banner is expected for all of them.
    for (int i = 0; i < 2; ++i) {
        const std::unique_ptr<VIRSK_TIMING_NETLIST> netlist =
            api->get_netlist_manager()->generate_netlist("dr_dl_red_row");
        DAX_RE_DELAYS delays;
        ROZ_SLEW out;
        annotator->annotate_fcd_crf_arc(c.chip(), gids[0], tolerated.destination, netlist.get(), delays,
                                        ptre_slew(20), out, true);
    }
    EXPECT_EQ(c.f.count("HACK WARNING ******"), 1u);
    EXPECT_EQ(c.f.count("Description: Failed to convert FCD/CRF arc"), 1u);

    // Through the interface, by element kinds.
    DAX_RE_DELAYS delays;
    ROZ_SLEW out;
    bool loaded = true;
    // The kinds 282 and 282 select the row block, and the element ids select the ports within it.
    // The result equals the direct annotator call in the first row of the table.
    EXPECT_TRUE(api->annotate_fcd_crf_re_timing(c.chip(), gids[0], gids[1], delays, ptre_slew(20), out, loaded, false,
                                                static_cast<DEV_ELEMENT_ENUM>(282), static_cast<DEV_ELEMENT_ENUM>(282)));
    EXPECT_EQ(ptre_ps(delays), (std::vector<long>{50, 50, 40, 40}));
}

// Parses a description, builds it into a modules interface and reads the values back in SI units.
// The second half feeds in one fault at a time and checks the reported file, line and reason.
TEST(DaxPhysicalTimingRe, BlockPortsAndArcsAreReadFromThePartsDescription)
{
    const char* const good = R"({"part": "P", "netlist_types": [{
  "name": "la_lab", "version": 1,
  "instances": [{"path": "la_lab", "top": true, "settings": [{"name": "ptre_mode", "values": ["ptre_fast"]}]},
                {"path": "la_lab/alm_0", "derate": 1.25}],
  "ports": [{"path": "la_lab/alm_0/in", "cap_ff": [3, 4, 3, 4], "net": 2},
            {"path": "la_lab/alm_0/out", "drive_slew_ps": [30, 31, 28, 29]},
            {"path": "la_lab/alm_0/tap", "net": 2, "dont_touch": "tap[0]"}],
  "arcs": [{"from": "la_lab/alm_0/in", "to": "la_lab/alm_0/out", "delays_ps": [50, 50, 50, 50, 60, 60, 60, 60],
            "ps_per_ff": 1},
           {"from": "la_lab/alm_0/tap", "to": "la_lab/alm_0/out", "type": 2,
            "delays_ps": [88, 88, null, null, 126, 126, null, null]}],
  "scale_factors": [2, 2, 2, 2, 3, 3, 3, 3, 1, 1, 1, 1],
  "corner_scale": [{"temperature": 0, "scale": 0.5}]}, {"name": "bare"}]})";
    // Parsing yields a list of types, each with a name and a build function; ports and arcs do not
    // exist until build is run on an interface.
    const auto types = VIRSK_TIMING_NETLIST_MANAGER::parse_description(good, "p.virsk.json");
    ASSERT_EQ(types.size(), 2u);
    // The settings an instance takes are names the library knows.
    EXPECT_FALSE(BLIX::get(BLIX::VALUE{1}, "ptre_mode").is_null());
    EXPECT_FALSE(BLIX::get(BLIX::VALUE{1}, "ptre_fast").is_null());
    EXPECT_FALSE(types[1].build) << "a type without block members builds nothing";
    ASSERT_TRUE(types[0].build);
    VIRSK_TIMING_MODULES_INTERFACE m(1);
    types[0].build(m);
    EXPECT_EQ(m.get_virsk_instance_name(m.get_top_level_instance_id()), "la_lab");
    // The derate given in the text is kept for its own path. The la_lab instance has none in the
    // text and reads 1.0, so derates are not inherited between parent and child.
    EXPECT_FLOAT_EQ(m.get_dir_derate(m.get_virsk_instance_id("la_lab/alm_0")), 1.25f);
    EXPECT_FLOAT_EQ(m.get_dir_derate(m.get_virsk_instance_id("la_lab")), 1.0f);
    const VIRSK_PORT_ID in = m.get_virsk_port_id("la_lab/alm_0/in");
    const VIRSK_PORT_ID out = m.get_virsk_port_id("la_lab/alm_0/out");
    std::array<float, 4> values{};
    ASSERT_TRUE(m.get_input_cap(in, values));
    // cap_ff is in femtofarads and becomes farads: the second entry, 4, reads back as 4e-15.
    EXPECT_FLOAT_EQ(values[1], 4e-15f);
    ASSERT_TRUE(m.get_drive_slew(out, values));
    EXPECT_FLOAT_EQ(values[0], 30e-12f);
    EXPECT_TRUE(m.shares_same_net(in, m.get_virsk_port_id("la_lab/alm_0/tap")));
    // A buried port kept under its own name; the others are not kept.
    EXPECT_TRUE(m.is_dont_touch_node(m.get_virsk_port_id("la_lab/alm_0/tap")));
    EXPECT_EQ(m.get_user_visible_port_name(m.get_virsk_port_id("la_lab/alm_0/tap")), "tap[0]");
    EXPECT_FALSE(m.is_dont_touch_node(in));
    ASSERT_EQ(m.get_arc_templates().size(), 2u);
    // Templates keep the order of the text. In the eight delays the first four are min and the
    // last four max, so index 4 is the first max value, 60 ps. The slope is in seconds per farad,
    // so multiplying by 1 fF gives back 1 ps.
    const auto& arc = m.get_arc_templates()[0];
    EXPECT_EQ(arc.src, in);
    EXPECT_EQ(arc.dst, out);
    EXPECT_FLOAT_EQ(arc.delays[4], 60e-12f);
    EXPECT_FLOAT_EQ(arc.load_slope * 1e-15f, 1e-12f);
    // A clocked arc fires on its clock's rising edge only: min R->R, R->F,
    // F->R, F->F, then max.
    const auto& clocked = m.get_arc_templates()[1];
    EXPECT_EQ(clocked.timing_type, 2);
    // A null in delays_ps marks a transition that does not occur and becomes ILLEGAL, not zero; a
    // zero would read as an arc without delay. Both halves have to keep the marker in the same
    // places.
    EXPECT_EQ(clocked.delays, (std::array<float, 8>{88e-12f, 88e-12f, VIRSK_ARC_CORNER::ILLEGAL, VIRSK_ARC_CORNER::ILLEGAL,
                                                    126e-12f, 126e-12f, VIRSK_ARC_CORNER::ILLEGAL, VIRSK_ARC_CORNER::ILLEGAL}));
    EXPECT_FLOAT_EQ(m.get_block_scale_factors()[4], 3.0f);
    // The arcs hold the hot corner's delays; a corner at 0 C takes half.
    EXPECT_FLOAT_EQ(m.get_corner_scale(0), 0.5f);
    // A temperature without an entry in corner_scale is left at 1, so the delays are used as
    // written.
    EXPECT_FLOAT_EQ(m.get_corner_scale(100), 1.0f);
    // Two corners are filled from one set of templates with factors 1 and 0.5, so 126 ps becomes
    // 63 ps in the second. The ILLEGAL marker must come through unscaled, or half of it would pass
    // for a real delay.
    VIRSK_TIMING_NETLIST scaled("la_lab_v1", "la_lab", &m, 2);
    scaled.add_template_arcs(m.get_arc_templates(), {1.0f, 0.5f});
    ASSERT_EQ(scaled.get_arcs().size(), 2u);
    EXPECT_FLOAT_EQ(scaled.get_arcs()[1].m_corners[0].m_delays[4], 126e-12f);
    EXPECT_FLOAT_EQ(scaled.get_arcs()[1].m_corners[1].m_delays[4], 63e-12f);
    EXPECT_EQ(scaled.get_arcs()[1].m_corners[1].m_delays[2], VIRSK_ARC_CORNER::ILLEGAL) << "a transition never made";

    // Each fault names the file and the line of the offending value.
    const auto with = [](const std::string& members) {
        return R"({"part": "P", "netlist_types": [
{"name": "t",
)" + members + "}]}";
    };
    const std::string port = R"("ports": [{"path": "t/a"}],)" "\n";
    struct CASE {
        std::string text;
        const char* reason;
    };
    // Each row has a single fault, and the reason is a part of the message. The bounds show here:
    // derates and corner scales must be above 0, since a factor of 0 would wipe out the delays it
    // is applied to, and duplicate ports or temperatures are refused, not merged.
    const CASE cases[] = {
        {with(R"("ports": [{"path": "t/a"}, {"path": "t/a"}])"), "port given twice: t/a"},
        {with(R"("ports": [{"path": ""}])"), "a path of 1 to 1000 characters is expected"},
        {with(R"("ports": [{"path": "t/a", "cap_ff": [1, 2, 3]}])"), "4 numbers are expected"},
        {with(R"("ports": [{"path": "t/a", "cap_ff": [1, 2, 3, 1e300]}])"), "a number from"},
        {with(R"("ports": [{"path": "t/a", "colour": 1}])"), "colour"},
        {with(R"("ports": [{"path": "t/a", "dont_touch": ""}])"), "a name of 1 to 1000 characters is expected"},
        {with(R"("ports": [{"path": "t/a", "dont_touch": 7}])"), "dont_touch"},
        {with(port + R"("arcs": [{"from": "t/a", "to": "t/b", "delays_ps": [0, 0, 0, 0, 0, 0, 0, 0]}])"),
         "no such port: t/b"},
        {with(port + R"("arcs": [{"from": "t/a", "to": "t/a", "delays_ps": [0, 0, 0, 0, 0, 0, 0, 0], "ps_per_ff": -1}])"),
         "a slope from 0 to 1000000"},
        {with(port + R"("arcs": [{"from": "t/a", "to": "t/a", "delays_ps": [0, 0, 0, 0, 0, 0, 0, 0], "type": 12}])"),
         "type"},
        {with(port + R"("arcs": [{"from": "t/a", "to": "t/a", "delays_ps": [0, 0, 0, 0, 0, 0, 0, "x"]}])"),
         "number"},
        {with(R"("instances": [{"path": "t", "top": true}, {"path": "u", "top": true}])"), "a second top-level instance"},
        {with(R"("instances": [{"path": "t", "derate": 0}])"), "a derate above 0"},
        {with(R"("scale_factors": [1, 2])"), "12 numbers are expected"},
        {with(R"("corner_scale": [{"temperature": 0, "scale": 0}])"), "a scale above 0 and at most 10"},
        {with(R"("corner_scale": [{"temperature": 0, "scale": 0.5}, {"temperature": 0, "scale": 0.7}])"),
         "temperature given twice: 0"},
        {with(R"("corner_scale": [{"temperature": 900, "scale": 0.5}])"), "temperature"},
        {with(R"("corner_scale": [{"scale": 0.5}])"), "temperature"},
        {with(R"("instances": [{"path": "t", "settings": [{"name": "m", "values": [""]}]}])"),
         "a value of 1 to 1000 characters is expected"},
        {with(R"("instances": [{"path": "t", "settings": [{"name": "m"}]}])"), "values"},
    };
    for (const CASE& k : cases) {
        try {
            VIRSK_TIMING_NETLIST_MANAGER::parse_description(k.text, "p.virsk.json");
            // Reached only if the parser accepted the text. An exception of another type is not
            // caught here and fails the test as well.
            ADD_FAILURE() << "accepted: " << k.text;
        } catch (const DEV_DESCRIPTION_ERROR& error) {
            EXPECT_EQ(error.file(), "p.virsk.json") << k.text;
            EXPECT_GE(error.line(), 3) << k.text;
            EXPECT_NE(std::string(error.what()).find(k.reason), std::string::npos) << error.what();
        }
    }
}

// Shows caching through pointer identity: an unchanged file returns the very same parsed object,
// changed text returns a new result, and damaged text raises an error.
TEST(DaxPhysicalTimingRe, ADescriptionFileIsParsedAgainOnlyWhenItsTextChanged)
{
    // The process id in the name keeps test processes running at the same time from overwriting
    // each other's file.
    const std::filesystem::path path = std::filesystem::temp_directory_path() /
                                       ("dax_re_description_" + std::to_string(::getpid()) + ".virsk.json");
    // The stream is a temporary, so it is closed and flushed at the end of the statement, before
    // the file is read. Opening it replaces the earlier text, and binary mode writes the bytes
    // unchanged on each platform.
    const auto write = [&](const std::string& text) { std::ofstream(path, std::ios::binary) << text; };
    write(R"({"part": "P", "netlist_types": [{"name": "a"}, {"name": "b"}]})");
    const auto first = VIRSK_TIMING_NETLIST_MANAGER::read_description_file(path.string());
    ASSERT_EQ(first->size(), 2u);
    // Compares the returned pointers, not the contents: equal contents would also result from
    // parsing a second time.
    EXPECT_EQ(VIRSK_TIMING_NETLIST_MANAGER::read_description_file(path.string()), first);
    write(R"({"part": "P", "netlist_types": [{"name": "c"}]})");
    const auto second = VIRSK_TIMING_NETLIST_MANAGER::read_description_file(path.string());
    ASSERT_EQ(second->size(), 1u);
    EXPECT_EQ((*second)[0].name, "c");
    // The text breaks off after a comma, so it is not valid JSON. At this point the reader has
    // already answered twice for this path and could wrongly return an older result.
    write(R"({"part": "P", "netlist_types": [{"name": "c"}, )");
    EXPECT_THROW(VIRSK_TIMING_NETLIST_MANAGER::read_description_file(path.string()), DEV_DESCRIPTION_ERROR)
        << "a damaged file is refused, not answered from what it held before";
    std::filesystem::remove(path);
}

namespace {

// The interface of a family-25 device, whose logical I/O blocks have only a
// fake timing model.
class PTRE_FAMILY25_API final : public DAX_PHYSICAL_TIMING_API {
public:
    explicit PTRE_FAMILY25_API(PTRE_COMPILE& c)
        : DAX_PHYSICAL_TIMING_API({c.f.model(DAT_SLOW_MODEL)}, c.f.cmp, c.f.chip, nullptr,
                                  DAX_PHYSICAL_TIMING_API::CACHED_DELAY_USAGE_DEFAULT)
    {
        // Runs after the base constructor, so the queries see family 25 although the compile's
        // device is an MDS20.
        set_family_for_test(25);
    }
};

} // namespace

// Places the atom in an I/O tile and asks for its terminal's capacitance several times. The query
// must return without an error and leave the value alone, and the banner must not repeat with each
// call.
TEST(DaxPhysicalTimingRe, AFakeIoBlockOfFamily25GivesNoCapacitanceAndOneBannerPerProcess)
{
    PTRE_COMPILE c(false, true);
    // Atom c sits in a logical I/O tile.
    const std::unique_ptr<WAPL_DEVICE> io = WAPL_DEVICE::read(
        DEV_JSON_DOCUMENT::parse_text(R"({"format": 1, "part": "MDS20", "types": [{"name": "io48tilelvds"}],
  "blocks": [{"element": 226, "implementation": 392, "type": "io48tilelvds"},
             {"element": 226, "implementation": 393, "type": "io48tilelvds"}]})",
                                      "io.wapl.json"),
        c.molp());
    struct PLACEMENT_GUARD {
        // The guard is declared after the device, so it runs first and the manager's chip is gone
        // before the device it was created from is freed. No port map is installed in this test,
        // so there is none to take out.
        ~PLACEMENT_GUARD()
        {
            J4H4_CFG_DB_MANAGER::destroy();
            WAPL_DB_MANAGER::destroy_instance();
        }
    } guard;
    WAPL_DB_MANAGER::create_instance("compile")->create_chip(io.get());
    int tile = -1;
    // Keeps the last top-level id. Both blocks have the I/O type, so any of them would do; -1
    // remains if the device yielded no block at all.
    for (int id : io->get_top_level_instance_ids()) tile = id;
    ASSERT_NE(tile, -1);
    WAPL_COORDINATE at = io->get_coordinate(tile);
    at.layer = 0;
    J4H4_CFG_DB_MANAGER* cfg = J4H4_CFG_DB_MANAGER::get();
    cfg->set_atom_netlist_size(static_cast<std::uint32_t>(c.f.c->get_id()) + 1);
    ASSERT_TRUE(cfg->set_location(static_cast<std::uint32_t>(c.f.c->get_id()), at));

    PTRE_FAMILY25_API api(c);
    for (int call = 0; call < 3; ++call) {
        // The marker is renewed for each call, so a later call that wrote a value would be noticed
        // too.
        ROZ_CAP cap = ptre_cap(9);
        EXPECT_EQ(internal_error_of([&] { api.get_input_cap_for_atom(c.f.b_to_c, cap); }), "");
        EXPECT_FLOAT_EQ(cap.m_values[0] / 1e-15f, 9.0f) << "call " << call;
    }
    // Three queries, one banner. The second count makes sure that no other banner of this kind was
    // printed along the way.
    EXPECT_EQ(c.f.count("Description: Don't lookup cap for fake IO timing model."), 1u);
    EXPECT_EQ(c.f.count("HACK WARNING ******"), 1u);
}

// Runs the crossing step on a small tree and reads the delay left on each child. One child is
// reached through the row block, the other through a pair of kinds without a block.
TEST(DaxPhysicalTimingRe, TheProductsTreeAnnotatorTimesCrossingsThroughItsOwnInterface)
{
    PTRE_COMPILE c;
    // Constructed before the tree annotator, so the block with the pair's port names is registered
    // by the time the annotator's interface loads it.
    const PTRE_ROW_BLOCK row(c);
    ASSERT_EQ(row.gids.size(), 3u);
    const std::unique_ptr<DAX_RE_TREE_ANNOTATOR> tree(DAX_RE_TREE_ANNOTATOR::create(
        YUST_UTILITY::get_current_device()->get_family_enum(), c.f.chip, c.f.model(DAT_SLOW_MODEL), c.f.cmp, nullptr,
        false, false, false));
    auto* mz = dynamic_cast<DAX_RE_TREE_ANNOTATOR_MZ*>(tree.get());
    ASSERT_NE(mz, nullptr);
    ASSERT_NE(tree->get_physical_timing(), nullptr);
    // The cast turns the pointer into the services base type first, so that the two sides can be
    // compared as the same base of the same object.
    EXPECT_EQ(mz->get_family_timing_services(),
              static_cast<DAX_RE_FAMILY_TIMING_SERVICES*>(tree->get_physical_timing()));
    // The annotator made this interface itself, so the version lookup has to be handed to it here;
    // the other tests do this on an interface of their own.
    tree->get_physical_timing()->get_api().set_hslp_util(J4H4_HSLP_UTIL::create_util(c.f.chip));

    // A LAB output feeding the row pair's other end and a wire: the pair is
    // timed by the row block, the wire crossing has no block (zero).
    const std::uint32_t wire = *c.route()->gids(272).begin();
    DAX_RE_TREE_NODE node(row.gids[0], static_cast<DEV_ELEMENT_ENUM>(282));
    node.push_child(new DAX_RE_TREE_NODE(row.gids[1], static_cast<DEV_ELEMENT_ENUM>(282)));
    node.push_child(new DAX_RE_TREE_NODE(wire, static_cast<DEV_ELEMENT_ENUM>(272)));
    // The parent and both children get a rise and a fall waveform before the evaluation, each with
    // its matching transition direction.
    for (const DAX_RE_TREE_NODE* n : {&node, node.get_first_child(), node.get_first_child()->get_next_sibling()}) {
        n->get_transient_data().get_rise_waveform()->set_linear_waveform(mz->get_vdd(), 6e-11, VUNE_TRANSITION_RISING);
        n->get_transient_data().get_fall_waveform()->set_linear_waveform(mz->get_vdd(), 6e-11, VUNE_TRANSITION_FALLING);
    }
    DAX_RE_ANNOTATION_PROFILER_STATS record;
    mz->evaluate_fcd_crf_delay(&node, nullptr, record);
    // Keyed by element id, so the comparison does not depend on the order in which the children
    // are linked.
    std::map<std::uint32_t, long> delay_ps; // by child
    for (const DAX_RE_TREE_NODE* child = node.get_first_child(); child != nullptr; child = child->get_next_sibling())
        delay_ps[child->get_gid()] = std::lround(child->get_transient_data().get_max_rise_delay() / PTRE_PS);
    // 50 is the max rise of the row block's 40/50 ps arc. The wire's 0 is the delay of a crossing
    // without a block, and its presence in the map shows that the child was visited by the loop.
    EXPECT_EQ(delay_ps, (std::map<std::uint32_t, long>{{row.gids[1], 50}, {wire, 0}}));
    EXPECT_EQ(record.m_elem, 3489) << "the row block was loaded by this step";
}
