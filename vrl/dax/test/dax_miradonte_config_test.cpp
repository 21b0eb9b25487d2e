// Configuration of block netlists from the configuration bits, and the
// family annotator's own settings and reports.
#include "kfm_cfg_ini/cfg_ini.h"
#include "kfm_msg/msg_sink.h"
#include "kfm_msg/msg_test_support.h"
#include "vlg_dev/dev_json_document.h"
#include "vlg_molp/molp_die_info.h"
#include "vlg_molp/molp_route_element.h"
#include "vlg_molp/molp_route_info.h"
#include "vlg_virsk/virsk_timing_netlist.h"
#include "db_j4h4_krb/j4h4_port_map_db.h"
#include "vlg_wapl/wapl_bundle.h"
#include "vlg_wapl/wapl_chip.h"
#include "vlg_wapl/wapl_device.h"
#include "vlg_wapl/wapl_flattened_settings.h"
#include "vrl/dax/dax_miradonte_config.h"
#include "vrl/dax/dax_physical_timing_api.h"
#include "vrl/dax/dax_physical_timing_mz.h"
#include "vrl/dax/dax_roz_builder.h"
#include "vrl/dax/test/dax_test_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>

namespace {

// A block "top" with a mode, a child "xa" (timing name "ta") with a speed
// and a bit vector, and a grandchild "xb" under it.
const char* const DAX_MZC_DEVICE = R"json({
  "format": 1, "part": "KVS10",
  "blocks": [{"element": 226, "type": "top"}],
  "types": [
    {"name": "top", "attributes": [{"name": "mode", "values": ["A", "B"]}],
     "children": [{"name": "xa", "type": "sub", "timing_name": "ta"}]},
    {"name": "sub", "attributes": [{"name": "speed", "values": ["FAST", "SLOW"]}, {"name": "mask", "width": 70},
                                   {"name": "q", "values": ["v"]},
                                   {"name": "a_rbpa_filter_code", "values": ["FREQ_1000", "FREQ_900"]}],
     "children": [{"name": "xb", "type": "leaf"}]},
    {"name": "leaf", "attributes": [{"name": "level", "values": ["LOW", "HIGH"]}]},
    {"name": "molecule", "kind": "TIMING_MOLECULE", "children": [{"name": "xm", "type": "leaf"}]}
  ]})json";

// Turns a name into the symbol used for attributes and values. Several tests call it and drop the
// result: there the call counts for its side effect alone, making the joined name, such as
// "xa__q", a known symbol before the configuration code has to look it up.
BLIX dax_mzc_sym(const char* name) { return wapl_symbol(name); }

// The interface a block annotator needs for configuration: family 15, a
// device code, no device data.
class DAX_MZC_API : public DAX_PHYSICAL_TIMING_API {
public:
    // The die stays null for the configuration tests, which need no device data. The row crossing
    // test passes one, because there the annotator is given global ids of real routing elements.
    explicit DAX_MZC_API(MOLP_DIE_INFO* die = nullptr) { set_device_for_test(15, 593, die); }
};

} // namespace

