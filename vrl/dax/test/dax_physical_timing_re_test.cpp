// Routing elements timed through block netlists: the physical timing
// interface's crossing, block-element, capacitance and derate queries, and
// the base annotators' evaluation of one port pair.
#include "db_j4h4_core/j4h4_hslp_util.h"
#include "kfm_gen/gen_process.h"
#include "kfm_msg/msg_test_support.h"
#include "vlg_dev/dev_device.h"
#include "vlg_dev/dev_die_info.h"
#include "vlg_dev/dev_json_document.h"
#include "vlg_molp/molp_die_info.h"
#include "vlg_molp/molp_route_element.h"
#include "vlg_molp/molp_route_info.h"
#include "vlg_virsk/virsk_timing_netlist.h"
#include "vlg_virsk/virsk_timing_netlist_manager.h"
#include "vlg_wapl/wapl_bundle.h"
#include "vlg_wapl/wapl_chip.h"
#include "vlg_wapl/wapl_device.h"
#include "vlg_yust/yust_utility.h"
#include "vrl/dax/dax_physical_timing_api.h"
#include "vrl/dax/dax_physical_timing_mz.h"
#include "vrl/dax/dax_port_map_data.h"
#include "vrl/dax/dax_re_liberty_timing.h"
#include "vrl/dax/dax_re_tree_node.h"
#include "vrl/dax/test/dax_test_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

// A configuration-bit device whose LABs are "la_lab" blocks of two
// children and whose RAMs have no timing netlist.
const char* const PTRE_WAPL = R"json({
  "format": 1, "part": "MDS20",
  "types": [
    {"name": "la_lab", "children": [{"name": "alm", "type": "alm", "count": 2}]},
    {"name": "alm"},
    {"name": "m20k"}
  ],
  "blocks": [{"element": 226, "implementation": 392, "type": "la_lab"},
             {"element": 226, "implementation": 393, "type": "la_lab"},
             {"element": 262, "type": "m20k"}]
})json";

constexpr float PTRE_PS = 1e-12f;

// What the stand-in block annotator saw and is to answer.
struct PTRE_LOG {
    bool ok = true;              // what the arc annotations return
    int version = -1;            // the netlist version of the last call
    std::string netlist_name;    // and its id
    bool miradonte = false;      // its family setting
    bool pipelining = false;     // its register-pipelining mode
    int calls = 0;
};
PTRE_LOG* g_ptre_log = nullptr;

// The family annotator's routing-element operations as the block annotators
// do them: both ports looked up by path, then the base's port-pair
// evaluation. A failing annotation leaves partial delays.
class PTRE_ANNOTATOR final : public DAX_PHYSICAL_TIMING_ANNOTATOR_MZ {
public:
    using DAX_PHYSICAL_TIMING_ANNOTATOR_MZ::DAX_PHYSICAL_TIMING_ANNOTATOR_MZ;

    bool annotate_re_arc_through_instance(const WAPL_INSTANCE& bcm_instance, const WAPL_INSTANCE& top_instance,
                                          std::uint32_t, std::uint32_t, const std::string& source_port,
                                          const std::string& destination_port, VIRSK_TIMING_NETLIST* netlist,
                                          DAX_RE_DELAYS& delays, const ROZ_SLEW& input_slew, const ROZ_CAP& load,
                                          const VUNE_PI_MODEL_PAIR*, ROZ_SLEW& output_slew,
                                          bool no_configure) const override
    {
        note(*netlist);
        DAX_PHYSICAL_TIMING_API::ID_CACHE_MAP caches;
        const DAX_BLOCK_NAMING naming{static_cast<std::uint32_t>(get_block_type().m_family), get_netlist_type(), false};
        DAX_BLOCK_PORT_MAP_DATA map(netlist->get_timing_modules_interface(), &naming, top_instance.get_device(),
                                    top_instance, caches);
        const std::string path = map.get_instance_path(bcm_instance);
        if (!g_ptre_log->ok) {
            delays = DAX_RE_DELAYS(7 * PTRE_PS, 7 * PTRE_PS, 7 * PTRE_PS, 7 * PTRE_PS);
            return false;
        }
        annotate_port_pair(netlist, map, delays, input_slew, load, output_slew,
                           netlist->get_virsk_port_id(path + "/" + source_port),
                           netlist->get_virsk_port_id(path + "/" + destination_port), no_configure);
        return true;
    }
    bool annotate_fcd_crf_arc(const WAPL_CHIP& chip, std::uint32_t, std::uint32_t, VIRSK_TIMING_NETLIST* netlist,
                              DAX_RE_DELAYS& delays, const ROZ_SLEW& input_slew, ROZ_SLEW& output_slew,
                              bool) const override
    {
        note(*netlist);
        if (!g_ptre_log->ok) return false;
        DAX_PHYSICAL_TIMING_API::ID_CACHE_MAP caches;
        const DAX_BLOCK_NAMING naming{static_cast<std::uint32_t>(get_block_type().m_family), get_netlist_type(), false};
        DAX_BLOCK_PORT_MAP_DATA map(netlist->get_timing_modules_interface(), &naming, chip.get_device(),
                                    WAPL_INSTANCE(), caches);
        ROZ_CAP none;
        for (float& v : none.m_values) v = 0.0f;
        annotate_port_pair(netlist, map, delays, input_slew, none, output_slew,
                           netlist->get_virsk_port_id(get_netlist_type() + "/src"),
                           netlist->get_virsk_port_id(get_netlist_type() + "/dst"), false);
        return true;
    }

private:
    static void note(const VIRSK_TIMING_NETLIST& netlist)
    {
        ++g_ptre_log->calls;
        g_ptre_log->version = netlist.get_timing_db_version();
        g_ptre_log->netlist_name = netlist.get_name();
        g_ptre_log->miradonte = netlist.is_miradonte_family();
        g_ptre_log->pipelining = netlist.is_register_pipelining_mode();
    }
};