// Pairs a small configured chip with a timing netlist whose instance tree mirrors it. The two
// sides use different names: the chip's "xa" is "ta" in timing paths, while "xb" has no timing
// name and keeps its own. Tests change settings through m_top or sub(), run the callback or the
// annotator, and read back what reached the netlist through value_at().
class DaxMiradonteConfig : public ::testing::Test {
protected:
    void SetUp() override
    {
        MOLP_DIE_INFO* die = MOLP_DIE_INFO::get_instance("KVS10");
        // The die is obtained through get_instance and may already hold its placement data from an
        // earlier test, so it is loaded only when absent. The device is read against this die,
        // which is why this step comes first.
        ASSERT_TRUE(die->is_data_loaded(MOLP_DIE_DATA_PLACE) || die->load(MOLP_DIE_DATA_PLACE, ""));
        m_device = WAPL_DEVICE::read(DEV_JSON_DOCUMENT::parse_text(DAX_MZC_DEVICE, "config.wapl.json"), *die);
        m_chip = std::make_unique<WAPL_CHIP>(m_device.get(), 0, true);
        m_top = m_chip->get_instance(m_device->get_top_level_instance_ids().at(0));
        // Each of the three settings takes the second value of its list (B, SLOW, HIGH), so a test
        // that finds it in the netlist cannot be looking at the first listed value by accident.
        m_top.set_symbol(dax_mzc_sym("mode"), dax_mzc_sym("B"));
        sub().set_symbol(dax_mzc_sym("speed"), dax_mzc_sym("SLOW"));
        sub().get_child_instance(dax_mzc_sym("xb")).set_symbol(dax_mzc_sym("level"), dax_mzc_sym("HIGH"));
        // Instance ids follow the order of adding, so "top" must stay first: the next line names
        // it as the top level by id 0. "elsewhere" lies beside "top" and serves as a path the
        // callback has to refuse.
        for (const char* path : {"top", "top/ta", "top/ta/xb", "elsewhere"}) m_modules.add_instance(path);
        m_modules.set_top_level_instance(0);
        m_netlist = std::make_unique<VIRSK_TIMING_NETLIST>("n", "la_lab", &m_modules, 1);
    }
    void TearDown() override
    {
        // The settings are reset before the switches are reloaded. The other way round the reload
        // would pick up the lazy configuration switch a test has just set, and carry it into the
        // next test.
        cfg_reset_for_test();
        dax_mz_config_reload_switches();
    }
    // Looks the child up by its chip name "xa", not by the timing name "ta". The returned instance
    // is a handle: what is set through one call is seen by the next, as SetUp relies on.
    WAPL_INSTANCE sub() const { return m_top.get_child_instance(dax_mzc_sym("xa")); }
    // Takes a timing path such as "top/ta/xb" and reads the netlist side, so the result shows what
    // configuration wrote and not what the chip holds.
    BLIX value_at(const char* path, const char* attribute) const
    {
        return m_netlist->get_attribute_value(dax_mzc_sym(attribute), m_netlist->get_virsk_instance_id(path));
    }
    // Ties the chip instance m_top to the timing path "top"; requests are resolved relative to
    // that pair. Block type and family are left open because the rules for flattening and for
    // timing molecules depend on them.
    DAX_LAZY_CONFIG_CALLBACK callback(const std::string& block_type = "la_lab", int family = 15) const
    {
        return DAX_LAZY_CONFIG_CALLBACK(block_type, m_top, "blk", "top", family, 593, false);
    }

    // Members are destroyed in reverse order, so the netlist goes before the modules it points to
    // and the chip before the device it was built from. Keep this order when adding members.
    std::unique_ptr<WAPL_DEVICE> m_device;
    std::unique_ptr<WAPL_CHIP> m_chip;
    WAPL_INSTANCE m_top;
    VIRSK_TIMING_MODULES_INTERFACE m_modules;
    std::unique_ptr<VIRSK_TIMING_NETLIST> m_netlist;
};

TEST_F(DaxMiradonteConfig, LazyRequestsConfigureTheWayDownToTheInstanceAsked)
{
    DAX_LAZY_CONFIG_CALLBACK lazy = callback();
    // Outside the top-level path: refused, nothing set.
    EXPECT_FALSE(lazy.on_instance_config_request(m_netlist.get(), m_netlist->get_virsk_instance_id("elsewhere")));
    // A refused request must leave no trace. Counting the writes catches a stray one on whichever
    // instance it might land.
    EXPECT_EQ(m_netlist->get_num_attribute_writes(), 0u);
    // The top-level instance itself: configured, nothing below it.
    EXPECT_TRUE(lazy.on_instance_config_request(m_netlist.get(), m_netlist->get_virsk_instance_id("top")));
    EXPECT_EQ(value_at("top", "mode"), dax_mzc_sym("B"));
    EXPECT_FALSE(m_netlist->is_instance_configured(m_netlist->get_virsk_instance_id("top/ta")));
    // The count is taken after the first request, so the difference below covers the second
    // request alone.
    const std::size_t writes = m_netlist->get_num_attribute_writes();
    // A grandchild, itself unconfigured: the top again, then the child and
    // the grandchild on the way down.
    EXPECT_TRUE(lazy.on_instance_config_request(m_netlist.get(), m_netlist->get_virsk_instance_id("top/ta/xb")));
    EXPECT_EQ(value_at("top/ta", "speed"), dax_mzc_sym("SLOW"));
    EXPECT_EQ(value_at("top/ta/xb", "level"), dax_mzc_sym("HIGH"));
    // Five writes: mode on top once more, although it is already there, then speed, q and
    // a_rbpa_filter_code on top/ta, then level on xb. The enumerated attributes are written even
    // where the test set no value, whereas the bit vector mask, also unset, adds nothing.
    EXPECT_EQ(m_netlist->get_num_attribute_writes(), writes + 5) << "top: mode; top/ta: speed, q, filter code; xb: level";
}

TEST_F(DaxMiradonteConfig, ArcsSwitchedBySettingsAskTheCallbackForTheirInstances)
{
    VIRSK_TIMING_ARC arc;
    arc.m_src = m_modules.add_port("top/ta/i");
    arc.m_dst = m_modules.add_port("top/ta/o");
    // The outer list holds alternative modes and each inner list the settings one mode requires.
    // This arc therefore exists with speed FAST or with speed SLOW, while the second arc below has
    // FAST as its single mode.
    arc.m_modes = {{{dax_mzc_sym("speed"), m_modules.get_virsk_instance_id("top/ta"), dax_mzc_sym("FAST")}},
                   {{dax_mzc_sym("speed"), m_modules.get_virsk_instance_id("top/ta"), dax_mzc_sym("SLOW")}}};
    m_netlist->add_arc(arc);
    arc.m_modes = {{{dax_mzc_sym("speed"), m_modules.get_virsk_instance_id("top/ta"), dax_mzc_sym("FAST")}}};
    arc.m_dst = m_modules.add_port("top/ta/o2");
    m_netlist->add_arc(arc);
    EXPECT_TRUE(m_netlist->get_arcs().empty()) << "nothing configured, no callback";

    // The callback is registered after the arcs were already asked for once, so the empty answer
    // must not stick. The next get_arcs call requests top/ta, finds SLOW, and keeps the arc to "o"
    // while the one to "o2" stays out.
    m_netlist->register_lazy_config_callback(std::make_shared<DAX_LAZY_CONFIG_CALLBACK>(callback()));
    ASSERT_EQ(m_netlist->get_arcs().size(), 1u) << "the SLOW mode holds once the callback configured top/ta";
    EXPECT_EQ(m_netlist->get_arcs()[0].m_dst, m_modules.get_virsk_port_id("top/ta/o"));

    // The capture has to exist before the reports are made, since they are checked through the
    // debug messages it collects.
    MSG_CAPTURE capture;
    dax_mz_report_arc_enabling_attributes(arc.m_src, m_modules.get_virsk_port_id("top/ta/o"), m_netlist.get());
    EXPECT_TRUE(capture.has_debug("Attribute speed (instance top/ta) was correctly set to value SLOW"));
    // The variable arc still describes the second arc, ending at "o2". Its FAST mode does not
    // hold, so the report names the value required and the current one.
    dax_mz_report_arc_enabling_attributes(arc.m_src, arc.m_dst, m_netlist.get());
    EXPECT_TRUE(capture.has_debug("Warning: Missing attributes to enable the requested timing arc."));
    EXPECT_TRUE(capture.has_debug("    Attribute speed (instance top/ta) value FAST (current SLOW)"));
}

TEST_F(DaxMiradonteConfig, ConfigurationIsEagerWhereTheBlockNeedsItAndLazyElsewhere)
{
    DAX_MZC_API api;
    struct CASE {
        const char* block_type;
        bool lazy_switch;
        // A trait of -1 means that none is set on the modules.
        int trait;
        bool eager;
    };
    // The first row is the single lazy one. Switching lazy configuration off, or giving the
    // modules trait 15, makes the same la_lab eager, and the three other block types are eager
    // although the switch is on.
    const CASE cases[] = {
        {"la_lab", true, -1, false},        {"la_lab", false, -1, true},       {"la_lab", true, 15, true},
        {"hssi_tile", true, -1, true},      {"io_48_lvds_tile", true, -1, true}, {"io48tilelvds_0", true, -1, true},
    };
    for (const CASE& c : cases) {
        if (c.lazy_switch) cfg_set_on("dax_lazy_configuration");
        else cfg_set_off("dax_lazy_configuration");
        // Changing the setting is not enough: the switches have to be reloaded before the
        // annotator acts on the new value.
        dax_mz_config_reload_switches();
        // Modules are built anew for each case, because a trait set on them would otherwise still
        // be there in the following rows.
        VIRSK_TIMING_MODULES_INTERFACE modules;
        for (const char* path : {"top", "top/ta", "top/ta/xb"}) modules.add_instance(path);
        if (c.trait >= 0) modules.set_bcm_trait(c.trait);
        VIRSK_TIMING_NETLIST netlist("n", c.block_type, &modules, 1);
        const DAX_PHYSICAL_TIMING_ANNOTATOR_MZ annotator(&api, c.block_type, false);
        annotator.configure_instance("top", m_top, *m_chip, &netlist);
        EXPECT_EQ(netlist.get_top_level_instance_name(), m_top.get_name().cname()) << c.block_type;
        // Eager configuration leaves no callback behind and has already reached the grandchild.
        // Lazy configuration registers the callback and leaves the grandchild untouched until
        // somebody asks.
        EXPECT_EQ(netlist.get_lazy_config_callback() == nullptr, c.eager) << c.block_type << " " << c.lazy_switch;
        EXPECT_EQ(netlist.is_instance_configured(modules.get_virsk_instance_id("top/ta/xb")), c.eager)
            << c.block_type << " " << c.lazy_switch;
    }
}