// The interface with the stand-in annotators (null for a disabled type, as
// the real ones).
class PTRE_API final : public DAX_PHYSICAL_TIMING_API {
public:
    using DAX_PHYSICAL_TIMING_API::DAX_PHYSICAL_TIMING_API;
    using DAX_PHYSICAL_TIMING_API::set_cap_annotation_supported;
    DAX_PHYSICAL_TIMING_ANNOTATOR* create_block_annotator(const std::string& type) const override
    {
        std::unique_ptr<DAX_PHYSICAL_TIMING_ANNOTATOR> real(DAX_PHYSICAL_TIMING_API::create_block_annotator(type));
        if (!real) return nullptr;
        return new PTRE_ANNOTATOR(this, type, real->is_debug());
    }
};

// A block type with one arc src -> dst of `ps` picoseconds (plus 1 ps per
// fF of load), a 2 fF input, a 30 ps drive slew and a derate.
void ptre_simple_block(VIRSK_TIMING_MODULES_INTERFACE& m, const std::string& top, float ps)
{
    m.set_top_level_instance(m.add_instance(top));
    const VIRSK_PORT_ID src = m.add_port(top + "/src");
    const VIRSK_PORT_ID dst = m.add_port(top + "/dst");
    m.set_input_cap(src, {2e-15f, 2e-15f, 2e-15f, 2e-15f});
    m.set_drive_slew(dst, {30 * PTRE_PS, 31 * PTRE_PS, 28 * PTRE_PS, 29 * PTRE_PS});
    VIRSK_TIMING_MODULES_INTERFACE::ARC_TEMPLATE arc;
    arc.src = src;
    arc.dst = dst;
    arc.delays = {ps * PTRE_PS, ps * PTRE_PS, ps * PTRE_PS, ps * PTRE_PS,
                  (ps + 10) * PTRE_PS, (ps + 10) * PTRE_PS, (ps + 10) * PTRE_PS, (ps + 10) * PTRE_PS};
    arc.load_slope = 1e-12f / 1e-15f;
    m.add_arc_template(arc);
}