TEST_F(DaxMiradonteConfig, TransceiverSettingsLandOnTheirFlattenedInstance)
{
    EXPECT_EQ(dax_mz_hssi_attribute_instances().size(), 386u);
    const std::string x10 = "hssi_tile/pm_pma_6pack/xclk_6pack/xlsclk/x10";
    // Both x10 and its neighbour x1 exist in the netlist, so a setting that lands on the wrong one
    // shows up in the last check instead of failing for want of an instance.
    VIRSK_TIMING_MODULES_INTERFACE modules;
    for (const std::string& path : {x10, std::string("hssi_tile/pm_pma_6pack/xclk_6pack/xlsclk/x1")})
        modules.add_instance(path);
    VIRSK_TIMING_NETLIST netlist("h", "hssi_tile", &modules, 1);
    dax_mzc_sym("xa__q");
    dax_mzc_sym("XA__v");
    sub().set_symbol(dax_mzc_sym("q"), dax_mzc_sym("v"));
    // The path x10/xa has no instance in the modules. The setting moves up to x10 and the lost
    // path step goes into the names: q becomes xa__q and v becomes XA__v, with the step in upper
    // case for the value.
    callback("hssi_tile").configure_bcm_instance(sub(), x10 + "/xa", &netlist);
    EXPECT_EQ(netlist.get_attribute_value(dax_mzc_sym("xa__q"), modules.get_virsk_instance_id(x10)), dax_mzc_sym("XA__v"));
    EXPECT_FALSE(netlist.is_instance_configured(
        modules.get_virsk_instance_id("hssi_tile/pm_pma_6pack/xclk_6pack/xlsclk/x1")));

    // The feedback-clock rename and the I/O sub-block flattening.
    std::string renamed;
    // The name is replaced only as a whole path step: "xpm_cmu_lc_cdr_fbclk" between slashes turns
    // into three steps, while the same text followed by "_other" passes through unchanged.
    dax_mz_rename_cdr_fbclk_path("t/xpm_cmu_lc_cdr_fbclk/y", renamed);
    EXPECT_EQ(renamed, "t/xCDR_TOP/xTXPLL/x38/y");
    dax_mz_rename_cdr_fbclk_path("t/xpm_cmu_lc_cdr_fbclk_other", renamed);
    EXPECT_EQ(renamed, "t/xpm_cmu_lc_cdr_fbclk_other");
    std::string target = "io/data_buffer/x/y", attribute = "m", value = "on";
    // The same string is input and output here, so the function has to cope with its source path
    // being overwritten. The steps after data_buffer, x/y, leave the path and become the prefix
    // x__y__ on m and X__Y__ on "on".
    dax_mz_flatten_io_subblock_attribute(target, target, attribute, value);
    EXPECT_EQ(target + " " + attribute + " " + value, "io/data_buffer x__y__m X__Y__on");
}

TEST_F(DaxMiradonteConfig, PhaseAlignmentFilterCodesGoToTheFourInterpolators)
{
    VIRSK_TIMING_MODULES_INTERFACE modules;
    const std::string base = "io/xio_phase_alignment";
    const char* const interpolators[] = {"slave_interpolator_1", "master_interpolator_1", "slave_interpolator_0",
                                         "master_interpolator_0"};
    modules.add_instance(base);
    for (const char* name : interpolators) modules.add_instance(base + "/" + name);
    modules.set_bcm_trait(15);
    dax_mzc_sym("a_filter_code");
    dax_mzc_sym("FREQ_10GHZ");
    struct CASE {
        const char* value;
        const char* error;
    };
    // Both values are legal for the attribute in the device description, but only FREQ_1000 has a
    // translation, FREQ_10GHZ. The other must raise an internal error and not be passed on.
    const CASE cases[] = {{"FREQ_1000", ""}, {"FREQ_900", "Unexpected attribute value: FREQ_900"}};
    for (const CASE& c : cases) {
        VIRSK_TIMING_NETLIST netlist("io", "io_48_tile", &modules, 1);
        sub().set_symbol(dax_mzc_sym("a_rbpa_filter_code"), dax_mzc_sym(c.value));
        EXPECT_EQ(internal_error_of([&] { callback().configure_bcm_instance(sub(), base, &netlist); }), c.error);
        if (*c.error != 0) continue;
        for (const char* name : interpolators)
            EXPECT_EQ(netlist.get_attribute_value(dax_mzc_sym("a_filter_code"),
                                                  modules.get_virsk_instance_id(base + "/" + name)),
                      dax_mzc_sym("FREQ_10GHZ"))
                << name;
    }
}