// One MDS20 compile with the test block device installed, the block types
// described in memory and switches read after the test's own settings.
class PTRE_COMPILE {
public:
    explicit PTRE_COMPILE(bool scale_trait = false) : f("MDS20")
    {
        g_ptre_log = &log;
        DAX_PHYSICAL_TIMING_API::reset_re_banners_for_test();
        gen_reset_hack_warnings_for_test();
        std::vector<int> lab_traits = {0};
        if (scale_trait) lab_traits.push_back(6);
        VIRSK_NETLIST_TYPE_DESCRIPTION lab{"la_lab", 1, lab_traits, [](VIRSK_TIMING_MODULES_INTERFACE& m) {
                                               m.set_top_level_instance(m.add_instance("la_lab"));
                                               // The second child is unknown to the block's netlist.
                                               for (const char* alm : {"la_lab/alm_0"}) {
                                                   const VIRSK_INSTANCE_ID id = m.add_instance(alm);
                                                   m.set_dir_derate(id, 1.25f);
                                                   const std::string a = alm;
                                                   const VIRSK_PORT_ID in = m.add_port(a + "/in");
                                                   const VIRSK_PORT_ID out = m.add_port(a + "/out");
                                                   m.set_input_cap(in, {3e-15f, 4e-15f, 3e-15f, 4e-15f});
                                                   VIRSK_TIMING_MODULES_INTERFACE::ARC_TEMPLATE arc;
                                                   arc.src = in;
                                                   arc.dst = out;
                                                   arc.delays = {50 * PTRE_PS, 50 * PTRE_PS, 50 * PTRE_PS, 50 * PTRE_PS,
                                                                 60 * PTRE_PS, 60 * PTRE_PS, 60 * PTRE_PS, 60 * PTRE_PS};
                                                   m.add_arc_template(arc);
                                                   const VIRSK_PORT_ID tap = m.add_port(a + "/tap");
                                                   m.set_port_net(in, 1);
                                                   m.set_port_net(tap, 1);
                                                   arc.dst = tap;
                                                   m.add_arc_template(arc);
                                               }
                                               m.set_block_scale_factors({2, 2, 2, 2, 3, 3, 3, 3, 1, 1, 1, 1});
                                           }};
        VIRSK_NETLIST_TYPE_DESCRIPTION red_row{"dr_dl_red_row", 1, {4}, [](VIRSK_TIMING_MODULES_INTERFACE& m) {
                                                   ptre_simple_block(m, "dr_dl_red_row", 40);
                                               }};
        VIRSK_NETLIST_TYPE_DESCRIPTION core_clock{"core_clock_mz1", 3, {4}, [](VIRSK_TIMING_MODULES_INTERFACE& m) {
                                                      ptre_simple_block(m, "core_clock_mz1", 90);
                                                  }};
        VIRSK_TIMING_NETLIST_MANAGER::register_part_description("MDS20", {lab, red_row, core_clock});

        DEV_DIE_INFO* die = YUST_UTILITY::get_current_device()->get_die_info();
        die->load_data(2, "");
        m_molp = die->get_molp_die_info();
        m_device = WAPL_DEVICE::read(DEV_JSON_DOCUMENT::parse_text(PTRE_WAPL, "ptre.wapl.json"), *m_molp);
        m_chip = WAPL_CHIP::create_sparse_chip(m_device.get(), 0);
        WAPL_BUNDLE_SINGLETON::create_instance(std::make_unique<WAPL_BUNDLE>(m_chip.get()));
        DAX_PHYSICAL_TIMING_API::reload_switches_for_test();
    }
    ~PTRE_COMPILE()
    {
        WAPL_BUNDLE_SINGLETON::destroy_instance();
        VIRSK_TIMING_NETLIST_MANAGER::register_part_description("MDS20", {});
        J4H4_HSLP_UTIL::register_versions("MDS20", {});
        cfg_reset_for_test();
        DAX_PHYSICAL_TIMING_API::reload_switches_for_test();
        DAX_PHYSICAL_TIMING_API::reset_re_banners_for_test();
        g_ptre_log = nullptr;
    }
    PTRE_COMPILE(const PTRE_COMPILE&) = delete;
    PTRE_COMPILE& operator=(const PTRE_COMPILE&) = delete;

    void set(const std::string& key, const std::string& value)
    {
        f.set(key, value);
        DAX_PHYSICAL_TIMING_API::reload_switches_for_test();
    }
    std::unique_ptr<PTRE_API> make(int corners = 1)
    {
        std::vector<ROZ_TIMING_MODEL> models{f.model(DAT_SLOW_MODEL)};
        if (corners == 2) models.push_back(f.model(DAT_FAST_MODEL));
        return std::make_unique<PTRE_API>(models, f.cmp, f.chip, nullptr,
                                          DAX_PHYSICAL_TIMING_API::CACHED_DELAY_USAGE_DEFAULT);
    }
    WAPL_CHIP& chip() const { return *m_chip; }
    // A top-level LAB instance and its first child; a RAM instance.
    WAPL_INSTANCE lab() const { return instance_of("la_lab"); }
    WAPL_INSTANCE alm() const { return lab().get_children().at(0); }
    WAPL_INSTANCE ram() const { return instance_of("m20k"); }
    const MOLP_ROUTE_INFO* route() const { return m_molp->get_route_info(); }

    DAX_FIXTURE f;
    PTRE_LOG log;

private:
    WAPL_INSTANCE instance_of(const char* type) const
    {
        for (int id : m_device->get_top_level_instance_ids()) {
            const WAPL_INSTANCE instance = m_chip->get_instance(id);
            if (std::string(instance.get_type().cname()) == type) return instance;
        }
        return WAPL_INSTANCE();
    }

    MOLP_DIE_INFO* m_molp = nullptr;
    std::unique_ptr<WAPL_DEVICE> m_device;
    std::unique_ptr<WAPL_CHIP> m_chip;
};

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