TEST_F(DaxMiradonteConfig, WideBitVectorsKeepTheirLow64BitsAndMoleculesTheirFlattenedSettings)
{
    VEK_BOOL_VECTOR bits;
    // Bits 0 and 63 are the two ends of the part that is kept, and bit 69 lies beyond it. The
    // result must be 2^63 + 1; if bit 69 wrapped around, it would show up as bit 5.
    for (int i = 0; i < 70; ++i) bits.push_back(i == 0 || i == 63 || i == 69);
    sub().set_bitvec(dax_mzc_sym("mask"), bits);
    callback().configure_bcm_instance(sub(), "top/ta", m_netlist.get());
    std::uint64_t value = 0;
    ASSERT_TRUE(m_netlist->get_bitvec_attribute(dax_mzc_sym("mask"), m_netlist->get_virsk_instance_id("top/ta"), &value));
    EXPECT_EQ(value, (std::uint64_t(1) << 63) | 1u);

    // A timing molecule with children (another family) sets its flattened
    // settings on its own instance.
    dax_mzc_sym("xb__level");
    // Here the attributes q and a_rbpa_filter_code are absent because nothing set them, unlike in
    // block configuration, which writes them anyway. mask is listed since this test set it above,
    // and the child's level follows under its joined name.
    WAPL_FLATTENED_SETTINGS settings(sub());
    std::vector<std::string> names;
    for (; !settings.is_end(); settings.incr()) names.push_back(settings.get_attribute_name());
    EXPECT_EQ(names, (std::vector<std::string>{"speed", "mask", "xb__level"})) << "unset settings are left out";
    VIRSK_TIMING_NETLIST netlist("m", "other", &m_modules, 1);
    callback("other", 25).configure_timing_molecule(sub(), "top/ta", &netlist);
    // The value is read from top/ta, the molecule's own instance, although the modules also
    // contain top/ta/xb.
    EXPECT_EQ(netlist.get_attribute_value(dax_mzc_sym("xb__level"), m_modules.get_virsk_instance_id("top/ta")),
              dax_mzc_sym("HIGH"));
}

TEST(DaxMiradonteRowCrossing, DrOnlyWithinTwoRowsOfTheSameColumn)
{
    MOLP_DIE_INFO* die = MOLP_DIE_INFO::get_instance("KVS10");
    ASSERT_TRUE(die->is_data_loaded(MOLP_DIE_DATA_ROUTE) || die->load(MOLP_DIE_DATA_ROUTE, ""));
    const MOLP_ROUTE_INFO* route = die->get_route_info();
    ASSERT_NE(route, nullptr);
    // Routing elements by position: a destination and sources 2 and 3 rows
    // above it in its column, and one 2 rows above in the next column.
    std::map<std::pair<int, int>, std::uint32_t> by_position;
    // Indexes the elements by column and row. Nodes without an element are skipped, and where
    // several share a position emplace keeps the first, so each position yields one id.
    for (std::uint32_t node = 0; node < route->get_node_count(); ++node) {
        const std::uint32_t gid = route->get_global_id(static_cast<int>(node));
        const MOLP_ROUTE_ELEMENT* element = route->get_route_element(gid);
        if (element != nullptr) by_position.emplace(std::make_pair(element->get_x(), element->get_y()), gid);
    }
    std::uint32_t destination = 0, two = 0, three = 0, beside = 0;
    bool found = false;
    for (const auto& [position, gid] : by_position) {
        // Returns 0 for a position without an element, which lets the search below test three
        // neighbours in one condition. The position is captured by an initialiser because C++17
        // does not let a lambda capture a structured binding directly.
        const auto at = [&, position = position](int dx, int dy) {
            const auto it = by_position.find({position.first + dx, position.second + dy});
            return it != by_position.end() ? it->second : 0u;
        };
        if (at(0, 2) && at(0, 3) && at(1, 2)) {
            destination = gid, two = at(0, 2), three = at(0, 3), beside = at(1, 2);
            found = true;
            break;
        }
    }
    ASSERT_TRUE(found);
    // All three sources get the same flag and the destination its own, so the cases below differ
    // in position alone.
    for (std::uint32_t gid : {two, three, beside}) die->set_element_bool(gid, 8, true);
    die->set_element_bool(destination, 9, true);

    DAX_MZC_API api(die);
    const DAX_PHYSICAL_TIMING_ANNOTATOR_MZ annotator(&api, "dr_dl_red_row", false);
    VIRSK_TIMING_MODULES_INTERFACE modules;
    modules.add_instance("dr_dl_red_row");
    for (const char* value : {"row_crossing", "dr", "dl", "normal"}) dax_mzc_sym(value);
    struct CASE {
        std::uint32_t source;
        const char* value;
    };
    // Two rows up in the same column gives "dr". A third row, or the same two rows in the next
    // column, falls back to "normal".
    const CASE cases[] = {{two, "dr"}, {three, "normal"}, {beside, "normal"}};
    for (const CASE& c : cases) {
        VIRSK_TIMING_NETLIST netlist("row", "dr_dl_red_row", &modules, 1);
        annotator.set_row_crossing_attribute(&netlist, c.source, destination);
        EXPECT_EQ(netlist.get_attribute_value(dax_mzc_sym("row_crossing"), 0), dax_mzc_sym(c.value)) << c.value;
    }
    // Without the netlist instance the setter fails: an internal error.
    VIRSK_TIMING_MODULES_INTERFACE bare;
    // These modules contain no instance at all, so the attribute has nowhere to go. The expected
    // text "result" is the failed condition itself.
    VIRSK_TIMING_NETLIST netlist("row", "dr_dl_red_row", &bare, 1);
    EXPECT_EQ(internal_error_of([&] { annotator.set_row_crossing_attribute(&netlist, two, destination); }), "result");
}

// A group without atoms is configured and goes through the base annotation
// to the hand-over (where this sink, having no builder, stops it).
TEST(DaxMiradonteCellTiming, AnEmptyGroupIsStillConfiguredAndAnnotated)
{
    DAX_FIXTURE f("KVS10");
    const WAPL_DEVICE* device = WAPL_DEVICE::get_device("KVS10");
    std::unique_ptr<WAPL_CHIP> chip = WAPL_CHIP::create_sparse_chip(device, 0);
    // The bundle receives a bare pointer while the local unique_ptr keeps owning the chip. It
    // therefore has to be destroyed, at the end of the test, before the chip goes out of scope.
    WAPL_BUNDLE_SINGLETON::create_instance(std::make_unique<WAPL_BUNDLE>(chip.get()));
    {
        DAX_PHYSICAL_TIMING_API api({f.model(DAT_SLOW_MODEL)}, f.cmp, f.chip, nullptr,
                                    DAX_PHYSICAL_TIMING_API::CACHED_DELAY_USAGE_DEFAULT);
        const DAX_PHYSICAL_TIMING_ANNOTATOR_MZ annotator(&api, "la_lab", false);
        VIRSK_TIMING_MODULES_INTERFACE modules;
        modules.set_top_level_instance(modules.add_instance("la_lab"));
        VIRSK_TIMING_NETLIST netlist("la_lab_x1_y1", "la_lab", &modules, 1);
        const WAPL_INSTANCE instance = chip->get_instance(device->get_top_level_instance_ids().at(0));
        J4H4_PORT_MAP_DB port_maps;
        DAX_ROZ_BUILDER_CONTEXT sink;
        // The error arises at the hand-over, after configuration has run, so the netlist can still
        // be checked afterwards for its top-level name and its callback.
        EXPECT_EQ(internal_error_of([&] {
                      annotator.annotate_cell_timing(sink, {}, *chip, instance, &port_maps, &netlist, {}, false);
                  }),
                  "sink.m_builder != NULL");
        EXPECT_EQ(netlist.get_top_level_instance_name(), instance.get_name().cname());
        EXPECT_NE(netlist.get_lazy_config_callback(), nullptr) << "configured lazily by default";
    }
    WAPL_BUNDLE_SINGLETON::destroy_instance();
}
